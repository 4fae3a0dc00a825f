using System;
using System.Runtime.InteropServices;

namespace ClientWrapperCLI
{
    /// <summary>Told of each change of state, on the thread that makes it. An exception from it is ignored.</summary>
    /// <param name="oldState">A state as <see cref="StreamClient.GetCurrentState"/> gives it.</param>
    /// <param name="newState">The state that the client is in now.</param>
    /// <param name="errorCode">The cause of the change; 100000 is success.</param>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void StateChangedEventHandler(int oldState, int newState, int errorCode);

    /// <summary>
    /// Receives each picture on a native thread, and the last one again after every 100 ms without a new one. If it
    /// throws, the picture is offered again; the tenth exception stops the stream with StreamFailure (104016).
    /// </summary>
    /// <param name="data">B, G, R for each pixel, the top row first, no padding. Valid only during the call.</param>
    /// <param name="length">Width x height x 3.</param>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void FrameReceivedEventHandler(IntPtr data, int length);

    /// <summary>Receives each block of sound on a native thread. Exceptions count as they do for pictures.</summary>
    /// <param name="data">Interleaved signed PCM. Valid only during the call.</param>
    /// <param name="length">In bytes.</param>
    /// <param name="timestamp">The sound decoded before this block, in units of 100 ns.</param>
    /// <param name="samplesPerSecond">For each channel.</param>
    /// <param name="numOfChannels">1 for mono, 2 for stereo.</param>
    /// <param name="bitsPerSample">Always 16.</param>
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void AudioFrameReceivedEventHandler(IntPtr data, int length, long timestamp, int samplesPerSecond,
                                                        int numOfChannels, int bitsPerSample);
}

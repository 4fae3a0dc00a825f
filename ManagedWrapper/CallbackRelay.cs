using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace ClientWrapperCLI
{
    // What native code calls in place of one client's handlers. It keeps their exceptions out of native frames.
    //
    // A relay is never collected, only used again: a handler may dispose of its own client, and the function pointer
    // through which it was called must outlive that. The host's handlers are let go as soon as they are replaced.
    internal sealed class CallbackRelay
    {
        private static readonly Stack<CallbackRelay> Idle = new Stack<CallbackRelay>();

        internal readonly IntPtr StateChangedProcessor;
        internal readonly IntPtr VideoFrameReceivedProcessor;
        internal readonly IntPtr AudioFrameReceivedProcessor;

        internal volatile StateChangedEventHandler StatusChanged;
        internal volatile FrameReceivedEventHandler VideoFrameReceived;
        internal volatile AudioFrameReceivedEventHandler AudioFrameReceived;

        private CallbackRelay()
        {
            StateChangedProcessor = LastingPointer(new StateChangedEventHandler(OnStateChanged));
            VideoFrameReceivedProcessor = LastingPointer(new FrameReceivedEventHandler(OnVideoFrame));
            AudioFrameReceivedProcessor = LastingPointer(new AudioFrameReceivedEventHandler(OnAudioFrame));
        }

        internal static CallbackRelay Take()
        {
            lock (Idle)
                return Idle.Count > 0 ? Idle.Pop() : new CallbackRelay();
        }

        // Once the native client is gone.
        internal void GiveBack()
        {
            StatusChanged = null;
            VideoFrameReceived = null;
            AudioFrameReceived = null;
            lock (Idle)
                Idle.Push(this);
        }

        private static IntPtr LastingPointer(Delegate target)
        {
            GCHandle.Alloc(target);
            return Marshal.GetFunctionPointerForDelegate(target);
        }

        private void OnStateChanged(int oldState, int newState, int errorCode)
        {
            try
            {
                StatusChanged?.Invoke(oldState, newState, errorCode);
            }
            catch (Exception)
            {
                // The change has been made, and the operation that made it has to run to its end.
            }
        }

        private void OnVideoFrame(IntPtr data, int length)
        {
            try
            {
                VideoFrameReceived?.Invoke(data, length);
            }
            catch (Exception)
            {
                NativeMethods.StreamClient_ReportCallbackFailure();
            }
        }

        private void OnAudioFrame(IntPtr data, int length, long timestamp, int samplesPerSecond, int numOfChannels,
                                  int bitsPerSample)
        {
            try
            {
                AudioFrameReceived?.Invoke(data, length, timestamp, samplesPerSecond, numOfChannels, bitsPerSample);
            }
            catch (Exception)
            {
                NativeMethods.StreamClient_ReportCallbackFailure();
            }
        }
    }
}

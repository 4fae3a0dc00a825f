using System;
using static ClientWrapperCLI.NativeMethods;

namespace ClientWrapperCLI
{
    /// <summary>
    /// Plays one RTSP stream: assign the handlers, then <see cref="Setup"/>, <see cref="Connect"/>, <see cref="Play"/>
    /// and at last <see cref="Stop"/>. Results are error codes, of which 100000 is success. Every method may be called
    /// from the handlers, and throws <see cref="ObjectDisposedException"/> once the client is disposed of; a call
    /// that is under way by then completes.
    /// </summary>
    public class StreamClient : ManagedObject<StreamClient>
    {
        /// <summary>Told of each change of state. Read by <see cref="Setup"/>.</summary>
        public StateChangedEventHandler StatusChanged;

        /// <summary>Receives the pictures. Read by <see cref="Setup"/>.</summary>
        public FrameReceivedEventHandler VideoFrameReceived;

        /// <summary>Receives the sound. Read by <see cref="Setup"/>.</summary>
        public AudioFrameReceivedEventHandler AudioFrameReceived;

        private readonly CallbackRelay relay;

        /// <summary>Makes a client in the state Disconnected.</summary>
        public StreamClient() : base(StreamClient_Create())
        {
            if (m_Instance == IntPtr.Zero)
                throw new OutOfMemoryException("The native stream client could not be created.");
            relay = CallbackRelay.Take();
        }

        /// <summary>
        /// Hands over the handlers that are set, chooses the media, and goes from Disconnected to Ready. A handler
        /// that is null leaves the previous one in place.
        /// </summary>
        public int Setup(bool audio, bool video)
        {
            return Call(client =>
            {
                HandOverHandlers(client);
                return StreamClient_Setup(client, audio, video);
            });
        }

        /// <summary>
        /// Sets the size of the pictures; none comes before it is set. A side that is not 1 to 8192 pixels gives
        /// MediaTypeFailed (104015) and changes nothing.
        /// </summary>
        public int SetVideoOutputResolution(int width, int height)
        {
            return Call(client => StreamClient_SetVideoOutputResolution(client, width, height));
        }

        /// <summary>Goes from Ready to Connected, or on failure to Disconnected.</summary>
        /// <param name="ip">The server's numeric IPv4 address.</param>
        /// <param name="port">The server's RTSP port.</param>
        /// <param name="params">The stream's path and query, without a leading "/".</param>
        /// <param name="enableSaveReceivedVideoToFile">Whether to save the compressed video.</param>
        /// <param name="path">Where to save it; empty for a default name in the current folder.</param>
        /// <exception cref="ArgumentException">A string is null, or holds a NUL or a lone surrogate.</exception>
        public int Connect(string ip, int port, string @params, bool enableSaveReceivedVideoToFile, string path)
        {
            return Call(client =>
            {
                byte[] nativePath = NativeString.From(path);
                byte[] nativeParams = NativeString.From(@params);
                byte[] nativeIp = NativeString.From(ip);
                return StreamClient_Connect(client, nativeIp, port, nativeParams, enableSaveReceivedVideoToFile,
                                            nativePath);
            });
        }

        /// <summary>Starts or resumes one track, or with both flags or neither the whole stream.</summary>
        public int Play(bool videoTrack, bool audioTrack)
        {
            return Call(client => StreamClient_Play(client, videoTrack, audioTrack));
        }

        /// <summary>Pauses one track, or with both flags or neither the whole stream.</summary>
        public int Pause(bool videoTrack, bool audioTrack)
        {
            return Call(client => StreamClient_Pause(client, videoTrack, audioTrack));
        }

        /// <summary>Ends the stream. The code comes with the changes to Disconnecting and Disconnected.</summary>
        public void Stop(int errorCode)
        {
            Call(client => StreamClient_Stop(client, errorCode));
        }

        /// <summary>Goes from Ready back to Disconnected, with the code in that change.</summary>
        public int Decline(int errorCode)
        {
            return Call(client => StreamClient_Decline(client, errorCode));
        }

        /// <summary>
        /// 0 Connecting, 1 Connected, 2 Playing, 3 Paused, 4 Disconnected, 5 Ready or 6 Disconnecting.
        /// </summary>
        public int GetCurrentState()
        {
            return Call(client => StreamClient_GetCurrentState(client));
        }

        /// <summary>
        /// With 1, the default, no new picture comes after a lost packet until the next key frame. With any other
        /// value only the broken frame is dropped.
        /// </summary>
        public void SetPacketLossStrategy(int packetLossStrategy)
        {
            Call(client => StreamClient_SetPacketLossStrategy(client, packetLossStrategy));
        }

        internal override void OnDestroyed()
        {
            relay?.GiveBack();
        }

        private void HandOverHandlers(IntPtr client)
        {
            if (StatusChanged != null)
            {
                relay.StatusChanged = StatusChanged;
                StreamClient_SetStateChangedEvent(client, relay.StateChangedProcessor);
            }
            if (VideoFrameReceived != null)
            {
                relay.VideoFrameReceived = VideoFrameReceived;
                StreamClient_SetVideoFrameReceivedEvent(client, relay.VideoFrameReceivedProcessor);
            }
            if (AudioFrameReceived != null)
            {
                relay.AudioFrameReceived = AudioFrameReceived;
                StreamClient_SetAudioFrameReceivedEvent(client, relay.AudioFrameReceivedProcessor);
            }
        }
    }
}

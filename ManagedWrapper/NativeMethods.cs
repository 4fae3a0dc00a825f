using System;
using System.Runtime.InteropServices;

namespace ClientWrapperCLI
{
    // The functions of StreamClientApi.h. A bool crosses as a 32-bit integer.
    internal static class NativeMethods
    {
        private const string Library = "StreamClient";

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern IntPtr StreamClient_Create();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void StreamClient_Destroy(IntPtr client);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void StreamClient_Close(IntPtr client);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int StreamClient_Setup(IntPtr client, bool audio, bool video);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int StreamClient_Connect(IntPtr client, byte[] ip, int port, byte[] @params,
                                                        bool enableSaveReceivedVideoToFile, byte[] path);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int StreamClient_Play(IntPtr client, bool videoTrack, bool audioTrack);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int StreamClient_Pause(IntPtr client, bool videoTrack, bool audioTrack);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void StreamClient_Stop(IntPtr client, int errorCode);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int StreamClient_Decline(IntPtr client, int errorCode);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int StreamClient_GetCurrentState(IntPtr client);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int StreamClient_SetVideoOutputResolution(IntPtr client, int width, int height);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void StreamClient_SetPacketLossStrategy(IntPtr client, int strategy);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void StreamClient_SetStateChangedEvent(IntPtr client, IntPtr callback);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void StreamClient_SetVideoFrameReceivedEvent(IntPtr client, IntPtr callback);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void StreamClient_SetAudioFrameReceivedEvent(IntPtr client, IntPtr callback);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern void StreamClient_ReportCallbackFailure();
    }
}

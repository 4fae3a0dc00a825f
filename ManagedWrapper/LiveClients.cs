using System;
using System.Collections.Generic;

namespace ClientWrapperCLI
{
    // Stops the streams that still run when the process or its domain ends. A runtime that shuts down waits for every
    // thread that has ever run managed code, and a native delivery thread would never end by itself.
    internal static class LiveClients
    {
        private const int Success = 100000;

        private static readonly HashSet<IntPtr> Clients = new HashSet<IntPtr>();

        static LiveClients()
        {
            AppDomain.CurrentDomain.ProcessExit += delegate { StopAndAbandonAll(); };
            AppDomain.CurrentDomain.DomainUnload += delegate { StopAll(); };
        }

        internal static void Add(IntPtr client)
        {
            lock (Clients)
                Clients.Add(client);
        }

        // Whether the caller is to destroy the client.
        internal static bool Remove(IntPtr client)
        {
            lock (Clients)
                return Clients.Remove(client);
        }

        // A frame handler may be what ends the process. A finaliser that destroyed its client would wait for it.
        private static void StopAndAbandonAll()
        {
            StopAll();
            lock (Clients)
                Clients.Clear();
        }

        private static void StopAll()
        {
            lock (Clients)
            {
                foreach (IntPtr client in Clients)
                {
                    // Unannounced: the host is on its way out, and must not answer by connecting again.
                    NativeMethods.StreamClient_SetStateChangedEvent(client, IntPtr.Zero);
                    NativeMethods.StreamClient_Stop(client, Success);
                }
            }
        }
    }
}

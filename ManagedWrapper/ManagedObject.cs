using System;
using System.Threading;

namespace ClientWrapperCLI
{
    /// <summary>Owns a native client, and destroys it when it is disposed of or finalised.</summary>
    /// <typeparam name="T">The class that wraps the native client.</typeparam>
    public class ManagedObject<T> : IDisposable
    {
        /// <summary>The native client; zero once it has been destroyed.</summary>
        protected IntPtr m_Instance;

        /// <summary>Takes over a native client.</summary>
        public ManagedObject(IntPtr instance)
        {
            m_Instance = instance;
            if (instance != IntPtr.Zero)
                LiveClients.Add(instance);
        }

        /// <summary>Destroys the native client if the host has not.</summary>
        ~ManagedObject()
        {
            Dispose(false);
        }

        /// <summary>
        /// Stops the stream if it still runs, and destroys the native client. Not from a frame handler. A second call
        /// does nothing.
        /// </summary>
        public void Dispose()
        {
            Dispose(true);
            GC.SuppressFinalize(this);
        }

        /// <summary>Destroys the native client.</summary>
        /// <param name="disposing">False when called by the finaliser.</param>
        protected virtual void Dispose(bool disposing)
        {
            IntPtr instance = Interlocked.Exchange(ref m_Instance, IntPtr.Zero);
            if (!LiveClients.Remove(instance))
                return;
            NativeMethods.StreamClient_Destroy(instance);
            OnDestroyed();
        }

        internal virtual void OnDestroyed()
        {
        }
    }
}

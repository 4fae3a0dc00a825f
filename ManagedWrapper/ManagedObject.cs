using System;
using System.Threading;

namespace ClientWrapperCLI
{
    /// <summary>Owns a native client, and destroys it when it is disposed of or finalised.</summary>
    /// <typeparam name="T">The class that wraps the native client.</typeparam>
    public class ManagedObject<T> : IDisposable
    {
        /// <summary>The native client; zero once it has been disposed of.</summary>
        protected IntPtr m_Instance;

        // Static, as the finaliser also runs for an object whose construction never came this far.
        private static readonly object Gate = new object();

        private int users = 1; // The owner, and each call under way. The last to leave frees the native client.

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
        /// Stops the stream if it still runs, and destroys the native client; from any thread or handler. When it
        /// returns, no handler is running on another thread or will start, so a handler that waits for the disposing
        /// thread is a deadlock; on Mono, <see cref="Environment.Exit"/> waits so. A second call does nothing.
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
            IntPtr instance;
            lock (Gate)
            {
                instance = m_Instance;
                m_Instance = IntPtr.Zero;
            }
            if (!LiveClients.Remove(instance))
                return;
            NativeMethods.StreamClient_Close(instance);
            Leave(instance);
        }

        // The native client stays valid until the operation returns, and this object safe from its finaliser.
        internal int Call(Func<IntPtr, int> operation)
        {
            IntPtr instance = Enter();
            try
            {
                return operation(instance);
            }
            finally
            {
                Leave(instance);
            }
        }

        internal void Call(Action<IntPtr> operation)
        {
            Call(instance =>
            {
                operation(instance);
                return 0;
            });
        }

        internal virtual void OnDestroyed()
        {
        }

        private IntPtr Enter()
        {
            lock (Gate)
            {
                if (m_Instance == IntPtr.Zero)
                    throw new ObjectDisposedException(GetType().FullName);
                Interlocked.Increment(ref users);
                return m_Instance;
            }
        }

        private void Leave(IntPtr instance)
        {
            if (Interlocked.Decrement(ref users) > 0)
                return;
            NativeMethods.StreamClient_Destroy(instance);
            OnDestroyed();
        }
    }
}

using System;
using System.Collections.Concurrent;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Net;
using System.Net.Sockets;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Threading;
using System.Threading.Tasks;
using ClientWrapperCLI;

// Runs the one test that it is given the name of, against the real server on the given port.
internal static class ManagedTests
{
    private const int Success = 100000, InvalidArgument = 104005, ConnectionFailed = 104012, StreamFailure = 104016;
    private const int Connecting = 0, Playing = 2, Disconnected = 4, Ready = 5;

    private static int port;

    private static void Main(string[] arguments)
    {
        port = int.Parse(arguments[1]);
        typeof(ManagedTests).GetMethod(arguments[0]).Invoke(null, null);
    }

    public static void FramesArriveWhileTheCollectorRunsAndHandlersAreReplaced()
    {
        int pictures = 0, sounds = 0;
        bool wrong = false;
        string dump = Path.Combine(Path.GetTempPath(), Guid.NewGuid() + "-grüße-😀.h264");
        using (var client = new StreamClient())
        {
            Action replaceHandlers = () =>
            {
                var pixel = new byte[3];
                client.VideoFrameReceived = (data, length) =>
                {
                    GC.Collect();
                    Marshal.Copy(data + 3 * (20 * 160 + 126), pixel, 0, 3);
                    bool isRed = pixel[0] < 20 && pixel[1] < 20 && pixel[2] > 235;
                    if (!isRed || length != 160 * 120 * 3)
                        wrong = true;
                    ++pictures;
                };
                client.AudioFrameReceived = (data, length, timestamp, rate, channels, bits) =>
                {
                    if (timestamp != sounds++ * 640000L / 3 || length != 4096 || rate != 48000 || channels != 2 ||
                        bits != 16)
                        wrong = true;
                };
                client.Setup(audio: true, video: true);
                client.VideoFrameReceived = null;
                client.AudioFrameReceived = null;
            };
            replaceHandlers();
            client.SetVideoOutputResolution(width: 160, height: 120);
            client.SetPacketLossStrategy(packetLossStrategy: 0);
            Check(client.Connect(ip: "127.0.0.1", port: port, @params: "cam/1", enableSaveReceivedVideoToFile: true,
                                 path: dump) == Success, "connects");
            Check(client.Play(videoTrack: true, audioTrack: true) == Success, "plays");
            WaitFor(() =>
            {
                replaceHandlers();
                Collect();
                return pictures > 40 && sounds > 40;
            }, "pictures and sound");
            Check(client.Pause(videoTrack: true, audioTrack: true) == Success, "pauses");
            client.Stop(errorCode: Success);
        }
        Check(!wrong, "every frame is right");
        Check(new FileInfo(dump).Length > 0, "the dump has the name that was given");
        File.Delete(dump);
    }

    public static void TenthExceptionStopsTheStreamAndNoneEndsTheProcess()
    {
        foreach (bool video in new[] { true, false })
        {
            int calls = 0;
            var changes = new ConcurrentQueue<int[]>();
            using (var client = new StreamClient())
            {
                client.VideoFrameReceived = delegate { throw new InvalidOperationException((++calls).ToString()); };
                client.AudioFrameReceived = delegate { throw new InvalidOperationException((++calls).ToString()); };
                client.StatusChanged = (oldState, newState, errorCode) =>
                {
                    changes.Enqueue(new[] { newState, errorCode });
                    throw new InvalidOperationException();
                };
                Play(client, !video, video);
                WaitFor(() => changes.Last().SequenceEqual(new[] { Disconnected, StreamFailure }), "the failure");
                Check(calls == 10, "ten attempts");
            }
        }
    }

    public static void HandlerMayDisposeOfItsClient()
    {
        foreach (bool inFrameHandler in new[] { false, true })
        {
            var client = new StreamClient();
            var done = new ManualResetEvent(false);
            Action dispose = () =>
            {
                client.Dispose();
                client = null;
                Collect();
                done.Set();
            };
            client.VideoFrameReceived = delegate
            {
                if (!inFrameHandler)
                    throw new InvalidOperationException();
                dispose();
            };
            client.StatusChanged = (oldState, newState, errorCode) =>
            {
                if (!inFrameHandler && newState == Disconnected)
                    dispose();
            };
            Play(client, false, true);
            Check(done.WaitOne(30000), "the handler returns");
            Thread.Sleep(100);
        }
    }

    public static void CallBesideDisposeCompletesOrThrows()
    {
        for (int attempt = 0; attempt < 300; ++attempt)
        {
            var client = new StreamClient();
            int calls = 0;
            Action poll = () =>
            {
                for (; ; Interlocked.Increment(ref calls))
                {
                    Check(client.GetCurrentState() >= Disconnected, "a state that the client has been in");
                    client.SetVideoOutputResolution(1, 1);
                }
            };
            Task[] pollers = { Start(() => Throws<ObjectDisposedException>(poll, null)),
                               Start(() => Throws<ObjectDisposedException>(poll, null)) };
            client.StatusChanged = (oldState, newState, errorCode) =>
            {
                if (newState != Disconnected)
                    return;
                client.Dispose();
                Task.WaitAll(pollers);
            };
            client.Setup(true, true);
            WaitFor(() => calls > 10, "calls");
            if (attempt % 2 == 0)
                client.Stop(Success);
            client.Dispose();
            Task.WaitAll(pollers);
        }
    }

    public static void DisposeInterruptsConnectAndWaitsForItsHandler()
    {
        var silent = new TcpListener(IPAddress.Loopback, 0);
        silent.Start();
        int silentPort = ((IPEndPoint)silent.LocalEndpoint).Port;
        foreach (bool inHandler in new[] { false, true })
        {
            var client = new StreamClient();
            var entered = new ManualResetEvent(false);
            int result = Success, code = 0, running = 0;
            client.StatusChanged = (oldState, newState, errorCode) =>
            {
                code = errorCode;
                if (!inHandler || newState != Connecting)
                    return;
                running = 1;
                entered.Set();
                Thread.Sleep(1500);
                running = 0;
            };
            client.Setup(true, true);
            Task connect = Start(() => result = client.Connect("127.0.0.1", silentPort, "", false, ""));
            using (Socket peer = inHandler ? null : silent.AcceptSocket())
            {
                Check(inHandler ? entered.WaitOne(30000) : peer.Receive(new byte[1]) == 1, "Connect is under way");
                client.Dispose();
                Check(running == 0, "no handler runs");
                connect.Wait();
            }
            Check(result != Success && code == Success, "Dispose has ended it, not the time-out");
        }
    }

    public static void StringsAreCheckedInOrderAndHandlersAreReadBySetup()
    {
        const string NotConvertible = "Conversion from WideChar to MultiByte failed.  " +
                                      "Please check the content of the string and/or locale settings.";
        const string Null = "NULLPTR is not supported for this conversion.";
        var client = new StreamClient();
        Check(client.GetCurrentState() == Disconnected, "a new client");
        Check(client.Setup(false, false) == InvalidArgument, "no medium is refused");
        client.Setup(true, true);
        Throws<ArgumentNullException>(() => client.Connect("\0", 1, "\0", false, null), Null);
        Throws<ArgumentException>(() => client.Connect(null, 1, "\uD800", false, ""), NotConvertible);
        Throws<ArgumentException>(() => client.Connect("127.0.0.1\0x", 1, "", false, ""), NotConvertible);
        Check(client.GetCurrentState() == Ready, "nothing has reached the client");

        int changes = 0;
        client.StatusChanged = delegate { ++changes; };
        Check(client.Connect("", 1, "", false, "") == ConnectionFailed && changes == 0, "unheard before Setup");
        client.Setup(true, true);
        Check(client.Decline(errorCode: 7) == Success && changes == 2, "heard after it");

        client.Dispose();
        client.Dispose();
        foreach (Action call in new Action[] {
                     () => client.Setup(true, true), () => client.Connect("", 1, "", false, ""),
                     () => client.Play(true, true), () => client.Pause(true, true), () => client.Stop(0),
                     () => client.Decline(0), () => client.GetCurrentState(), () => client.SetPacketLossStrategy(0),
                     () => client.SetVideoOutputResolution(1, 1) })
            Throws<ObjectDisposedException>(call, null);
    }

    public static void PublicSurfaceIsSmall()
    {
        Check(typeof(StreamClient).Assembly.GetExportedTypes().Length == 5, "two classes and three delegates");
        const BindingFlags Own = BindingFlags.Public | BindingFlags.Instance | BindingFlags.DeclaredOnly;
        Check(typeof(StreamClient).GetMembers(Own).Length == 13, "a constructor, nine methods and three fields");
    }

    private static volatile int lastState;

    public static void ForgottenClientIsStoppedByItsFinaliser()
    {
        // On a thread of its own, so that no stack keeps the client alive.
        var starter = new Thread(() => Play(new StreamClient { StatusChanged = (from, to, code) => lastState = to,
                                                               VideoFrameReceived = delegate { } }, true, true));
        starter.Start();
        starter.Join();
        WaitFor(() =>
        {
            Collect();
            return lastState == Disconnected;
        }, "the finaliser");
    }

    public static void MainMayReturnWhileAClientPlays()
    {
        int frames = 0;
        var client = new StreamClient();
        client.StatusChanged = delegate { GC.KeepAlive(client); };
        client.VideoFrameReceived = delegate { ++frames; Thread.Sleep(30); };
        client.AudioFrameReceived = delegate { Thread.SpinWait(100000); };
        Play(client, true, true);
        WaitFor(() => frames > 5, "pictures");
        Check(client.GetCurrentState() == Playing, "still playing");
    }

    public static void ProcessMayExitWhileAClientPlays()
    {
        MainMayReturnWhileAClientPlays();
        Environment.Exit(0);
    }

    public static void FrameHandlerMayExitTheProcess()
    {
        var client = new StreamClient { VideoFrameReceived = delegate { Environment.Exit(0); } };
        Play(client, true, true);
        WaitFor(() => false, "the exit");
        GC.KeepAlive(client);
    }

    private static void Play(StreamClient client, bool audio, bool video)
    {
        client.Setup(audio, video);
        client.SetVideoOutputResolution(160, 120);
        Check(client.Connect("127.0.0.1", port, "cam/1", false, "") == Success, "connects");
        client.Play(true, true);
    }

    private static Task Start(Action action)
    {
        return Task.Factory.StartNew(action, TaskCreationOptions.LongRunning);
    }

    private static void Collect()
    {
        GC.Collect();
        GC.WaitForPendingFinalizers();
    }

    private static void Check(bool condition, string expectation)
    {
        if (!condition)
            throw new Exception("Expected: " + expectation);
    }

    private static void WaitFor(Func<bool> condition, string what)
    {
        for (var watch = Stopwatch.StartNew(); !condition(); Thread.Sleep(2))
            Check(watch.Elapsed < TimeSpan.FromSeconds(30), what);
    }

    private static void Throws<T>(Action action, string message) where T : Exception
    {
        try
        {
            action();
        }
        catch (T exception) when (exception.GetType() == typeof(T) &&
                                  (message ?? exception.Message) == exception.Message)
        {
            return;
        }
        Check(false, typeof(T).Name);
    }
}

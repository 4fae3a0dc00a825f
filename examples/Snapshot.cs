// Copies the first picture of a stream into a bitmap, and saves that as snapshot.bmp.
//
//   usage: mono Snapshot.exe ADDRESS PORT PATH

using System;
using System.Drawing;
using System.Drawing.Imaging;
using System.Runtime.InteropServices;
using System.Threading.Tasks;
using ClientWrapperCLI;

internal static class Snapshot
{
    private const int Success = 100000;
    private const int Width = 642;
    private const int Height = 360;

    private static int Main(string[] arguments)
    {
        if (arguments.Length != 3)
            return Fail("give an address, a port and a path");

        var first = new TaskCompletionSource<Bitmap>();
        using (var client = new StreamClient())
        {
            client.VideoFrameReceived = (data, length) =>
            {
                if (!first.Task.IsCompleted)
                    first.SetResult(ToBitmap(data));
            };
            client.SetVideoOutputResolution(Width, Height);
            client.Setup(audio: false, video: true);
            int result = client.Connect(arguments[0], int.Parse(arguments[1]), arguments[2], false, "");
            if (result == Success)
                result = client.Play(true, true);
            if (result != Success)
                return Fail("error " + result);
            if (!first.Task.Wait(TimeSpan.FromSeconds(30)))
                return Fail("no picture has arrived");
        }
        using (Bitmap bitmap = first.Task.Result)
            bitmap.Save("snapshot.bmp", ImageFormat.Bmp);
        return 0;
    }

    // The pixels are already in a bitmap's order, but a bitmap pads its rows to four bytes and ours are not padded.
    private static Bitmap ToBitmap(IntPtr pixels)
    {
        var bitmap = new Bitmap(Width, Height, PixelFormat.Format24bppRgb);
        var area = new Rectangle(0, 0, Width, Height);
        BitmapData target = bitmap.LockBits(area, ImageLockMode.WriteOnly, bitmap.PixelFormat);
        var row = new byte[Width * 3];
        for (int y = 0; y < Height; ++y)
        {
            Marshal.Copy(pixels + y * row.Length, row, 0, row.Length);
            Marshal.Copy(row, 0, target.Scan0 + y * target.Stride, row.Length);
        }
        bitmap.UnlockBits(target);
        return bitmap;
    }

    private static int Fail(string reason)
    {
        Console.Error.WriteLine("Failed: " + reason);
        return 1;
    }
}

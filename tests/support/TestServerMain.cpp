// GStreamer's RTSP server on 127.0.0.1, as a real peer. It prints its port, and ends when its stdin does.

#include <gst/rtsp-server/rtsp-server.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Puts a video chain and a fixed tone into one launch line. `video` must end in its payloader,
// because the name and payload type are appended to it. The server finds the streams by the names
// pay0 and pay1.
void Mount(GstRTSPMountPoints* mounts, const char* path, const std::string& video) {
    const std::string launch = "( " + video + " name=pay0 pt=96 " +
                               "audiotestsrc is-live=true freq=440 ! audio/x-raw,rate=48000,channels=2 ! "
                               "audioconvert ! avenc_aac ! rtpmp4gpay name=pay1 pt=97 )";
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
    // The mount points take over the factory, so it is not released here.
    gst_rtsp_mount_points_add_factory(mounts, path, factory);
}

// Ends in "! " so that an encoder can follow directly. Speed 0 keeps the picture still.
std::string ColourBars(const std::string& size, int speed) {
    return "videotestsrc is-live=true horizontal-speed=" + std::to_string(speed) + " ! video/x-raw,format=I420," +
           size + ",framerate=30/1 ! ";
}

} // namespace

int main() {
    gst_init(nullptr, nullptr);
    GstRTSPServer* server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, "127.0.0.1");
    // Service "0" lets the system choose the port, which is known only after attaching.
    gst_rtsp_server_set_service(server, "0");
    gst_rtsp_server_set_backlog(server, 64);

    // At 30 frames a second, a key frame at least every 15 frames means that a new client waits
    // about half a second at most.
    const std::string h264 = "x264enc tune=zerolatency speed-preset=veryfast threads=1 key-int-max=15 ! rtph264pay";
    const std::string vp8 = "vp8enc deadline=1 keyframe-max-dist=15 target-bitrate=1000000 ! rtpvp8pay";
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    Mount(mounts, "/cam/1", ColourBars("width=320,height=240", 0) + h264);
    Mount(mounts, "/cam/vp8", ColourBars("width=320,height=240", 0) + vp8);
    Mount(mounts, "/demo", ColourBars("width=640,height=360", 1) + h264);

    // Attaches to the default main context, the one that the loop below runs.
    if (gst_rtsp_server_attach(server, nullptr) == 0)
        return EXIT_FAILURE;
    std::printf("%d\n", gst_rtsp_server_get_bound_port(server));
    std::fflush(stdout);

    // getchar blocks, so it needs a thread beside the main loop. _Exit ends the process at once,
    // without destructors or exit handlers running while the loop is still busy.
    std::thread([] {
        while (std::getchar() != EOF) {
        }
        std::_Exit(EXIT_SUCCESS);
    }).detach();
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}

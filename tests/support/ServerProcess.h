#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

/// A server in a child process that prints its port and ends with its stdin. By default it is GStreamer's RTSP
/// server, with colour bars of 320 x 240 and a stereo tone at "cam/1" (H.264, AAC) and "cam/vp8" (VP8, AAC).
class ServerProcess {
public:
    ServerProcess();
    explicit ServerProcess(std::vector<std::string> command);
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    /// Kills the server.
    ~ServerProcess();

    std::uint16_t Port() const { return port; }

    /// The child's side: announces the port and returns when the parent is gone.
    static void Serve(std::uint16_t port);

private:
    pid_t child = 0;
    int channel = -1;
    std::uint16_t port = 0;
};

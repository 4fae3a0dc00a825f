#pragma once

#include "tests/support/Basics.h"

#include <optional>

/// 127.0.0.1 in network byte order.
std::uint32_t LoopbackAddress();

/// A socket of the system's own on 127.0.0.1, so that the peers of the tests do not lean on the code under test.
class LoopbackSocket {
public:
    enum class Kind : std::uint8_t { Tcp, Udp };

    /// Bound to a port of the system's choice.
    explicit LoopbackSocket(Kind kind);
    LoopbackSocket(LoopbackSocket&& other) noexcept;
    ~LoopbackSocket();

    std::uint16_t Port() const;
    /// Wakes whoever waits on the socket, for good.
    void Shutdown() const;

    void Listen(int backlog = 128) const;
    std::optional<LoopbackSocket> Accept() const;
    bool Send(std::string_view text) const;

    void SendTo(std::uint16_t port, ByteSpan datagram) const;
    /// Empty at the end of a connection, or after `limit`.
    Bytes Receive(std::chrono::milliseconds limit = 30s) const;

private:
    explicit LoopbackSocket(int handle) : handle(handle) {}

    int handle;
};

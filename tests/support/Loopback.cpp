/*
 * Wraps blocking IPv4 sockets of the system, each bound to the loopback address as soon as it is
 * made. A TCP socket goes on to Listen and Accept, and each accepted connection is a
 * LoopbackSocket of its own. A UDP socket uses SendTo and Receive straight away. One object owns
 * one descriptor and closes it at its end.
 */
#include "tests/support/Loopback.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

sockaddr_in AddressOf(std::uint16_t port) {
    return {AF_INET, htons(port), {LoopbackAddress()}};
}

} // namespace

std::uint32_t LoopbackAddress() {
    return htonl(INADDR_LOOPBACK);
}

LoopbackSocket::LoopbackSocket(Kind kind)
    : handle(socket(AF_INET, (kind == Kind::Tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0)) {
    // Port 0 lets the system pick a free port, which Port() then asks for.
    const sockaddr_in address = AddressOf(0);
    if (handle < 0 || bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("Failed to bind a socket");
}

// The source is left with -1, which its destructor skips, so the descriptor is closed just once.
LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept : handle(std::exchange(other.handle, -1)) {}

LoopbackSocket::~LoopbackSocket() {
    if (handle >= 0)
        close(handle);
}

std::uint16_t LoopbackSocket::Port() const {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

void LoopbackSocket::Shutdown() const {
    shutdown(handle, SHUT_RDWR);
}

void LoopbackSocket::Listen(int backlog) const {
    const int on = 1; // Inherited by the connections, whose pieces then leave as they are sent.
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    listen(handle, backlog);
}

std::optional<LoopbackSocket> LoopbackSocket::Accept() const {
    const int accepted = accept4(handle, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept gives an empty optional, which is how a loop over Accept ends after
    // Shutdown.
    return accepted < 0 ? std::nullopt : std::optional(LoopbackSocket(accepted));
}

bool LoopbackSocket::Send(std::string_view text) const {
    // With MSG_NOSIGNAL a connection closed by the peer makes this false instead of killing the
    // process with SIGPIPE. A partial send counts as failure too.
    return send(handle, text.data(), text.size(), MSG_NOSIGNAL) == std::ssize(text);
}

void LoopbackSocket::SendTo(std::uint16_t port, ByteSpan datagram) const {
    const sockaddr_in address = AddressOf(port);
    sendto(handle, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

Bytes LoopbackSocket::Receive(std::chrono::milliseconds limit) const {
    pollfd entry{handle, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(limit.count())) <= 0)
        return {};
    Bytes bytes(8192);
    // An error returns -1, which becomes 0 and so an empty result. A datagram beyond 8192 bytes is
    // cut off.
    bytes.resize(std::max<ssize_t>(recv(handle, bytes.data(), bytes.size(), 0), 0));
    return bytes;
}

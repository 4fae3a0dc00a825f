#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

// Windows Sockets over BSD sockets, IPv4 only. A failed call gives `SOCKET_ERROR` and leaves its code for
// `WSAGetLastError`. No call raises SIGPIPE or fails with EINTR, and no socket is inherited by another program.

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;

/// Counts per process; sockets can be made while the count is above 0. Gives 0 or the error code.
int WSAStartup(std::uint16_t version);
int WSACleanup();
/// The code of the calling thread's last failed call.
int WSAGetLastError();
/// The text for an error code, ending in CR LF; false for a code that has none.
bool FormatMessageW(int errorCode, std::u16string* text);
/// Reads dotted decimal into network byte order.
bool InetPtonW(std::u16string_view text, std::uint32_t* address);

struct SocketAddress {
    std::uint32_t address = 0; ///< In network byte order; 0 is any local address.
    std::uint16_t port = 0;
};

// The C library has taken these names, hence the namespace.
namespace Winsock {

enum class Protocol : std::uint8_t { Tcp, Udp };
enum class Option : std::uint8_t { ReceiveTimeoutMs, SendTimeoutMs, ReceiveBufferSize };

SOCKET socket(Protocol protocol);
int closesocket(SOCKET handle);
int setsockopt(SOCKET handle, Option option, int value);
int bind(SOCKET handle, const SocketAddress& local);
int getsockname(SOCKET handle, SocketAddress* local);

/// Fails with `WSAETIMEDOUT` after `timeout`, and with `WSAEINTR` as soon as `stop` is requested.
int connect(SOCKET handle, const SocketAddress& peer, std::chrono::milliseconds timeout = {},
            const std::stop_token& stop = {});
/// Ends both directions. A thread that waits in `recv` or `recvfrom` wakes and gets 0, as does every later call.
int shutdown(SOCKET handle);

int send(SOCKET handle, std::span<const char> bytes);
int recv(SOCKET handle, std::span<char> buffer);
int sendto(SOCKET handle, std::span<const std::uint8_t> datagram, const SocketAddress& peer);
/// A datagram longer than `buffer` is discarded with `WSAEMSGSIZE`.
int recvfrom(SOCKET handle, std::span<std::uint8_t> buffer, SocketAddress* sender = nullptr);

} // namespace Winsock

/// Owns a socket.
class UniqueSocket {
public:
    UniqueSocket() = default;
    explicit UniqueSocket(SOCKET owned) : handle(owned) {}
    UniqueSocket(UniqueSocket&& other) noexcept : handle(std::exchange(other.handle, INVALID_SOCKET)) {}
    ~UniqueSocket() { Reset(); }

    SOCKET get() const { return handle; }
    explicit operator bool() const { return handle != INVALID_SOCKET; }

    void Reset(SOCKET owned = INVALID_SOCKET) {
        if (handle != INVALID_SOCKET)
            Winsock::closesocket(handle);
        handle = owned;
    }

private:
    SOCKET handle = INVALID_SOCKET;
};

/*
 * Puts a small Winsock-like interface for IPv4 on top of POSIX sockets. Results of the system
 * calls pass through `Checked`, which turns a failure into SOCKET_ERROR and leaves the Winsock
 * code in `lastError` for `WSAGetLastError`. Calls that move data go through `Transfer` first,
 * which deals with signals, and `connect` has its own wait that a stop token can end. `kErrors` is
 * read in both directions, from errno to code and from code to message.
 */
#include "Platform/Winsock.h"

#include "Platform/Text.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>

namespace {

struct SocketError {
    int systemCode;
    int code;
    std::string_view text;
};

constexpr int WSASYSCALLFAILURE = 10107;

// Both searches take the first match. Rows that share a code also share their text, so it does not
// matter which of them supplies the message. The rows with 0 have no errno and serve the message
// lookup.
constexpr auto kErrors = std::to_array<SocketError>({
    {EINTR, WSAEINTR, "The call was cancelled."},
    {EACCES, 10013, "Access to the socket was denied."},
    {EPERM, 10013, "Access to the socket was denied."},
    {EINVAL, 10022, "An argument is not valid."},
    {EMFILE, 10024, "Too many sockets are open."},
    {ENFILE, 10024, "Too many sockets are open."},
    {ENOTSOCK, WSAENOTSOCK, "The handle is not a socket."},
    {EBADF, WSAENOTSOCK, "The handle is not a socket."},
    {EMSGSIZE, WSAEMSGSIZE, "The datagram is larger than the buffer."},
    {EADDRINUSE, 10048, "The address is already in use."},
    {EADDRNOTAVAIL, 10049, "The address is not available."},
    {ENETDOWN, 10050, "The network is down."},
    {ENETUNREACH, 10051, "The network cannot be reached."},
    {ECONNABORTED, 10053, "The connection was aborted."},
    {ECONNRESET, 10054, "The peer reset the connection."},
    {ENOBUFS, 10055, "There is no buffer space left."},
    {ENOMEM, 10055, "There is no buffer space left."},
    {ENOTCONN, 10057, "The socket is not connected."},
    {EPIPE, 10058, "The connection has been shut down."},
    {ETIMEDOUT, WSAETIMEDOUT, "The peer did not answer in time."},
    {EAGAIN, WSAETIMEDOUT, "The peer did not answer in time."}, // Our sockets block, so this is a time-out.
    {ECONNREFUSED, WSAECONNREFUSED, "The peer refused the connection."},
    {EHOSTUNREACH, 10065, "The host cannot be reached."},
    {0, WSAVERNOTSUPPORTED, "This version of Winsock is not supported."},
    {0, WSANOTINITIALISED, "Winsock has not been started."},
    {0, WSASYSCALLFAILURE, "A system call failed."},
});

std::atomic<int> starts = 0;
// Each thread sees only its own failures. Success does not reset the value, so it has a meaning
// only right after a call that failed.
thread_local int lastError = 0;

int Fail(int code) {
    lastError = code;
    return SOCKET_ERROR;
}

int FailAs(int systemCode) {
    const auto* known = std::ranges::find(kErrors, systemCode, &SocketError::systemCode);
    return Fail(known == kErrors.end() ? WSASYSCALLFAILURE : known->code);
}

int Checked(ssize_t result) {
    return result < 0 ? FailAs(errno) : static_cast<int>(result);
}

sockaddr_in ToSystem(const SocketAddress& address) {
    sockaddr_in system{};
    system.sin_family = AF_INET;
    system.sin_port = htons(address.port);
    system.sin_addr.s_addr = address.address;
    return system;
}

SocketAddress FromSystem(const sockaddr_in& system) {
    return {system.sin_addr.s_addr, ntohs(system.sin_port)};
}

sockaddr* Generic(sockaddr_in& address) {
    return reinterpret_cast<sockaddr*>(&address);
}

using Clock = std::chrono::steady_clock;

/// False when `deadline` passes before the socket is ready.
bool WaitFor(SOCKET handle, short direction, Clock::time_point deadline) {
    pollfd entry{handle, direction, 0};
    int ready = 0;
    do {
        // Rounded up, so that a remainder of 0.4 ms waits 1 ms instead of giving up early. The
        // lower bound of 0 matters because `poll` takes a negative time as no limit at all.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    // A failed `poll` gives -1 and counts as ready, like an error on the socket. The caller's next
    // call on the socket then has to find the cause.
    return ready != 0;
}

/// Repeats a transfer that a signal has interrupted. The system starts a socket's time-out anew with each call, so
/// the repeat waits for the remainder only: otherwise a host's profiling timer would keep it from ever running out.
template <class Call>
int Transfer(SOCKET handle, short direction, Call call) {
    const auto start = Clock::now();
    ssize_t result = call();
    while (result < 0 && errno == EINTR) {
        timeval limit{};
        socklen_t size = sizeof limit;
        ::getsockopt(handle, SOL_SOCKET, direction == POLLIN ? SO_RCVTIMEO : SO_SNDTIMEO, &limit, &size);
        const auto timeout = std::chrono::seconds(limit.tv_sec) + std::chrono::microseconds(limit.tv_usec);
        // A limit of zero means that the socket has no time-out, so the call is just repeated.
        // With 5 s and a signal after 3 s, the wait gets the remaining 2 s.
        if (timeout.count() != 0 && !WaitFor(handle, direction, start + timeout))
            return Fail(WSAETIMEDOUT);
        result = call();
    }
    return Checked(result);
}

int AwaitConnection(SOCKET handle, std::chrono::milliseconds timeout, const std::stop_token& stop) {
    // Shutting the socket down wakes the `poll` below. If a stop was requested earlier, this
    // happens at once, in the constructor. The destructor waits for a callback that is running on
    // another thread, so the handle is not touched after the return.
    const std::stop_callback interrupt(stop, [handle] { ::shutdown(handle, SHUT_RDWR); });
    if (!WaitFor(handle, POLLOUT, Clock::now() + timeout))
        return Fail(WSAETIMEDOUT);
    // Asked before the socket's own error, because the shutdown also makes the socket look ready.
    if (stop.stop_requested())
        return Fail(WSAEINTR);
    int error = 0;
    socklen_t size = sizeof error;
    // Being writable only means that the attempt is over; SO_ERROR tells how it ended.
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
        error = errno;
    return error == 0 ? 0 : FailAs(error);
}

} // namespace

// Gives the error code as its result and leaves `lastError` alone, unlike the functions that go
// through `Fail`.
int WSAStartup(std::uint16_t version) {
    if (version != 0x0202)
        return WSAVERNOTSUPPORTED;
    ++starts;
    return 0;
}

int WSACleanup() {
    int count = starts;
    while (count > 0) {
        // A failed exchange loads the current value into `count`, and the loop looks at it again.
        // A plain decrement after the test could take the counter below zero when two threads
        // compete for the last start.
        if (starts.compare_exchange_weak(count, count - 1))
            return 0;
    }
    return Fail(WSANOTINITIALISED);
}

int WSAGetLastError() {
    return lastError;
}

bool FormatMessageW(int errorCode, std::u16string* text) {
    const auto* known = std::ranges::find(kErrors, errorCode, &SocketError::code);
    if (known == kErrors.end())
        return false;
    *text = ToUtf16(known->text) + u"\r\n";
    return true;
}

bool InetPtonW(std::u16string_view text, std::uint32_t* address) {
    return text.find(u'\0') == std::u16string_view::npos && ::inet_pton(AF_INET, ToUtf8(text).c_str(), address) == 1;
}

namespace Winsock {

SOCKET socket(Protocol protocol) {
    if (starts == 0)
        return Fail(WSANOTINITIALISED);
    // SOCK_CLOEXEC keeps the socket out of programs that this process starts.
    return Checked(::socket(AF_INET, (protocol == Protocol::Tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0));
}

int closesocket(SOCKET handle) {
    return Checked(::close(handle));
}

int setsockopt(SOCKET handle, Option option, int value) {
    if (option == Option::ReceiveBufferSize)
        return Checked(::setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &value, sizeof value));
    // 1500 ms becomes 1 s and 500,000 µs. A value of 0 turns the time-out off.
    const timeval timeout{value / 1000, value % 1000 * 1000L};
    const int name = option == Option::ReceiveTimeoutMs ? SO_RCVTIMEO : SO_SNDTIMEO;
    return Checked(::setsockopt(handle, SOL_SOCKET, name, &timeout, sizeof timeout));
}

int bind(SOCKET handle, const SocketAddress& local) {
    sockaddr_in address = ToSystem(local);
    return Checked(::bind(handle, Generic(address), sizeof address));
}

int getsockname(SOCKET handle, SocketAddress* local) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    const int result = Checked(::getsockname(handle, Generic(address), &size));
    *local = FromSystem(address);
    return result;
}

int connect(SOCKET handle, const SocketAddress& peer, std::chrono::milliseconds timeout, const std::stop_token& stop) {
    // The socket is non-blocking only during the attempt, so that the time-out and the stop token
    // can end it. Every path restores the old flags, since the transfers rely on a blocking
    // socket.
    const int flags = ::fcntl(handle, F_GETFL);
    ::fcntl(handle, F_SETFL, flags | O_NONBLOCK);
    sockaddr_in address = ToSystem(peer);
    int result = ::connect(handle, Generic(address), sizeof address);
    // errno is evaluated here, before the next `fcntl` can change it. A connection made at once
    // skips the wait.
    result = result < 0 && errno == EINPROGRESS ? AwaitConnection(handle, timeout, stop) : Checked(result);
    ::fcntl(handle, F_SETFL, flags);
    return result;
}

int shutdown(SOCKET handle) {
    return Checked(::shutdown(handle, SHUT_RDWR));
}

int send(SOCKET handle, std::span<const char> bytes) {
    // Without MSG_NOSIGNAL, writing to a connection that the peer has closed would raise SIGPIPE,
    // which ends the process by default. The result can be less than the size of `bytes`.
    return Transfer(handle, POLLOUT, [&] { return ::send(handle, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
}

int recv(SOCKET handle, std::span<char> buffer) {
    return Transfer(handle, POLLIN, [&] { return ::recv(handle, buffer.data(), buffer.size(), 0); });
}

int sendto(SOCKET handle, std::span<const std::uint8_t> datagram, const SocketAddress& peer) {
    sockaddr_in address = ToSystem(peer);
    return Transfer(handle, POLLOUT, [&] {
        return ::sendto(handle, datagram.data(), datagram.size(), MSG_NOSIGNAL, Generic(address), sizeof address);
    });
}

int recvfrom(SOCKET handle, std::span<std::uint8_t> buffer, SocketAddress* sender) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    // MSG_TRUNC gives the datagram's real length.
    const int length = Transfer(handle, POLLIN, [&] {
        return ::recvfrom(handle, buffer.data(), buffer.size(), MSG_TRUNC, Generic(address), &size);
    });
    // Set before the length is judged, so the sender of an oversized datagram is known too.
    if (sender)
        *sender = FromSystem(address);
    // A datagram of 1500 bytes for a buffer of 1000 gives 1500 and so fails, though the buffer
    // then holds its first 1000 bytes.
    return length > std::ssize(buffer) ? Fail(WSAEMSGSIZE) : length;
}

} // namespace Winsock

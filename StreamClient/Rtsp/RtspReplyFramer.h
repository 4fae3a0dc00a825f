#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Cuts the bytes of an RTSP connection into whole replies (RFC 2326, section 4.4).
class RtspReplyFramer {
public:
    static constexpr std::size_t kMaxReplySize = 65535;

    void Append(std::string_view bytes) { received += bytes; }

    /// The oldest reply, once it is whole and if it is not too large.
    std::optional<std::string> TakeReply();
    /// Whether the oldest reply is, or says that it will be, larger than `kMaxReplySize`.
    bool IsOverflowing() const;

private:
    /// Where the oldest reply ends, which may be beyond what has arrived; nothing before its headers are whole.
    std::optional<std::size_t> ReplySize() const;

    std::string received;
};

/*
 * Collects received bytes in one string and cuts replies off its front. TakeReply drops filler
 * first, so that the size from ReplySize counts from the start of the string. It gives nothing for
 * an unfinished reply and nothing for an oversized one; IsOverflowing tells the two apart.
 */
#include "StreamClient/Rtsp/RtspReplyFramer.h"

#include "StreamCommon/TextScanning.h"

#include <algorithm>

namespace {

constexpr std::string_view kEndOfHeaders = "\r\n\r\n";
constexpr std::string_view kReplyStart = "RTSP/";
/// Some servers send a line end or a C string's terminator behind a reply.
constexpr std::string_view kFiller{"\r\n\0", 3};

std::string_view WithoutFiller(std::string_view text) {
    return text.substr(std::min(text.find_first_not_of(kFiller), text.size()));
}

std::size_t ContentLength(std::string_view headers) {
    std::int64_t length = 0;
    while (!headers.empty()) {
        std::string_view line = TakeLine(headers);
        if (EqualsIgnoringCase(TakeUntil(line, ':'), "Content-Length"))
            length = ReadNumber(line);
    }
    return std::max<std::int64_t>(length, 0);
}

// A mere beginning such as RT counts too, as the next reply may have arrived only in part.
bool MayStartReply(std::string_view text) {
    return !text.empty() && kReplyStart.starts_with(text.substr(0, kReplyStart.size()));
}

} // namespace

std::optional<std::size_t> RtspReplyFramer::ReplySize() const {
    const std::string_view text = WithoutFiller(received);
    const std::size_t headersSize = text.find(kEndOfHeaders);
    if (headersSize == std::string_view::npos)
        return std::nullopt;
    // With 96 bytes before the blank line and a Content-Length of 20 this is 120. If 150 bytes are
    // there and the last 30 start no reply, the size becomes 150.
    const std::size_t announced = headersSize + kEndOfHeaders.size() + ContentLength(text.substr(0, headersSize));

    // Content-Length may be missing or too small. What has come beyond it is body too, unless it is the next reply.
    if (announced >= text.size() || MayStartReply(WithoutFiller(text.substr(announced))))
        return announced;
    return text.size();
}

std::optional<std::string> RtspReplyFramer::TakeReply() {
    received.erase(0, received.size() - WithoutFiller(received).size());
    const auto size = ReplySize();
    if (!size || *size > received.size() || *size > kMaxReplySize)
        return std::nullopt;
    // The copy ends at the first NUL, but the erase takes the whole size, so no rest stays in
    // front of the next reply.
    std::string reply = received.substr(0, std::min(*size, received.find('\0')));
    received.erase(0, *size);
    return reply;
}

bool RtspReplyFramer::IsOverflowing() const {
    return ReplySize().value_or(received.size()) > kMaxReplySize;
}

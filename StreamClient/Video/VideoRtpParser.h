#pragma once

#include "Platform/UniqueFile.h"
#include "StreamCommon/RtpPacket.h"
#include "StreamCommon/StreamTypes.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

/// What the video depacketisers share: the frame buffer, the rules for lost and late packets, and the dump file.
/// The socket thread alone calls a depacketiser; the strategy may be set from any thread.
class VideoRtpParser {
public:
    std::atomic<PacketLossStrategy> packetLossStrategy = PacketLossStrategy::DropFrame;

    /// Writes every completed frame to a file, back to back. An empty path means the codec's default name.
    void EnableSaveVideoToFile(std::string path);
    void CloseSaveFile() { saveFile.reset(); }

protected:
    struct Traits {
        std::string_view name;
        std::size_t frameLimit; ///< A frame that reaches this size is dropped.
        const char* defaultPath;
        const char* emptyPathText;
        const char* resetText;
    };

    enum class Arrival : std::uint8_t { InOrder, AfterLoss, Late };

    explicit VideoRtpParser(const Traits& traits) : traits(traits) {}
    ~VideoRtpParser() = default;

    /// Whether nothing is missing between the previous packet and this one.
    bool FollowsDirectly(const RtpPacket& packet) const;
    /// Takes note of a packet and says how it relates to the previous one.
    Arrival HandlePacketLost(const RtpPacket& packet);

    bool MayShowDamage() const { return packetLossStrategy != PacketLossStrategy::WaitForKeyFrame; }
    /// Opens a picture, unless the strategy says to wait for a key frame and this is none.
    bool BeginPicture(std::uint32_t timestamp, bool isKeyFrame);
    /// The timestamp of the picture whose start we have, and every packet since.
    std::optional<std::uint32_t> OpenPicture() const { return openPicture; }
    void EndPicture() { openPicture.reset(); }

    /// False when the frame would grow too large; the caller then breaks it.
    bool AddToFrame(ByteSpan bytes);
    ByteSpan Frame() const { return frame; }
    /// Dumps the frame, which has been passed on, and makes room for the next.
    void FinishFrame();
    /// Discards a frame on which nothing that is shown can depend.
    void DiscardFrame();
    /// Discards the frame. Every picture up to the next key frame now depends on something that is missing.
    void BreakFrame();

private:
    struct Position {
        std::uint16_t sequence;
        std::uint32_t timestamp;
    };

    Traits traits;
    UniqueFile saveFile;
    std::vector<std::uint8_t> frame; ///< Keeps its memory from frame to frame.
    std::optional<Position> last;
    int olderPacketCount = 0;
    std::optional<std::uint32_t> openPicture;
    bool referencesBroken = false;
};

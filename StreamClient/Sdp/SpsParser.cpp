#include "StreamClient/Sdp/SpsParser.h"

#include "StreamClient/Sdp/Rbsp.h"
#include "StreamCommon/PictureSize.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint32_t kSpsType = 7;
constexpr std::int64_t kMacroblockSide = 16;
constexpr std::array kProfilesWithChromaFields{100U, 110U, 122U, 244U, 44U, 83U, 86U, 118U, 128U, 138U, 144U};

/// H.264, 7.3.2.1.1.1: a scale of 0 repeats the previous one to the end of the list.
void SkipScalingList(BitReader& reader, int size) {
    std::int64_t scale = 8;
    for (int i = 0; i < size && scale != 0; ++i) {
        const std::int64_t delta = ReadSignedExpGolomb(reader);
        if (delta < -128 || delta > 127)
            reader.Fail();
        scale = (scale + delta) & 0xFF;
    }
}

void SkipScalingLists(BitReader& reader, int count) {
    for (int list = 0; list < count; ++list) {
        if (reader.ReadFlag())
            SkipScalingList(reader, list < 6 ? 16 : 64);
    }
}

void ReadChromaFields(BitReader& reader, SequenceParameters& sequence) {
    const std::int64_t chromaFormat = ReadUnsignedExpGolomb(reader); // 0 is grey, then 4:2:0, 4:2:2 and 4:4:4.
    const bool is444 = chromaFormat == 3;
    if (is444)
        reader.Skip(1); // separate_colour_plane_flag
    const std::int64_t extraLumaBits = ReadUnsignedExpGolomb(reader);
    const std::int64_t extraChromaBits = ReadUnsignedExpGolomb(reader);
    sequence.fitsNv12 = chromaFormat <= 1 && extraLumaBits == 0 && extraChromaBits == 0;
    reader.Skip(1);        // qpprime_y_zero_transform_bypass_flag
    if (reader.ReadFlag()) // seq_scaling_matrix_present_flag
        SkipScalingLists(reader, is444 ? 12 : 8);
}

void SkipPictureOrderFields(BitReader& reader) {
    const std::int64_t type = ReadUnsignedExpGolomb(reader);
    if (type == 0) {
        ReadUnsignedExpGolomb(reader); // log2_max_pic_order_cnt_lsb_minus4
    } else if (type == 1) {
        reader.Skip(1);              // delta_pic_order_always_zero_flag
        ReadSignedExpGolomb(reader); // offset_for_non_ref_pic
        ReadSignedExpGolomb(reader); // offset_for_top_to_bottom_field
        for (std::int64_t left = ReadUnsignedExpGolomb(reader); left > 0 && reader.Ok(); --left)
            ReadSignedExpGolomb(reader); // offset_for_ref_frame
    }
}

/// The two crop offsets of one direction, added up.
std::int64_t ReadCrop(BitReader& reader) {
    const std::int64_t first = ReadUnsignedExpGolomb(reader);
    return first + ReadUnsignedExpGolomb(reader);
}

} // namespace

// H.264, 7.3.2.1.1, as far as the cropping. The crop units are those of 4:2:0, the only sampling that we decode.
std::optional<SequenceParameters> SpsParser::Parse(ByteSpan unit) {
    SequenceParameters sequence;
    const std::vector<std::uint8_t> bytes = RemoveEmulationPrevention(unit);
    BitReader reader(bytes);
    const std::uint32_t type = reader.ReadBits(8) & 0x1F;
    const std::uint32_t profile = reader.ReadBits(8);
    reader.Skip(16);               // constraint flags, level_idc
    ReadUnsignedExpGolomb(reader); // seq_parameter_set_id
    if (std::ranges::count(kProfilesWithChromaFields, profile) != 0)
        ReadChromaFields(reader, sequence);
    ReadUnsignedExpGolomb(reader); // log2_max_frame_num_minus4
    SkipPictureOrderFields(reader);
    sequence.referenceFrames = ReadUnsignedExpGolomb(reader);
    reader.Skip(1); // gaps_in_frame_num_value_allowed_flag

    std::int64_t width = (ReadUnsignedExpGolomb(reader) + 1) * kMacroblockSide;
    std::int64_t height = (ReadUnsignedExpGolomb(reader) + 1) * kMacroblockSide;
    const std::int64_t fields = reader.ReadFlag() ? 1 : 2; // frame_mbs_only_flag
    height *= fields;
    if (fields == 2)
        reader.Skip(1); // mb_adaptive_frame_field_flag
    reader.Skip(1);     // direct_8x8_inference_flag
    const bool tooLarge = !IsAllowedSize(width, height);
    if (reader.ReadFlag()) { // frame_cropping_flag
        width -= 2 * ReadCrop(reader);
        height -= 2 * fields * ReadCrop(reader);
    }

    if (!reader.Ok() || type != kSpsType || tooLarge || width <= 0 || height <= 0)
        return std::nullopt;
    sequence.width = static_cast<int>(width);
    sequence.height = static_cast<int>(height);
    return sequence;
}

// H.264, 7.3.2.2.
bool SpsParser::HasBrokenScalingLists(ByteSpan pps) {
    const std::vector<std::uint8_t> bytes = RemoveEmulationPrevention(pps);
    BitReader reader(bytes);
    const auto skipCodes = [&reader](int count) {
        while (count-- > 0)
            ReadUnsignedExpGolomb(reader);
    };
    reader.Skip(8); // NAL header
    skipCodes(2);   // ids
    reader.Skip(2); // entropy coding, field order
    const bool hasSliceGroups = ReadUnsignedExpGolomb(reader) != 0;
    skipCodes(2);   // reference counts
    reader.Skip(3); // weighted prediction
    skipCodes(3);   // quantisers
    reader.Skip(3); // deblocking, constrained intra, redundant pictures

    // In a set that ends here these two are the stop bit and a 0.
    const bool has8x8Transform = reader.ReadFlag();
    if (!reader.ReadFlag() || hasSliceGroups) // pic_scaling_matrix_present_flag
        return false;
    SkipScalingLists(reader, has8x8Transform ? 8 : 6);
    return !reader.Ok();
}

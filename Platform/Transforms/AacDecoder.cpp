/*
 * Decodes AAC access units and converts them to the PCM format that the caller chose. `TakeInput`
 * sends a unit to the decoder and has `Convert` append each resulting frame to `pcm`; `GiveOutput`
 * moves as much of that as fits into the caller's sample. An accepted input type creates the
 * decoder and an accepted output type supplies the rate and channel count, so both must precede
 * the first input.
 */
#include "Platform/Transforms/AacDecoder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kBitsPerSample = 16;
constexpr std::uint32_t kMinRate = 7350; // The range of ISO/IEC 14496-3, table 1.18.
constexpr std::uint32_t kMaxRate = 96000;
constexpr std::uint32_t kMaxChannels = 8;
constexpr std::size_t kMaxSamplesPerUnit = 2048;
constexpr std::size_t kConfigOffset = 12; // The AudioSpecificConfig follows the tail of a HEAACWAVEINFO.
constexpr std::int64_t kTicksPerSecond = 10'000'000;

} // namespace

// A missing attribute reads as 0 and so fails the range checks.
std::optional<AacDecoder::SoundFormat> AacDecoder::SoundFormat::From(const IMFMediaType& type) {
    const std::uint32_t rate = MFGetAttributeUINT32(&type, MF_MT_AUDIO_SAMPLES_PER_SECOND, 0);
    const std::uint32_t channels = MFGetAttributeUINT32(&type, MF_MT_AUDIO_NUM_CHANNELS, 0);
    if (rate < kMinRate || rate > kMaxRate || channels == 0 || channels > kMaxChannels)
        return std::nullopt;
    return SoundFormat{static_cast<int>(rate), static_cast<int>(channels)};
}

bool AacDecoder::AcceptInputType(const GUID& subtype, const IMFMediaType& type) {
    const auto format = SoundFormat::From(type);
    std::vector<std::uint8_t> userData;
    type.GetAllocatedBlob(MF_MT_USER_DATA, &userData);
    // At least one byte of configuration must follow the offset: 12 bytes of user data are
    // refused, while 14 leave two.
    if (subtype != MFAudioFormat_AAC || !format || userData.size() <= kConfigOffset)
        return false;

    // Opened on the side, so that a refused type leaves the current decoder and format in place.
    auto opened = std::make_unique<AvDecoder>(AV_CODEC_ID_AAC);
    if (!opened->Open(std::span(userData).subspan(kConfigOffset)))
        return false;
    decoder = std::move(opened);
    inputFormat = *format;
    return true;
}

bool AacDecoder::AcceptOutputType(const GUID& subtype, const IMFMediaType& type) {
    const auto format = SoundFormat::From(type);
    if (subtype != MFAudioFormat_PCM || !format ||
        MFGetAttributeUINT32(&type, MF_MT_AUDIO_BITS_PER_SAMPLE, 0) != kBitsPerSample)
        return false;
    outputFormat = *format;
    // The converter and the waiting samples belong to the previous output format; kept, they would
    // be read with the wrong rate or channel count.
    converter.reset();
    pcm.clear();
    return true;
}

// Offers the rate and channel count that the input type declared, even if the frames turn out to
// hold others; the converter makes up the difference.
void AacDecoder::OfferOutputType(IMFMediaType& type) const {
    type.SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
    type.SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, kBitsPerSample);
    type.SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, inputFormat.rate);
    type.SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, inputFormat.channels);
}

MFT_OUTPUT_STREAM_INFO AacDecoder::OutputStreamInfo() const {
    // No flag is set, so the caller provides the samples. Stereo needs 2048 * 2 * 2 = 8192 bytes.
    return {0, static_cast<std::uint32_t>(kMaxSamplesPerUnit * outputFormat.channels * sizeof(std::int16_t))};
}

// The time goes unused, because `GiveOutput` counts samples instead.
HRESULT AacDecoder::TakeInput(IMFMediaBuffer& buffer, std::optional<std::int64_t> /*time*/) {
    BufferLock lock;
    if (const HRESULT result = lock.Lock(&buffer); result != S_OK)
        return result;
    decoder->Send(lock.Bytes());
    // Runs until nothing is left, as `Send` demands before its next call.
    while (const AvFramePtr frame = decoder->Receive())
        Convert(*frame);
    return S_OK;
}

bool AacDecoder::PrepareConverter(AVFrame& frame) {
    const SoundFormat decoded{frame.sample_rate, frame.ch_layout.nb_channels};
    // The converter is kept until a frame differs in rate or channel count, for instance when
    // frames change from 22050 to 44100 Hz.
    if (converter && decoded == converterInput)
        return true;

    // With equal counts the channels pass in the decoder's order, unmixed.
    AVChannelLayout mixed{};
    av_channel_layout_default(&mixed, outputFormat.channels);
    AVChannelLayout* layout = decoded.channels == outputFormat.channels ? &frame.ch_layout : &mixed;
    SwrContext* made = nullptr;
    swr_alloc_set_opts2(&made, layout, AV_SAMPLE_FMT_S16, outputFormat.rate, &frame.ch_layout,
                        static_cast<AVSampleFormat>(frame.format), frame.sample_rate, kAvSilence, nullptr);
    converter.reset(made);
    converterInput = decoded;
    // A converter that fails to start is dropped, so this frame is skipped and the next one tries
    // afresh.
    if (converter && swr_init(converter.get()) < 0)
        converter.reset();
    return converter != nullptr;
}

void AacDecoder::Convert(AVFrame& frame) {
    if (!PrepareConverter(frame))
        return;
    const std::size_t channels = outputFormat.channels;
    const std::size_t before = pcm.size();
    // An upper bound for each channel, which also covers samples still held in the resampler. A
    // negative result is an error and counts as no room.
    const int room = std::max(swr_get_out_samples(converter.get(), frame.nb_samples), 0);
    pcm.resize(before + room * channels);
    auto* target = reinterpret_cast<std::uint8_t*>(pcm.data() + before);
    // One target pointer is enough, since the output is interleaved rather than one plane a
    // channel.
    const int made = swr_convert(converter.get(), &target, room, const_cast<const std::uint8_t**>(frame.extended_data),
                                 frame.nb_samples);
    // Cuts the guess down to what was made: in stereo, room for 1100 samples adds 2200 values, and
    // 1024 made leave 2048 of them.
    pcm.resize(before + std::max(made, 0) * channels);
}

HRESULT AacDecoder::GiveOutput(MFT_OUTPUT_DATA_BUFFER& output) {
    ComPtr<IMFMediaBuffer> buffer;
    BufferLock lock;
    if (const HRESULT result = LockOutput(output, buffer, lock); result != S_OK)
        return result;
    const std::size_t channels = outputFormat.channels;
    // Rounds down to whole samples across all channels: 4099 bytes of space hold 2049 values,
    // which in stereo are 1024 samples.
    const std::size_t samples = std::min(pcm.size(), lock.Space().size() / sizeof(std::int16_t)) / channels;
    if (samples == 0)
        return MF_E_BUFFERTOOSMALL;

    const auto given = std::span(pcm).first(samples * channels);
    std::memcpy(lock.Space().data(), given.data(), given.size_bytes());
    buffer->SetCurrentLength(static_cast<std::uint32_t>(given.size_bytes()));
    // The time is that of the first sample given, so it is set before the count grows. Working
    // from the total keeps rounding errors from adding up: at 48000 Hz, 1024 samples give 213333
    // and 2048 give 426666.
    output.pSample->SetSampleTime(av_rescale_rnd(samplesGiven, kTicksPerSecond, outputFormat.rate, AV_ROUND_DOWN));
    samplesGiven += static_cast<std::int64_t>(samples);
    // What did not fit waits for the next call.
    pcm.erase(pcm.begin(), pcm.begin() + std::ssize(given));
    return S_OK;
}

// May run before any input type has been accepted, when there is no decoder yet. `samplesGiven` is
// left alone, so output times run on across a flush.
void AacDecoder::Flush() {
    if (decoder)
        decoder->Flush();
    converter.reset();
    pcm.clear();
}

/*
 * Configures the AAC decoder transform and runs it on a thread of its own. Setup derives the input
 * and output media types from the stream's description and keeps the two rings. Run then takes
 * samples from the encoded ring, feeds their access units to the transform one by one, and pushes
 * what comes out as frames of PCM into the output ring. A failed decoder call ends the thread,
 * whereas a frame that cannot be copied or pushed is logged and dropped.
 */
#include "StreamClient/Audio/AacDecoderRunner.h"

#include "StreamClient/Media/SetupChecks.h"
#include "StreamCommon/MfDescription.h"

namespace {

constexpr TransformDecoder::Traits kTraits{
    .runnerName = "AacDecoderRunner",
    .clsid = CLSID_CMSAACDecMFT,
    .shortName = "AAC",
    .fullName = "AAC",
    .notifySuffix = "",
    .flushesAfterFormatChange = true,
    .catchesOutputExceptions = true,
};

constexpr std::int32_t kBitsPerSample = 16;
constexpr std::uint32_t kOutputsPerProgressLine = 150;

bool FailedToSet(HRESULT result, const GUID& key, const char* side, const Log& log = Log()) {
    return log.Failed(result, "Failed to set %s on AAC decoder %s media type", MfUtils::GetGuidName(key), side);
}

/// What the input and the output type have in common.
ComPtr<IMFMediaType> CreateSoundType(const GUID& subtype, const MediaDescriptionAudioAAC& description, const char* side,
                                     const Log& log = Log()) {
    ComPtr<IMFMediaType> type;
    const auto setGuid = [&](const GUID& key, const GUID& value) {
        return !FailedToSet(type->SetGUID(key, value), key, side, log);
    };
    const auto setNumber = [&](const GUID& key, std::uint32_t value) {
        return !FailedToSet(type->SetUINT32(key, value), key, side, log);
    };
    // The chain ends at the first step that fails, so no setter runs on a type that was not
    // created.
    const bool made = !log.Failed(MFCreateMediaType(type.Put()), "Failed to create %s media type", side) &&
                      setGuid(MF_MT_MAJOR_TYPE, MFMediaType_Audio) && setGuid(MF_MT_SUBTYPE, subtype) &&
                      setNumber(MF_MT_AUDIO_BITS_PER_SAMPLE, kBitsPerSample) &&
                      setNumber(MF_MT_AUDIO_SAMPLES_PER_SECOND, description.clockRate) &&
                      setNumber(MF_MT_AUDIO_NUM_CHANNELS, description.GetChannelCount());
    return made ? type : nullptr;
}

} // namespace

AacDecoderRunner::AacDecoderRunner() : decoder(kTraits) {}

bool AacDecoderRunner::Setup(RingBufferIMFSample* encoded, RingBuffer<DecodedAudioFrame>* output,
                             const MediaDescriptionAudioAAC& description) {
    Log().Debug("Setting up decoder...");
    // A second call gives false but leaves the rings and the decoder of the first one in place.
    if (IsInitialized()) {
        Log().Debug("Setup is already done");
        return false;
    }
    if (!IsGiven(encoded, "pEncodedRingBuffer") || !IsGiven(output, "pOutputRingBuffer"))
        return false;
    encodedRing = encoded;
    outputRing = output;

    if (!decoder.Create() || !ConfigureDecoder(description)) {
        // SetInitialized has not run yet, so after this release the guard at the top still lets a
        // later call in.
        decoder.Release();
        return false;
    }
    sampleRate = static_cast<std::int32_t>(description.clockRate);
    channels = description.GetChannelCount();
    SetInitialized();
    return true;
}

bool AacDecoderRunner::ConfigureDecoder(const MediaDescriptionAudioAAC& description, const Log& log) {
    const ComPtr<IMFMediaType> inputType = CreateInputMediaType(description);
    const ComPtr<IMFMediaType> outputType = CreateOutputMediaType(description);
    // When both types are missing, the message names the input.
    if (!inputType || !outputType) {
        log.Debug("Failed to create %s media type", inputType ? "output" : "input");
        return false;
    }
    log.Debug("\n\n\nINPUT MEDIA TYPE: %s\n\n\n", MfUtils::DescribeMediaType(inputType.get()).c_str());
    if (!decoder.SetInputType(*inputType, log))
        return false;
    log.Debug("\n\n\nOUTPUT MEDIA TYPE %s\n\n\n", MfUtils::DescribeMediaType(outputType.get()).c_str());
    if (!decoder.SetOutputType(*outputType, log) || !decoder.IsAcceptingData(log))
        return false;
    // Kept only once the decoder has accepted both types, so GetOutputMediaType gives no format
    // that was refused.
    outputMediaType = outputType;
    return true;
}

ComPtr<IMFMediaType> AacDecoderRunner::CreateInputMediaType(const MediaDescriptionAudioAAC& description) {
    // The tail of a HEAACWAVEINFO, little-endian, then the AudioSpecificConfig:
    //
    //   | payload type (raw): 2 | profile and level: 2 | structure type: 2 | reserved: 6 | config: 2 |
    std::array<std::uint8_t, 14> userData{};
    // The level is little-endian and its low byte is enough up to 255: a level of 41 makes byte 2
    // 41 and leaves byte 3 at 0. The fields before the config take 2 + 2 + 2 + 6 = 12 bytes, so
    // its two bytes go to 12 and 13. The payload type stays 0, which means raw units.
    userData[2] = static_cast<std::uint8_t>(description.profileLevelId);
    userData[12] = description.config[0];
    userData[13] = description.config[1];

    constexpr GUID kLevel = MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION;
    ComPtr<IMFMediaType> type = CreateSoundType(MFAudioFormat_AAC, description, "input");
    if (!type || FailedToSet(type->SetUINT32(kLevel, description.profileLevelId), kLevel, "input") ||
        FailedToSet(type->SetBlob(MF_MT_USER_DATA, userData), MF_MT_USER_DATA, "input"))
        return nullptr;
    return type;
}

ComPtr<IMFMediaType> AacDecoderRunner::CreateOutputMediaType(const MediaDescriptionAudioAAC& description) {
    return CreateSoundType(MFAudioFormat_PCM, description, "output");
}

void AacDecoderRunner::Run() {
    Log().Info("Thread started: AAC decoder");
    outputCount = 0;
    if (!decoder.BeginStreaming())
        return;
    while (!StopRequested()) {
        const IMFSample* units = encodedRing->AcquireReadBuffer(kInputTimeout, StopToken());
        // With nothing to decode, the loop goes round to look for a stop request again.
        if (!units)
            continue;
        if (!DecodeUnits(*units))
            return;
        // Only now may the ring reuse the slot, since DecodeUnits reads the sample in place.
        encodedRing->ReleaseReadBuffer();
    }
    // Reached only through a stop request, as a decoder failure has returned above.
    if (decoder.EndStreaming())
        Log().Info("Thread ended: AAC decoder");
}

bool AacDecoderRunner::DecodeUnits(const IMFSample& units, const Log& log) {
    std::uint32_t count = 0;
    units.GetBufferCount(&count);
    // A packet with three units arrives as one sample with three buffers, and the decoder gets
    // each in a sample of its own. Output is drained after every input, because a transform may
    // refuse new input while it still has output to give. A stop between units leaves the rest
    // undecoded and still gives true, so that Run ends in the regular way.
    for (std::uint32_t index = 0; index < count && !StopRequested(); ++index) {
        ComPtr<IMFMediaBuffer> buffer;
        ComPtr<IMFSample> unit;
        if (Failed(units.GetBufferByIndex(index, buffer.Put()), "Failed to get access unit", log) ||
            Failed(MFCreateSample(unit.Put()), "Failed to create sample", log) ||
            Failed(unit->AddBuffer(buffer.get()), "Failed to add buffer to sample", log) ||
            !decoder.ProcessInput(*unit, log) ||
            !decoder.DrainOutput([&](const IMFSample& sound) { PushSound(sound, log); }, StopToken(), log))
            return false;
    }
    return true;
}

void AacDecoderRunner::PushSound(const IMFSample& sound, const Log& log) {
    // Logs at outputs 0, 150, 300 and so on; Run sets the count back to 0.
    if (outputCount % kOutputsPerProgressLine == 0)
        log.Debug("[AAC] Decoded #%i...", outputCount);
    ++outputCount;

    auto frame = std::make_unique<DecodedAudioFrame>();
    if (!IMFSampleToDecodedAudioFrame(sound, *frame))
        log.Error("Failed to create byte array for audio frame.");
    else if (!outputRing->Push(std::move(frame)))
        log.Error("Failed to add to ring buffer");
}

bool AacDecoderRunner::IMFSampleToDecodedAudioFrame(const IMFSample& sample, DecodedAudioFrame& frame) const {
    BufferLock lock;
    if (!LockSample(sample, lock))
        return false;
    // The values follow the field order of DecodedAudioFrame. The bytes are copied, so the frame
    // does not depend on the decoder's buffer once the lock is gone.
    frame = {TimeOf(sample), {lock.Bytes().begin(), lock.Bytes().end()}, sampleRate, channels, kBitsPerSample};
    return !Failed(lock.Unlock(), "Failed to unlock sample buffer");
}

/*
 * Exercises the Media Foundation helpers: starting and stopping the platform, building samples,
 * describing media types and listing transforms and devices. Tests that need a running platform
 * hold a PlatformScope for their whole length, while the first one calls StartMF and ShutdownMF
 * itself to see how they count. Failures are checked through return values as well as through the
 * log.
 */
#include "StreamCommon/MfUtils.h"

#include "StreamCommon/MfDescription.h"
#include "StreamCommon/MfEnumeration.h"
#include "tests/support/Basics.h"
#include "tests/support/LogWatch.h"
#include "tests/support/PlatformScope.h"

#include <gmock/gmock.h>

#include <thread>

namespace {

// Serves as a probe: the result tells whether COM is missing on this thread, Media Foundation is
// not started, or both are ready.
HRESULT CreateProcessor(ComPtr<IUnknown>& object) {
    return CoCreateInstance(CLSID_VideoProcessorMFT, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.Put());
}

TEST(MfUtilsTest, ComCountsPerThreadAndMediaFoundationPerProcess) {
    const LogWatch log;
    ComPtr<IUnknown> object;
    ASSERT_TRUE(MfUtils::StartMF());
    // The new thread has no COM of its own, although the platform is already running. A ComScope
    // is enough to make creation work, without another StartMF.
    std::jthread([&] {
        EXPECT_EQ(CreateProcessor(object), CO_E_NOTINITIALIZED);
        const ComScope com;
        EXPECT_EQ(CreateProcessor(object), S_OK);
    }).join();

    // The refused second start still adds to this thread's COM count. The first ShutdownMF
    // therefore stops Media Foundation but leaves COM up, and the second one returns false yet
    // releases COM, as the two different errors show.
    EXPECT_FALSE(MfUtils::StartMF());
    EXPECT_TRUE(log.Has("MfUtils::StartMF", "Failed to initialize COM"));
    EXPECT_TRUE(MfUtils::ShutdownMF());
    EXPECT_EQ(CreateProcessor(object), MF_E_PLATFORM_NOT_INITIALIZED);
    EXPECT_FALSE(MfUtils::ShutdownMF());
    EXPECT_EQ(CreateProcessor(object), CO_E_NOTINITIALIZED);
}

TEST(MfUtilsTest, LoneBufferIsNotCopiedAndSeveralAreJoined) {
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> own;
    ComPtr<IMFMediaBuffer> contiguous;
    ASSERT_TRUE(MfUtils::GenerateIMFSample(Hex("0102"), 5, sample.Put()));
    sample->GetBufferByIndex(0, own.Put());
    sample->ConvertToContiguousBuffer(contiguous.Put());
    EXPECT_EQ(contiguous.get(), own.get());

    // The same buffer is added twice, so the sample's two bytes must come out twice in a new,
    // joined buffer.
    sample->AddBuffer(own.get());
    ASSERT_EQ(sample->ConvertToContiguousBuffer(contiguous.Put()), S_OK);
    BufferLock lock;
    lock.Lock(contiguous.get());
    EXPECT_THAT(lock.Bytes(), testing::ElementsAre(1, 2, 1, 2));
}

TEST(MfUtilsTest, DescribesEveryKindOfAttribute) {
    const auto type = MakeCom<IMFMediaType>();
    EXPECT_EQ(MfUtils::DescribeMediaType(nullptr), "");
    EXPECT_EQ(MfUtils::DescribeMediaType(type.get()), "");
    // An interface id is no known major type, so the description falls back to "Other" and prints
    // the bare GUID.
    type->SetGUID(MF_MT_MAJOR_TYPE, IID_IUnknown);
    EXPECT_EQ(MfUtils::DescribeMediaType(type.get()),
              "Other: MF_MT_MAJOR_TYPE={00000000-0000-0000-C000-000000000046}, ");

    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    MFSetAttributeSize(type.get(), MF_MT_FRAME_SIZE, 1920, 1080);
    MFSetAttributeRatio(type.get(), MF_MT_FRAME_RATE, 30000, 1001);
    MFSetAttributeRatio(type.get(), MF_MT_PIXEL_ASPECT_RATIO, 4, 3);
    // The value 1099511627776 does not fit in 32 bits, and 4000000000 below it would turn negative
    // if printed as signed.
    type->SetUINT64(MF_MT_SAMPLE_SIZE, 1ULL << 40);
    type->SetUINT32(MF_LOW_LATENCY, 4000000000);
    type->SetDouble(MF_MT_AVG_BITRATE, 0.5);
    // The limit is counted in characters, not in UTF-8 bytes. These 200 are too long, while the
    // 199 of the next string pass, although its last letter makes them 200 bytes.
    type->SetString(MF_MT_PALETTE, std::u16string(200, u'x'));
    type->SetString(MF_MT_DRM_FLAGS, std::u16string(198, u'x') + u"é");
    type->SetBlob(MF_MT_USER_DATA, Bytes(3));
    type->SetUnknown(MF_MT_WRAPPED_TYPE, MakeCom<IMFSample>().get());
    EXPECT_EQ(MfUtils::DescribeMediaType(type.get()),
              "MFMediaType_Video: MF_MT_MAJOR_TYPE=MFMediaType_Video, MF_MT_FRAME_SIZE=W:1920 H: 1080, "
              "MF_MT_FRAME_RATE=30000/1001, MF_MT_PIXEL_ASPECT_RATIO=4:3, MF_MT_SAMPLE_SIZE=1099511627776, "
              "{9C27891A-ED7A-40E1-88E8-B22727A024EE}=4000000000, MF_MT_AVG_BITRATE=0.500000, "
              "MF_MT_PALETTE=<Too Long>, MF_MT_DRM_FLAGS=" +
                  std::string(198, 'x') + "é, MF_MT_USER_DATA=<BLOB>, MF_MT_WRAPPED_TYPE=<UNK>, ");
}

TEST(MfUtilsTest, PrintsTheTypesThatATransformOffers) {
    const PlatformScope platform;
    const LogWatch log;
    ComPtr<IUnknown> object;
    ComPtr<IMFTransform> transform;
    CreateProcessor(object);
    object->QueryInterface(IID_IMFTransform, transform.Put());
    const auto type = MakeCom<IMFMediaType>();
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_I420);
    MFSetAttributeSize(type.get(), MF_MT_FRAME_SIZE, 2, 2);
    // The output types depend on the input type, so it has to be set before they are listed.
    transform->SetInputType(type.get());

    EXPECT_TRUE(MfUtils::PrintOutputAvailableTypes(transform.get()));
    EXPECT_EQ(log.Count("MF_MT_SUBTYPE=MFVideoFormat_RGB24"), 1);
    EXPECT_FALSE(MfUtils::PrintOutputAvailableTypes(nullptr));
}

TEST(MfUtilsTest, EnumerationFindsTheTwoSoftwareDecodersAndNothingElse) {
    std::list<stEncoderInfo> found;
    // The platform is not started yet, so the call fails and must leave the list empty, as the
    // size checked at the end counts both later finds.
    EXPECT_FALSE(MfUtils::GetH264DecodersInfo(false, &found));
    const PlatformScope platform;
    const LogWatch log;
    EXPECT_FALSE(MfUtils::GetAACDecodersInfo(false, nullptr));
    // Finding nothing is a success that is only logged. The three calls are joined by &&, so three
    // log lines prove that each of them ran.
    EXPECT_TRUE(MfUtils::GetH264DecodersInfo(true, &found) && MfUtils::GetH264EncodersInfo(false, &found) &&
                MfUtils::GetAACEncodersInfo(false, &found));
    EXPECT_EQ(log.Count("No encoder found"), 3);

    // Both calls append to the same list, which puts the H.264 decoder in front and the AAC
    // decoder at the back.
    EXPECT_TRUE(MfUtils::GetH264DecodersInfo(false, &found) && MfUtils::GetAACDecodersInfo(false, &found));
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found.front().clsidText, "{62CE7E72-4C71-4D20-B15D-452831A87D9D}");
    EXPECT_EQ(found.back().clsid, CLSID_CMSAACDecMFT);
    EXPECT_THAT(found.back().name, testing::HasSubstr("AAC"));
}

TEST(MfUtilsTest, ThereAreNoDevices) {
    const PlatformScope platform;
    const LogWatch log;
    ComPtr<IMFMediaSink> sink;
    testing::internal::CaptureStdout();
    EXPECT_EQ(MfUtils::GetAudioOutputDevice(0, sink.Put()), E_INVALIDARG);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "The audio output device index was invalid.\n");
    // The second call runs only because the first returns null. Type 1 is known and fails on the
    // index, while type 2 is refused as a type.
    EXPECT_FALSE(MfUtils::GetSourceDevice(1, 0) || MfUtils::GetSourceDevice(2, 0));
    EXPECT_TRUE(log.Has("MfUtils::GetSourceDevice", "index (0) is out-of-range; total devices count: 0"));
    EXPECT_TRUE(log.Has("Wrong source device type"));
}

} // namespace

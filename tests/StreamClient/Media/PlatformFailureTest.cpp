/*
 * Runs the H.264, AAC and VP8 pipelines on a fake Media Foundation platform and checks how they
 * take failing calls and awkward timing. The evidence is log lines, delivered pictures and sounds,
 * and the recorded platform calls. Failures are mostly armed with Fail or intercept before the
 * PipelineDriver is built, since its constructor may already set up the pipeline from the SDP
 * description. Locals die in reverse order, so the driver is gone before the platform and the log
 * watch.
 */
#include "StreamClient/Audio/AacCodecPipeline.h"
#include "StreamClient/Sdp/SDP.h"
#include "StreamClient/Video/H264CodecPipeline.h"
#include "StreamClient/Video/Vp8CodecPipeline.h"
#include "tests/support/Clip.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/LogWatch.h"
#include "tests/support/PipelineDriver.h"

#include <gmock/gmock.h>

#include <future>

namespace {

using testing::ElementsAre;

constexpr GUID kH264 = CLSID_CMSH264DecoderMFT;
constexpr GUID kAac = CLSID_CMSAACDecMFT;
constexpr GUID kProcessor = CLSID_VideoProcessorMFT;

// One row of the tables below: when call fails on the transform clsid, function must log line.
struct Failure {
    GUID clsid;
    const char* call;
    const char* function;
    const char* line;
    // E_FAIL is 0x80004005, the number quoted in some of the expected lines.
    HRESULT result = E_FAIL;
};

class PlatformFailureTest : public testing::Test {
protected:
    // The video processor gets the video stream too, because it works on what the H.264 decoder
    // puts out.
    const RtpStream& StreamFor(const GUID& clsid) const { return clsid == kAac ? audio : video; }

    const RtpStream video = Clip::H264("", 2, "64x48").PackedByFfmpeg();
    const RtpStream audio = [] {
        RtpStream stream = Clip::Aac("sine").PackedByFfmpeg();
        stream.packets.resize(1);
        return stream;
    }();
};

// Each row breaks one call and expects the driver's constructor to throw, so no packet is fed. A
// failing GetInputStatus is looked for under the pipeline's setup function, not the runner's.
TEST_F(PlatformFailureTest, FailedSetupStepIsLoggedAndFailsThePipeline) {
    for (const Failure& failure : std::vector<Failure>{
             {kH264, "CoCreateInstance", "H264DecoderRunner::Setup",
              "(hr = 0x80004005); Failed to create H264 decoder MFT."},
             {kH264, "SetInputType", "H264DecoderRunner::Setup",
              "Failed to set input media type on H.264 decoder MFT."},
             {kH264, "GetAttributes", "H264DecoderRunner::Setup", "Failed to set MF_LOW_LATENCY"},
             {kH264, "GetInputStatus", "H264CodecPipeline::SetupDecoderAndTransform", "Failed to setup H.264 decoder"},
             {kAac, "SetOutputType", "AacDecoderRunner::Setup", "Failed to set output media type on AAC decoder MFT."},
             {kAac, "GetInputStatus", "AacCodecPipeline::Setup", "Failed to setup decoder runner"},
             {kProcessor, "SetMirror", "VideoTransformRunner::Setup", "Failed to set mirror to vertical"},
             {kProcessor, "SetInputType", "H264CodecPipeline::SetupDecoderAndTransform",
              "Failed to setup video transformer"},
         }) {
        // A new watch for each row keeps a line logged by an earlier row from satisfying this one.
        const LogWatch log;
        FakePlatform platform;
        platform.Fail(failure.clsid, failure.call);
        EXPECT_THROW(PipelineDriver(StreamFor(failure.clsid).description), std::runtime_error);
        EXPECT_TRUE(log.Has(failure.function, failure.line)) << failure.line;
    }
}

// The failing thread logs its error in place of "Thread ended" while the others end normally,
// hence one end fewer than starts. ProcessOutput of the H.264 decoder is listed twice because its
// result picks the path: E_FAIL is reported by Run, a stream change by GetTransformOutput.
TEST_F(PlatformFailureTest, FailureWhileRunningIsLoggedAndEndsOnlyThatThread) {
    constexpr const char* kH264Run = "H264DecoderRunner::Run";
    constexpr const char* kAacRun = "AacDecoderRunner::Run";
    constexpr const char* kProcessorRun = "VideoTransformRunner::Run";
    for (const Failure& failure : std::vector<Failure>{
             {kH264, "BEGIN_STREAMING", kH264Run, "Failed to process BEGIN_STREAMING command"},
             {kH264, "ProcessInput", kH264Run, "The H264 decoder ProcessInput call failed."},
             {kH264, "ProcessOutput", kH264Run, "Error getting H264 decoder transform output, error code 80004005."},
             {kH264, "ProcessOutput", "H264DecoderRunner::GetTransformOutput", "Don't know what to do.",
              MF_E_TRANSFORM_STREAM_CHANGE},
             {kH264, "END_OF_STREAM", kH264Run, "Failed to process END_OF_STREAM command on H.264 MFT"},
             {kAac, "FLUSH", kAacRun, "Failed to process FLUSH command"},
             {kAac, "ProcessInput", kAacRun, "The AAC decoder ProcessInput call failed."},
             {kAac, "GetOutputStreamInfo", "AacDecoderRunner::GetTransformOutput", "Failed to get output stream info"},
             {kAac, "END_STREAMING", kAacRun, "Failed to process END_STREAMING command on AAC MFT"},
             {kProcessor, "START_OF_STREAM", kProcessorRun, "Failed to process START_OF_STREAM command"},
             {kProcessor, "ProcessInput", kProcessorRun, "Failed to process input"},
         }) {
        const LogWatch log;
        FakePlatform platform;
        platform.Fail(failure.clsid, failure.call, failure.result);
        {
            // The inner scope destroys the driver before the thread ends are counted; counting
            // earlier would miss threads that are still running.
            PipelineDriver driver(StreamFor(failure.clsid).description, 64, 48);
            driver.maxBacklog = 20;
            driver.Feed(StreamFor(failure.clsid).packets);
            // The END_ commands belong to the shutdown, which here comes with the driver's
            // destructor, so waiting for their lines inside the scope would be in vain. The result
            // of the wait is dropped because the check after the scope looks for the line again.
            if (!std::string_view(failure.call).starts_with("END_"))
                WaitFor([&] { return log.Has(failure.line); });
        }
        EXPECT_TRUE(log.Has(failure.function, failure.line)) << failure.line;
        EXPECT_EQ(log.Count("Thread ended"), log.Count("Thread started") - 1) << failure.line;
    }
}

// Without the key frame the other frames have nothing to be decoded from. One shared timestamp,
// with the marker on the last packet alone, turns them into a single access unit, so the stop
// arrives while the decoder runner is still busy with one sample.
TEST_F(PlatformFailureTest, StopIsHeededInsideASampleEvenIfNoPictureComesOfIt) {
    RtpStream stream = Clip::H264("-g 100", 50, "64x48").PackedByFfmpeg();
    // Copied by value because erase_if shifts the packets, the front one included.
    const std::uint32_t keyFrame = stream.packets.front().timestamp;
    std::erase_if(stream.packets, [&](const TestPacket& packet) { return packet.timestamp == keyFrame; });
    for (TestPacket& packet : stream.packets) {
        packet.timestamp = 0;
        packet.marker = &packet == &stream.packets.back();
    }

    const LogWatch log;
    // Raised where the decoder is called and read by the waiting test thread, hence atomic.
    std::atomic<int> requests = 0;
    FakePlatform platform;
    platform.interceptedClass = kH264;
    platform.intercept = [&](const std::string& call) {
        // The fifth request for output is held until the stop has been logged, so the stop falls
        // between two requests of one sample. Once released, the runner must notice it and not
        // make a sixth.
        if (call == "ProcessOutput" && ++requests == 5)
            WaitFor([&] { return log.Has("Stopping H264 Transform Runner..."); });
        return S_OK;
    };
    PipelineDriver driver(stream.description, 64, 48);
    driver.Feed(stream.packets);
    ASSERT_TRUE(WaitFor([&] { return requests == 5; }));
    driver.Video().Stop();
    EXPECT_EQ(requests, 5);
}

TEST_F(PlatformFailureTest, FailedConversionCostsOnePicture) {
    const LogWatch log;
    FakePlatform platform;
    platform.interceptedClass = kProcessor;
    // Only ProcessOutput raises the count: the first one gives E_FAIL and costs the first picture,
    // the later ones go through.
    platform.intercept = [count = 0](const std::string& call) mutable {
        return call == "ProcessOutput" && ++count == 1 ? E_FAIL : S_OK;
    };
    PipelineDriver driver(video.description, 64, 48);
    driver.Feed(video.packets);
    // Waiting for the last timestamp, not for a number of pictures, shows that it was the later
    // picture that survived.
    ASSERT_TRUE(driver.AwaitPictureAt(video.packets.back().timestamp));
    EXPECT_EQ(driver.pictures.size(), 1U);
    EXPECT_TRUE(log.Has("Skipping frame since process output failed. (hr = 0x 80004005)"));
}

TEST_F(PlatformFailureTest, AacFormatChangeIsAbsorbedAndAnOutputExceptionEndsTheThread) {
    const LogWatch log;
    FakePlatform platform;
    platform.interceptedClass = kAac;
    platform.streamChangeStatus = MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
    // The first ProcessOutput reports a stream change, the second and third go through and the
    // fourth throws. The name is tested again in the return because count stays at 1 during other
    // calls made between the first and second ProcessOutput.
    platform.intercept = [count = 0](const std::string& call) mutable {
        if (call == "ProcessOutput" && ++count == 4)
            throw std::runtime_error("from the decoder");
        return call == "ProcessOutput" && count == 1 ? MF_E_TRANSFORM_STREAM_CHANGE : S_OK;
    };
    PipelineDriver driver(audio.description);
    driver.Feed(audio.packets);
    // This line is waited for because the later checks read the log and the call list just once.
    EXPECT_TRUE(WaitFor([&] { return log.Has("error code 78."); }));
    EXPECT_TRUE(driver.AwaitSounds(1) && log.Has("Failed to process output. Exception happened."));
    EXPECT_EQ(std::ranges::count(platform.Calls(), "FLUSH"), 2);
}

// Both pictures must arrive in every row, whatever fails. The notice about using software is
// expected in exactly those rows that name a log line.
TEST_F(PlatformFailureTest, Direct3DIsUsedWhereThereIsADeviceAndItsFailuresAreHarmless) {
    for (const auto& [aware, hasDevice, failingCall, line] :
         std::vector<std::tuple<bool, bool, std::string, std::string>>{
             {true, true, "", ""},
             {false, true, "", "Decoder is not D3D aware"},
             {true, false, "", "(hr = 0x887A0004); Failed to create D3D device"},
             {true, true, "MFCreateDXGIDeviceManager", "Failed to create DXGIDeviceManager"},
             {true, true, "ResetDevice", "Failed to assign D3D device to device manager"},
             {true, true, "OpenDeviceHandle", "Failed to open device handle"},
             {true, true, "GetVideoService", "Failed to get video service."},
         }) {
        const LogWatch log;
        FakePlatform platform;
        platform.transformsAreD3DAware = aware;
        platform.hasDevice = hasDevice;
        platform.Fail(kH264, failingCall);
        PipelineDriver driver(video.description, 64, 48);
        driver.Feed(video.packets);
        EXPECT_TRUE(driver.AwaitPictures(2) && (line.empty() || log.Has(line))) << line;
        EXPECT_EQ(log.Has("Failed to setup hardware decoding, should use software"), !line.empty());
        if (line.empty()) {
            // Kept in a local because the span below points into it.
            const auto calls = platform.Calls();
            // These six calls must follow each other directly: the manager gets its device before
            // the decoder gets the manager, and the device handle is closed once the video service
            // has been fetched.
            EXPECT_THAT(std::span(std::ranges::find(calls, "ResetDevice"), 6),
                        ElementsAre("ResetDevice", "SET_D3D_MANAGER", "OpenDeviceHandle", "GetVideoService",
                                    "CloseDeviceHandle", "SetMultithreadProtected"));
        }
    }
}

// With no parameter sets in the description, the decoder can only be set up when the stream brings
// them. The setup therefore runs while packets are fed, and a resize can be made to land in its
// middle.
TEST_F(PlatformFailureTest, SizeThatIsSetInTheMiddleOfAnInBandSetupIsNotLost) {
    const RtpStream inBand = Clip::H264("-x264-params repeat-headers=1", 2, "64x48").PackedByFfmpeg().WithoutSprop();
    FakePlatform platform;
    PipelineDriver driver(inBand.description, 64, 48);
    std::future<ErrorCode> resized;
    platform.interceptedClass = kProcessor;
    platform.intercept = [&](const std::string& call) {
        if (call == "SetMirror") {
            // The resize runs on another thread and is awaited for 100 ms at most, so the test
            // does not hang if the setter has to wait until the setup is over.
            resized = std::async(std::launch::async, [&] { return driver.Video().SetVideoOutputResolution(5, 5); });
            resized.wait_for(100ms);
        }
        return S_OK;
    };
    driver.Feed({inBand.packets.front()});
    // A future can only be read once it is assigned, so this relies on SetMirror having been
    // called by the time Feed returned.
    ASSERT_EQ(resized.get(), ErrorCode::Success);
    driver.Feed({inBand.packets.begin() + 1, inBand.packets.end()});
    ASSERT_TRUE(driver.AwaitPictures(2));
    // At three bytes a pixel 5x5 gives 75 bytes, whereas the 64x48 asked for at first would give
    // 9216.
    EXPECT_EQ(driver.pictures.back().pixels.size(), 5U * 5 * 3);
}

TEST_F(PlatformFailureTest, PipelinesStartOnlyAfterTheirOneSetup) {
    const PlatformScope platform;
    const LogWatch log;
    RingBuffer<DecodedVideoFrame> pictures(1);
    RingBuffer<DecodedAudioFrame> sounds(1);
    H264CodecPipeline h264(pictures);
    Vp8CodecPipeline vp8(pictures);
    AacCodecPipeline aac(sounds);
    EXPECT_THAT((std::array{h264.Start(), vp8.Start(), aac.Start()}),
                ElementsAre(ErrorCode::WrongState, ErrorCode::WrongState, ErrorCode::SetupFailed));
    // The first round must succeed and the second fail, as a pipeline takes only one Setup. A
    // folder that cannot be used for saving VP8 video does not fail the setup, it is merely
    // logged.
    for (const ErrorCode expected : {ErrorCode::Success, ErrorCode::SetupFailed})
        EXPECT_THAT((std::array{h264.Setup({}, false, ""), vp8.Setup({}, true, "/no/such/folder"),
                                aac.Setup(SDP::Parse(audio.description).aac)}),
                    testing::Each(expected));
    EXPECT_TRUE(log.Has("Vp8RtpParser::EnableSaveVideoToFile", "Failed to open file. Path /no/such/folder"));

    // An SPS that comes after the stop starts nothing.
    EXPECT_TRUE(h264.IsStarted());
    // The pipeline counts as started although its only Start call was refused before the setup, so
    // there is something to stop.
    h264.Stop();
    EXPECT_FALSE(h264.IsStarted());
    RtpPacketPtr packet = RtpPacketPool::Get();
    *packet = TestPacket{1, 1, Hex("6742001E DA0B1390")}.Parsed();
    h264.HandleRtpPacket(std::move(packet));
    EXPECT_FALSE(log.Has("MFVideoFormat_H264"));
}

} // namespace

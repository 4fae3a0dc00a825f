/*
 * Runs the H.264 decoder, the AAC decoder and the video processor through their Media Foundation
 * interfaces, and compares what comes out with reference pictures and sound from the same clips or
 * with known colours. TransformTest holds the common path: Create sets the types, Input hands over
 * a sample, and Drain collects outputs with their times until the transform gives another result
 * than S_OK. Process does both and expects the transform to ask for more. Create clears what was
 * collected, so a test can open a transform several times.
 */
#include "StreamCommon/MfUtils.h"
#include "tests/support/Clip.h"
#include "tests/support/PlatformScope.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <numeric>

namespace {

using testing::ElementsAre;

ComPtr<IMFMediaType> Type(const GUID& major, const GUID& subtype,
                          const std::vector<std::pair<GUID, std::uint32_t>>& numbers = {}) {
    auto type = MakeCom<IMFMediaType>();
    type->SetGUID(MF_MT_MAJOR_TYPE, major);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    for (const auto& [key, value] : numbers)
        type->SetUINT32(key, value);
    return type;
}

ComPtr<IMFMediaType> VideoType(const GUID& subtype, int width, int height,
                               const std::vector<std::pair<GUID, std::uint32_t>>& numbers = {}) {
    auto type = Type(MFMediaType_Video, subtype, numbers);
    // Width and height share one 64-bit attribute, so they can't be passed among the 32-bit
    // numbers.
    MFSetAttributeSize(type.get(), MF_MT_FRAME_SIZE, width, height);
    return type;
}

class TransformTest : public testing::Test {
protected:
    // The input type goes first, because the output is checked against it. A failed ASSERT leaves
    // just this method, not the test that called it.
    void Create(const GUID& clsid, const ComPtr<IMFMediaType>& input, const ComPtr<IMFMediaType>& output) {
        ComPtr<IUnknown> object;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.Put()), S_OK);
        ASSERT_EQ(object->QueryInterface(IID_IMFTransform, transform.Put()), S_OK);
        ASSERT_EQ(transform->SetInputType(input.get()), S_OK);
        ASSERT_EQ(transform->SetOutputType(output.get()), S_OK);
        outputs.clear();
        times.clear();
    }

    // Gives the result back unchecked, so that tests can also expect a refusal.
    HRESULT Input(const Bytes& bytes, std::int64_t time = 0) {
        ComPtr<IMFSample> sample;
        MfUtils::GenerateIMFSample(bytes, time, sample.Put());
        return transform->ProcessInput(sample.get());
    }

    /// Collects outputs, and gives the result that ends them.
    HRESULT Drain() {
        while (true) {
            MFT_OUTPUT_STREAM_INFO info;
            MFT_OUTPUT_DATA_BUFFER output;
            transform->GetOutputStreamInfo(&info);
            // A transform that doesn't bring its own samples needs one from the caller, with room
            // for a whole output.
            if (!(info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES))
                MfUtils::CreateSingleBufferIMFSample(info.cbSize, output.pSample.Put());
            std::uint32_t status = 0;
            if (const HRESULT result = transform->ProcessOutput(&output, &status); result != S_OK)
                return result;
            // S_OK can come without a sample; that is no end, so the transform is asked again.
            if (output.dwStatus == MFT_OUTPUT_DATA_BUFFER_NO_SAMPLE)
                continue;
            ComPtr<IMFMediaBuffer> buffer;
            BufferLock lock;
            output.pSample->ConvertToContiguousBuffer(buffer.Put());
            lock.Lock(buffer.get());
            outputs.emplace_back(lock.Bytes().begin(), lock.Bytes().end());
            // The -1 holds the place until the sample's time is written over it, so times grows
            // together with outputs.
            output.pSample->GetSampleTime(&times.emplace_back(-1));
        }
    }

    void Process(const Bytes& bytes, std::int64_t time = 0) {
        ASSERT_EQ(Input(bytes, time), S_OK);
        ASSERT_EQ(Drain(), MF_E_TRANSFORM_NEED_MORE_INPUT);
    }

    /// Random bytes are swallowed, and not a word is printed about them.
    void ProcessGarbage(const Bytes& prefix) {
        // The fixed seed gives the same bytes in every run, so a failure can be repeated.
        std::mt19937 random(1);
        testing::internal::CaptureStderr();
        for (int i = 0; i < 500; ++i)
            Process(prefix + RandomBytes(random() % 200, random));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Whatever came out of the garbage is dropped, so a test can compare the outputs that
        // follow from the first one on. The times are kept.
        outputs.clear();
    }

    // Declared first and so destroyed last, after the transform has been released.
    PlatformScope platform;
    ComPtr<IMFTransform> transform;
    std::vector<Bytes> outputs;
    std::vector<std::int64_t> times;
};

class H264DecoderTest : public TransformTest {
protected:
    void Open(int width = 320, int height = 240) {
        Create(CLSID_CMSH264DecoderMFT, VideoType(MFVideoFormat_H264, width, height),
               VideoType(MFVideoFormat_NV12, width, height));
    }

    // MP4 stores units with their lengths in front; the filter puts start codes there instead,
    // which Units relies on.
    static std::vector<Bytes> AnnexB(const Clip& clip) { return clip.Frames("-bsf:v h264_mp4toannexb"); }

    // Cuts a frame before each start code. The frame has to begin with one; an empty frame gives
    // no units.
    static std::vector<Bytes> Units(const Bytes& frame) {
        const Bytes startCode = Hex("000001");
        std::vector<Bytes> units;
        for (auto start = frame.begin(); start != frame.end();) {
            // The search skips three bytes so as not to find the unit's own start code again. The
            // extra zero of a later four-byte start code stays at the end of the unit before it.
            const auto end = std::search(start + 3, frame.end(), startCode.begin(), startCode.end());
            units.emplace_back(start, end);
            start = end;
        }
        return units;
    }
};

TEST_F(H264DecoderTest, EachProfileComesOutBitExactAndWithoutDelay) {
    for (const std::string options : {"-profile:v baseline", "-profile:v main", "-profile:v high -flags +ildct"}) {
        SCOPED_TRACE(options);
        // Neither 322 nor 244 is a multiple of 16, so the coded picture is larger and has to be
        // cropped.
        const Clip clip = Clip::H264(options, 12, "322x244");
        Open(322, 244);
        std::int64_t count = 0;
        for (const Bytes& frame : AnnexB(clip)) {
            // Times start at 1, so one that was left at zero would show.
            Process(frame, ++count);
            // One picture must be out after each frame, before the next goes in.
            ASSERT_EQ(std::ssize(outputs), count);
            EXPECT_EQ(times.back(), count);
        }
        EXPECT_TRUE(outputs == clip.Pictures(322, 244, "nv12"));
    }
}

TEST_F(H264DecoderTest, ReorderedPicturesKeepTheirOwnTimes) {
    const Clip clip = Clip::H264("-bf 2 -b_strategy 0 -b-pyramid none", 10);
    Open();
    std::int64_t count = 0;
    for (const Bytes& frame : AnnexB(clip))
        Process(frame, count++);
    // Frames go in as they are decoded: picture 0, then 3, 1, 2, then 6, 4, 5, then 9, 7, 8, with
    // times 0 to 9. In display order that gives 0, 2, 3, 1, 5, 6, 4, 8, 9. Picture 9, with time 7,
    // is still held back, as nothing tells the decoder that the stream has ended.
    EXPECT_THAT(times, ElementsAre(0, 2, 3, 1, 5, 6, 4, 8, 9));
    EXPECT_TRUE(std::equal(outputs.begin(), outputs.end(), clip.Pictures(320, 240, "nv12").begin()));
}

TEST_F(H264DecoderTest, PicturesMayBeCutIntoSamplesInAnyWay) {
    const Clip clip = Clip::H264("-slices 4", 12);
    const auto expected = clip.Pictures(320, 240, "nv12");
    Open();
    Bytes all;
    for (const Bytes& frame : AnnexB(clip)) {
        all = all + frame;
        // Each unit is a sample of its own here, so a picture of four slices is spread over
        // several samples. The last picture must come out too, without a next one to mark its end.
        for (const Bytes& unit : Units(frame))
            Process(unit);
    }
    EXPECT_TRUE(outputs == expected);

    Open();
    // Now the whole stream is one sample, and all twelve pictures must come out of it.
    Process(all);
    EXPECT_TRUE(outputs == expected);
}

TEST_F(H264DecoderTest, PicturesOfOneSampleAreDecodedAsTheyAreAskedFor) {
    constexpr std::size_t kPictureSize = 320 * 240 * 3 / 2;
    // The filter repeats a single picture, and all hundred frames then go in as one sample.
    const auto frames = AnnexB(Clip::H264("-vf loop=-1:1", 100));
    Open();
    const std::size_t before = ProcessUsage::Now().heapBytes;
    ASSERT_EQ(Input(std::accumulate(frames.begin(), frames.end(), Bytes(), operator+)), S_OK);
    for (int i = 0; i < 50; ++i) {
        // No sample is supplied, so the decoder brings its own, which is released at the end of
        // each round.
        MFT_OUTPUT_DATA_BUFFER output;
        std::uint32_t status = 0;
        ASSERT_EQ(transform->ProcessOutput(&output, &status), S_OK);
        // Decoding everything at once would hold a hundred pictures of 115200 bytes; 25 of them
        // are the limit here.
        ASSERT_LT(ProcessUsage::Now().heapBytes, before + 25 * kPictureSize);
    }
    // Half of the pictures are still waiting in the first sample, so another one is refused.
    EXPECT_EQ(Input(frames.front()), MF_E_NOTACCEPTING);

    // Flushing drops the waiting pictures. The loop above stored nothing in outputs, so exactly
    // one picture is counted afterwards.
    transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, nullptr);
    Process(frames.front());
    EXPECT_EQ(outputs.size(), 1U);
}

TEST_F(H264DecoderTest, UnfinishedPictureNeverComesOutAndBlocksNothing) {
    const auto frames = AnnexB(Clip::H264("-slices 4 -bf 1 -b_strategy 0", 8));
    Open();
    // Frame 3 is cut down to its first unit and must not come out. Frames 5 and 6 follow it and
    // still have to; what becomes of 1, 4 and 7 is left open.
    for (std::int64_t i = 0; i < std::ssize(frames); ++i)
        Process(i == 3 ? Units(frames[i]).front() : frames[i], i);
    EXPECT_THAT(times, testing::Not(testing::Contains(3)));
    EXPECT_THAT(times, testing::IsSupersetOf({0, 2, 5, 6}));
}

TEST_F(H264DecoderTest, NewFormatIsAnnouncedAndItsPictureKept) {
    // Each case differs from what Open has set in one respect: the size, the colour matrix or the
    // range.
    for (const auto& [options, size, key, value] :
         {std::tuple("", "160x120", MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT601),
          std::tuple("-colorspace bt709", "320x240", MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT709),
          std::tuple("-color_range pc", "320x240", MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_0_255)}) {
        SCOPED_TRACE(options);
        Open();
        ASSERT_EQ(Input(AnnexB(Clip::H264(options, 1, size)).front()), S_OK);
        EXPECT_EQ(Drain(), MF_E_TRANSFORM_STREAM_CHANGE);
        // Asked again, the decoder must repeat the announcement until a new output type is set.
        EXPECT_EQ(Drain(), MF_E_TRANSFORM_STREAM_CHANGE);

        ComPtr<IMFMediaType> offered;
        ASSERT_EQ(transform->GetOutputAvailableType(0, offered.Put()), S_OK);
        EXPECT_EQ(MFGetAttributeUINT32(offered.get(), key, 0), value);
        ASSERT_EQ(transform->SetOutputType(offered.get()), S_OK);
        // The picture that brought the change was kept, and comes out without any further input.
        EXPECT_EQ(Drain(), MF_E_TRANSFORM_NEED_MORE_INPUT);
        EXPECT_EQ(outputs.size(), 1U);
    }
}

TEST_F(H264DecoderTest, GarbageIsSwallowedInSilence) {
    const Clip clip = Clip::H264("", 5);
    const auto frames = AnnexB(clip);
    Open();
    // A good frame goes first, so the decoder already knows the stream when the garbage arrives.
    Process(frames.front());
    // Each prefix is a start code and one header byte, so the random bytes are taken for the
    // contents of a unit.
    for (const char* header : {"00000165", "00000141", "00000106"})
        ProcessGarbage(Hex(header));
    // The clip starts over from its first frame, and nothing of the garbage may show in the
    // pictures.
    for (const Bytes& frame : frames)
        Process(frame);
    EXPECT_TRUE(outputs == clip.Pictures(320, 240, "nv12"));
}

class AacDecoderTest : public TransformTest {
protected:
    // The input is 48000 Hz stereo whatever the arguments say; they set just the output.
    void Open(std::uint32_t rate, std::uint32_t channels) {
        const auto input = Type(MFMediaType_Audio, MFAudioFormat_AAC,
                                {{MF_MT_AUDIO_SAMPLES_PER_SECOND, 48000}, {MF_MT_AUDIO_NUM_CHANNELS, 2}});
        // Twelve bytes of AAC format fields, left at zero, come before the decoder configuration.
        input->SetBlob(MF_MT_USER_DATA, Bytes(12) + Hex("1190"));
        Create(CLSID_CMSAACDecMFT, input,
               Type(MFMediaType_Audio, MFAudioFormat_PCM,
                    {{MF_MT_AUDIO_BITS_PER_SAMPLE, 16},
                     {MF_MT_AUDIO_SAMPLES_PER_SECOND, rate},
                     {MF_MT_AUDIO_NUM_CHANNELS, channels}}));
    }

    // Feeds the whole clip and joins all the blocks in outputs, so these must be empty beforehand.
    std::vector<std::int16_t> Decode() {
        for (const Bytes& unit : clip.Frames())
            Process(unit);
        std::vector<std::int16_t> pcm;
        for (const Bytes& block : outputs)
            AppendPcm(pcm, block);
        return pcm;
    }

    // Left and right differ in pitch and loudness, so swapped or mixed channels would show.
    const Clip clip = Clip::Aac("aevalsrc=sin(2000*t)/2|sin(3000*t)/3:s=48000");
};

TEST_F(AacDecoderTest, MatchesFfmpegAndCountsTimeFromZero) {
    Open(48000, 2);
    EXPECT_LE(MaxDifference(Decode(), clip.Pcm()), 1);
    // All units go in with time 0, so the decoder has to count for itself, in units of 100 ns. A
    // block of 1024 samples at 48000 Hz lasts 213333.3; the third time is 640000 and not 639999,
    // so the fraction must not be lost from block to block.
    EXPECT_THAT(std::span(times).first(4), ElementsAre(0, 213333, 426666, 640000));
}

TEST_F(AacDecoderTest, OutputHasTheRateAndChannelsThatWereSet) {
    Open(24000, 1);
    const auto pcm = Decode();
    auto expected = clip.Pcm("-ar 24000 -ac 1");
    ASSERT_NEAR(static_cast<double>(pcm.size()), static_cast<double>(expected.size()), 32); // The resampler's tail.
    // The lengths may differ by up to 32 samples, so the reference is cut or filled to match
    // before comparing.
    expected.resize(pcm.size());
    EXPECT_LE(MaxDifference(pcm, expected), 2);
}

TEST_F(AacDecoderTest, GarbageIsSwallowedInSilence) {
    Open(48000, 2);
    ProcessGarbage({});
    // The garbage must neither add samples nor cost any. Just their number is compared.
    EXPECT_EQ(Decode().size(), clip.Pcm().size());
}

class VideoProcessorTest : public TransformTest {
protected:
    using Yuv = std::array<std::uint8_t, 3>;

    /// The upper half, rounded up to whole chroma rows, in one colour, and the rest in another.
    static Bytes TwoBands(int width, int height, const Yuv& top, const Yuv& bottom, bool nv12) {
        // The result is even, so no chroma row is shared by both colours: 48 rows give 24, and 9
        // rows give 6.
        const int topRows = (height + 3) / 4 * 2;
        Bytes luma;
        Bytes u;
        Bytes v;
        for (int row = 0; row < height; ++row) {
            const Yuv& colour = row < topRows ? top : bottom;
            luma.insert(luma.end(), width, colour[0]);
            // One chroma pair serves two columns and two rows, and odd sides round up: 7 columns
            // give 4 pairs.
            for (int column = 0; column < width && row % 2 == 0; column += 2) {
                // For NV12 both values go into u in turn and v stays empty; for I420 each has its
                // plane. Joining the three is right for both.
                u.push_back(colour[1]);
                (nv12 ? u : v).push_back(colour[2]);
            }
        }
        return luma + u + v;
    }

    void Mirror() {
        ComPtr<IMFVideoProcessorControl> control;
        ASSERT_EQ(transform->QueryInterface(IID_IMFVideoProcessorControl, control.Put()), S_OK);
        // Stays set for this transform; Create makes a new one without it.
        control->SetMirror(MIRROR_VERTICAL);
    }

    // Compares the first and the last pixel of the latest picture. Rows are packed without
    // padding, so these are the first and last three bytes.
    void ExpectCorners(const Bytes& first, const Bytes& last, int tolerance = 3) {
        const Bytes& picture = outputs.back();
        EXPECT_LE(MaxDifference(Bytes(picture.begin(), picture.begin() + 3), first), tolerance);
        EXPECT_LE(MaxDifference(Bytes(picture.end() - 3, picture.end()), last), tolerance);
    }

    // The bytes are in the order of RGB24, blue first. The Yuv values below are the same two
    // colours in BT.601 with limited range.
    const Bytes orange{32, 128, 224};
    const Bytes azure{224, 96, 16};
    const Yuv orange601{142, 72, 177};
    const Yuv azure601{90, 196, 84};
};

TEST_F(VideoProcessorTest, KnownColoursComeOutRightInBothMatricesAndRanges) {
    struct Case {
        std::uint32_t matrix, range;
        Yuv orange, azure;
    };
    // Zero for matrix and range means that neither is known, which must come out as BT.601 with
    // limited range.
    for (const Case& test : {Case{0, 0, orange601, azure601},
                             Case{MFVideoTransferMatrix_BT601, MFNominalRange_0_255, {146, 64, 184}, {87, 205, 78}},
                             Case{MFVideoTransferMatrix_BT709, MFNominalRange_16_235, {137, 76, 174}, {92, 192, 88}},
                             Case{MFVideoTransferMatrix_BT709, MFNominalRange_0_255, {141, 69, 180}, {88, 201, 82}}}) {
        SCOPED_TRACE(testing::Message() << "matrix " << test.matrix << ", range " << test.range);
        Create(CLSID_VideoProcessorMFT,
               VideoType(MFVideoFormat_NV12, 64, 48,
                         {{MF_MT_YUV_MATRIX, test.matrix}, {MF_MT_VIDEO_NOMINAL_RANGE, test.range}}),
               VideoType(MFVideoFormat_RGB24, 64, 48));
        Process(TwoBands(64, 48, test.orange, test.azure, true));
        ExpectCorners(azure, orange); // The bottom row comes first,
        Mirror();
        Process(TwoBands(64, 48, test.orange, test.azure, true), 77);
        ExpectCorners(orange, azure); // until the mirror is set.
        EXPECT_EQ(times.back(), 77);
    }
}

TEST_F(VideoProcessorTest, AnySizeBecomesAnySize) {
    // Odd sides, shrinking and stretching, and the longest side allowed, 8192. The last case does
    // both at once: 7 columns become 1 while 9 rows become 8192.
    for (const auto& [width, height, outWidth, outHeight] : {std::array{641, 481, 641, 481},
                                                             {641, 481, 101, 33},
                                                             {33, 17, 8192, 64},
                                                             {1920, 1080, 2, 4},
                                                             {7, 9, 1, 8192}}) {
        for (const bool nv12 : {true, false}) {
            SCOPED_TRACE(testing::Message() << width << " to " << outWidth << (nv12 ? " NV12" : " I420"));
            Create(CLSID_VideoProcessorMFT, VideoType(nv12 ? MFVideoFormat_NV12 : MFVideoFormat_I420, width, height),
                   VideoType(MFVideoFormat_RGB24, outWidth, outHeight));
            // With the mirror the top row comes first, so orange is expected at the start.
            Mirror();
            Process(TwoBands(width, height, orange601, azure601, nv12));
            ASSERT_EQ(std::ssize(outputs.at(0)), outWidth * outHeight * 3);
            ExpectCorners(orange, azure, 5); // The box filter rounds each of Y, U and V down.
        }
    }
}

TEST_F(VideoProcessorTest, ScalingIsFiltered) {
    Create(CLSID_VideoProcessorMFT, VideoType(MFVideoFormat_I420, 96, 96), VideoType(MFVideoFormat_RGB24, 12, 12));
    // Everything starts at 128, and the loop overwrites just the luma, so the chroma stays neutral
    // and the picture grey.
    Bytes stripes(96 * 96 * 3 / 2, 128);
    // The width is even, so this alternates dark and bright columns. Each output pixel covers
    // eight of them, four of each, and their mean, 125.5, is mid-grey. Picking single columns
    // would give black or white.
    for (int i = 0; i < 96 * 96; ++i)
        stripes[i] = i % 2 == 0 ? 16 : 235;
    Process(stripes);
    EXPECT_LE(MaxDifference(outputs.at(0), Bytes(12 * 12 * 3, 128)), 3);
}

TEST_F(VideoProcessorTest, RefusesBadSizesAndShortBuffersAndKeepsItsTypes) {
    const auto input = VideoType(MFVideoFormat_I420, 5, 5);
    Create(CLSID_VideoProcessorMFT, input, VideoType(MFVideoFormat_RGB24, 1, 1));
    // Changes the type object after it was set. The transform must go on with 5 by 5, as the
    // buffer sizes below show.
    MFSetAttributeSize(input.get(), MF_MT_FRAME_SIZE, 500, 500);
    // Zero, one beyond 8192 and negative sides are refused, and the output size of 1 by 1 must
    // stay in force.
    for (const auto& [width, height] : {std::pair(0, 1), {1, 0}, {8193, 1}, {1, 8193}, {-1, -1}})
        EXPECT_EQ(transform->SetOutputType(VideoType(MFVideoFormat_RGB24, width, height).get()), MF_E_INVALIDMEDIATYPE);

    // A 5 by 5 picture needs 25 bytes of luma and 3 by 3 for each chroma plane, 43 in all. This is
    // one byte short.
    EXPECT_EQ(Input(Bytes(25 + 9 + 8)), MF_E_BUFFERTOOSMALL);
    Process(Bytes(25 + 9 + 9));
    // One pixel of three bytes, so the refused types and the short buffer have changed nothing.
    EXPECT_EQ(outputs.at(0).size(), 3U);
}

} // namespace

// Video frames against the PNG frames they were made from, over a table of
// codecs: RGB-lossless ones give every word exactly and are not lossy; YUV
// ones are lossy and come back with the colour matrix and range their
// stream states (BT.601, limited range when it states none); a cut file
// gives the frames before the cut and then says why; a file without video
// says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "decode/video_decoder.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::TempDir;

// Renders the reference PNG frames once for the whole suite and keeps their pixels in memory as
// frames_. The video tests then encode those PNGs through Make, read the result back through
// DecodeAll and compare each decoded frame with the reference of the same index. The directory and
// the frames are static, so the tests share them. Without ffmpeg the suite set-up returns before
// creating either, and SetUp skips the test before its body can dereference the null dir_.
constexpr unsigned kFrames = 24;

class VideoDecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (testsupport::FfmpegPath().empty()) return;
        dir_ = new TempDir;
        const auto run = testsupport::RunScenegen({"--out", dir_->path(), "--frames", std::to_string(kFrames),
                                                   "--width", "64", "--height", "48", "--seed", "9"});
        ASSERT_EQ(run.status, 0) << run.err;
        for (unsigned i = 0; i < kFrames; ++i) {
            // Numbering starts at 0 (frame0000.png) and must fit the %04d pattern in Make, so that
            // frames_[i] is the source of video frame i.
            char name[32];
            std::snprintf(name, sizeof name, "frame%04u.png", i);
            frames_.push_back(testsupport::ReadImage(dir_->file(name)));
        }
    }
    static void TearDownTestSuite() {
        // Deleting null does nothing, so this also holds when the set-up returned early.
        delete dir_;
        dir_ = nullptr;
        frames_.clear();
    }
    void SetUp() override {
        if (testsupport::FfmpegPath().empty()) GTEST_SKIP() << "Debian's ffmpeg command is not installed";
    }

    // EXPECT rather than ASSERT, which cannot be used in a function returning a value: after a
    // failed encode the path is still returned, and the caller goes on to decode it.
    static std::string Make(const std::string& name, const std::vector<std::string>& options) {
        std::string err;
        const std::string out = dir_->file(name);
        EXPECT_TRUE(testsupport::MakeVideo(dir_->file("frame%04d.png"), out, options, &err)) << name << ": " << err;
        return out;
    }

    // frames and lossy grow together, so one index means the same frame in both. opened also stays
    // false when the file itself cannot be opened, and damage is then left at its defaults.
    struct Decoded {
        bool opened = false;
        StreamDamage damage;
        std::vector<std::vector<uint32_t>> frames;
        std::vector<bool> lossy;
    };
    static Decoded DecodeAll(const std::string& path) {
        Decoded result;
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return result;
        {
            // The inner scope destroys the decoder before fclose, while the FILE it was given is
            // still open.
            VideoDecoder decoder;
            result.opened = decoder.Open(file, result.damage);
            while (result.opened && decoder.Advance(result.damage)) {
                std::vector<uint32_t> words(static_cast<size_t>(decoder.width()) * decoder.height());
                EXPECT_EQ(decoder.width(), 64u);
                // A frame whose copy fails is dropped, so frames holds just those copied
                // successfully; the reason stays in damage.
                if (!decoder.CopyTo(words.data(), result.damage)) break;
                result.frames.push_back(std::move(words));
                result.lossy.push_back(decoder.lossy());
            }
        }
        std::fclose(file);
        return result;
    }
    // The largest difference of one channel between frame i and its PNG.
    static unsigned LargestError(const std::vector<uint32_t>& words, unsigned i) {
        unsigned largest = 0;
        for (size_t p = 0; p < words.size(); ++p)
            for (int shift : {0, 8, 16}) {
                // Compares the low three bytes and leaves out the top one: 0x102030 against
                // 0x102433 differs by 3, 4 and 0, giving 4.
                const int a = (words[p] >> shift) & 255, b = (frames_[i].words[p] >> shift) & 255;
                largest = std::max(largest, static_cast<unsigned>(std::abs(a - b)));
            }
        return largest;
    }

    static TempDir* dir_;
    static std::vector<testsupport::Picture> frames_;
};
TempDir* VideoDecoderTest::dir_ = nullptr;
std::vector<testsupport::Picture> VideoDecoderTest::frames_;

TEST_F(VideoDecoderTest, LosslessRgbCodecsGiveEveryWordExactly) {
    struct Codec {
        const char* file;
        std::vector<std::string> options;
    };
    const std::vector<Codec> codecs = {
        {"ffv1.mkv", {"-c:v", "ffv1", "-pix_fmt", "bgr0"}},
        {"utvideo.avi", {"-c:v", "utvideo", "-pix_fmt", "gbrp"}},
        {"qtrle.mov", {"-c:v", "qtrle", "-pix_fmt", "rgb24"}},
        {"png.mov", {"-c:v", "png", "-pix_fmt", "rgb24"}},
        {"zmbv.avi", {"-c:v", "zmbv", "-pix_fmt", "bgr0"}},
        {"x264rgb.mkv", {"-c:v", "libx264rgb", "-qp", "0", "-pix_fmt", "bgr0"}},
    };
    for (const Codec& codec : codecs) {
        SCOPED_TRACE(codec.file);
        const Decoded decoded = DecodeAll(Make(codec.file, codec.options));
        ASSERT_TRUE(decoded.opened) << decoded.damage.reason;
        EXPECT_EQ(decoded.damage.reason, "");
        // Must stop the test on a mismatch, since the loop below indexes all kFrames entries.
        ASSERT_EQ(decoded.frames.size(), kFrames);
        for (unsigned i = 0; i < kFrames; ++i) {
            EXPECT_FALSE(decoded.lossy[i]);
            // Whole words are compared, top byte included, so a failure reported as off by up to 0
            // points to that byte.
            EXPECT_TRUE(decoded.frames[i] == frames_[i].words) << "frame " << i << ": off by up to "
                                                               << LargestError(decoded.frames[i], i);
        }
    }
}

TEST_F(VideoDecoderTest, YuvStreamsAreLossyAndReadWithTheirOwnMatrixAndRange) {
    // Lossless in YUV 4:4:4, so that only the conversions differ from the
    // PNG frames: decoded with any other matrix or range than the one the
    // frames were converted with, saturated colours come back far off.
    struct Stream {
        const char* file;
        std::vector<std::string> options;
    };
    // The first stream is given no colour options, so the decoder's defaults must match the
    // conversion. The two bt709 streams differ in range alone, which shows whether the stated
    // range is used.
    const std::vector<Stream> streams = {
        {"untagged.mkv", {"-vf", "scale=out_color_matrix=bt601:out_range=tv,format=yuv444p", "-c:v", "libx264",
                          "-qp", "0"}},
        {"bt709-full.mkv", {"-vf", "scale=out_color_matrix=bt709:out_range=pc,format=yuv444p", "-colorspace",
                            "bt709", "-color_range", "pc", "-c:v", "libx264", "-qp", "0"}},
        {"bt709-limited.mkv", {"-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv444p", "-colorspace",
                               "bt709", "-color_range", "tv", "-c:v", "libx264", "-qp", "0"}},
    };
    for (const Stream& stream : streams) {
        SCOPED_TRACE(stream.file);
        const Decoded decoded = DecodeAll(Make(stream.file, stream.options));
        ASSERT_TRUE(decoded.opened) << decoded.damage.reason;
        ASSERT_EQ(decoded.frames.size(), kFrames);
        for (unsigned i = 0; i < kFrames; ++i) {
            EXPECT_TRUE(decoded.lossy[i]);
            // Allows for rounding on the way to YUV and back: limited range has 219 luma steps for
            // 255 levels, about 1.16 levels a step.
            EXPECT_LE(LargestError(decoded.frames[i], i), 4u) << "frame " << i;
        }
    }
}

TEST_F(VideoDecoderTest, ACutFileGivesTheFramesBeforeTheCutAndThenSaysWhy) {
    struct Cut {
        const char* file;
        std::vector<std::string> options;
    };
    // Matroska ends quietly where a file was cut (only its stated duration
    // tells), AVI's index points past the end.
    for (const Cut& cut : {Cut{"cut.mkv", {"-c:v", "ffv1", "-pix_fmt", "bgr0"}},
                           Cut{"cut.avi", {"-c:v", "utvideo", "-pix_fmt", "gbrp"}}}) {
        SCOPED_TRACE(cut.file);
        const std::string path = Make(cut.file, cut.options);
        const std::string bytes = testsupport::ReadFile(path);
        // Keeps the first six tenths, 600 bytes of 1000, under the same path.
        testsupport::WriteFile(path, bytes.substr(0, bytes.size() * 6 / 10));
        const Decoded decoded = DecodeAll(path);
        ASSERT_TRUE(decoded.opened) << decoded.damage.reason;
        EXPECT_NE(decoded.damage.reason, "");
        ASSERT_GT(decoded.frames.size(), 4u);
        // Proves that the cut cost frames, and keeps frames_[i] below within range.
        ASSERT_LT(decoded.frames.size(), kFrames);
        for (size_t i = 0; i < decoded.frames.size(); ++i)
            EXPECT_TRUE(decoded.frames[i] == frames_[i].words) << "frame " << i;
    }
}

TEST_F(VideoDecoderTest, AFileWithoutVideoSaysSo) {
    const std::string path = dir_->file("audio.mkv");
    // Runs ffmpeg directly because Make takes the PNG frames as input; here the one input is a
    // generated tone.
    const auto run = testsupport::Run(testsupport::FfmpegPath(), {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                                  "sine=duration=0.5", "-c:a", "pcm_s16le", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const Decoded decoded = DecodeAll(path);
    EXPECT_FALSE(decoded.opened);
    // opened is false for an unreadable file too, so this flag is what tells the two apart.
    EXPECT_TRUE(decoded.damage.noVideo);
}

}  // namespace

// A video decoded by several decoders side by side, a group of frames from
// one key frame to the next each, against the same video decoded by one
// decoder on the caller: the same frames in the same order, the same lossy
// marks, and the same end (clean, cut or damaged, after the same frames),
// however many decoders there are and however little may be held ahead.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "input/video_source.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::TempDir;

constexpr unsigned kFrames = 30;
constexpr size_t kFrameBytes = 64 * 48 * 4;

struct Decoded {
    std::vector<std::vector<uint32_t>> frames;
    std::vector<bool> lossy;
    SourceProblem problem;
    unsigned decoders = 0;
};

Decoded DecodeAll(const std::string& path, unsigned decoders, size_t aheadBytes) {
    Decoded result;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return result;
    VideoSource source(file, decoders, aheadBytes);
    Frame frame;
    while (source.Next(frame)) {
        result.frames.emplace_back(frame.pixels.data(), frame.pixels.data() + frame.pixels.size());
        result.lossy.push_back(frame.lossy);
    }
    result.problem = source.problem();
    result.decoders = source.decodersUsed();
    return result;
}

// `got` holds what `alone` (one decoder) holds, frame by frame.
void ExpectSame(const Decoded& alone, const Decoded& got) {
    EXPECT_EQ(got.problem.outcome, alone.problem.outcome);
    EXPECT_EQ(got.problem.failure.damage, alone.problem.failure.damage);
    EXPECT_EQ(got.problem.atStart, alone.problem.atStart);
    ASSERT_EQ(got.frames.size(), alone.frames.size());
    for (size_t i = 0; i < alone.frames.size(); ++i) {
        EXPECT_TRUE(got.frames[i] == alone.frames[i]) << "frame " << i;
        EXPECT_EQ(got.lossy[i], alone.lossy[i]) << "frame " << i;
    }
}

class VideoSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (testsupport::FfmpegPath().empty()) return;
        dir_ = new TempDir;
        const auto run = testsupport::RunScenegen({"--out", dir_->path(), "--frames", std::to_string(kFrames),
                                                   "--width", "64", "--height", "48", "--seed", "12", "--path",
                                                   "mixed"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (testsupport::FfmpegPath().empty()) GTEST_SKIP() << "Debian's ffmpeg command is not installed";
    }
    static std::string Make(const std::string& name, const std::vector<std::string>& options) {
        std::string err;
        const std::string out = dir_->file(name);
        EXPECT_TRUE(testsupport::MakeVideo(dir_->file("frame%04d.png"), out, options, &err)) << name << ": " << err;
        return out;
    }
    // Every shape of decoding against one decoder alone. `grouped`: the
    // stream's key frames start groups, so more than one decoder works.
    static void ExpectEveryShapeTheSame(const std::string& path, bool grouped) {
        const Decoded alone = DecodeAll(path, 1, VideoSource::DefaultAheadBytes);
        EXPECT_EQ(alone.decoders, 0u);
        struct Shape {
            unsigned decoders;
            size_t aheadBytes;
        };
        // Room for one frame only (every group read as it is decoded), for a
        // few, and the default.
        for (const Shape shape : {Shape{2, VideoSource::DefaultAheadBytes}, Shape{4, 1}, Shape{4, 5 * kFrameBytes},
                                  Shape{8, VideoSource::DefaultAheadBytes}}) {
            SCOPED_TRACE(std::to_string(shape.decoders) + " decoders, " + std::to_string(shape.aheadBytes) +
                         " bytes ahead");
            const Decoded got = DecodeAll(path, shape.decoders, shape.aheadBytes);
            EXPECT_EQ(got.decoders, grouped ? shape.decoders : 0u);
            ExpectSame(alone, got);
        }
    }

    static TempDir* dir_;
};
TempDir* VideoSourceTest::dir_ = nullptr;

TEST_F(VideoSourceTest, GroupsDecodedSideBySideGiveTheFramesOfOneDecoder) {
    struct Stream {
        const char* file;
        std::vector<std::string> options;
        bool grouped;
    };
    const std::vector<Stream> streams = {
        // ffmpeg's defaults: level 1, a key frame every 12 frames.
        {"ffv1.mkv", {"-c:v", "ffv1", "-pix_fmt", "bgr0"}, true},
        {"ffv1-g1.mkv", {"-c:v", "ffv1", "-g", "1", "-pix_fmt", "bgr0"}, true},
        // Groups of different lengths (7, then the rest), in AVI.
        {"ffv1-g7.avi", {"-c:v", "ffv1", "-g", "7", "-pix_fmt", "bgr0"}, true},
        // One key frame for the whole file: one group, read as decoded.
        {"ffv1-g1000.mkv", {"-c:v", "ffv1", "-g", "1000", "-pix_fmt", "bgr0"}, true},
        {"ffv1-yuv.mkv", {"-c:v", "ffv1", "-pix_fmt", "yuv420p"}, true},
        // As archives are told to write it: level 3, every frame a key
        // frame, checked slices. A damaged slice is filled from the frame
        // before, so one decoder decodes it (its slices side by side).
        {"ffv1-l3.mkv", {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "4", "-slicecrc", "1", "-pix_fmt",
                         "bgr0"},
         false},
        // Every frame coded alone, but one decoder holds one back for its
        // second thread: decoded by one decoder whatever is asked, as are
        // frames that refer to the ones before them across key frames.
        {"utvideo.avi", {"-c:v", "utvideo", "-pix_fmt", "gbrp"}, false},
        {"png.mov", {"-c:v", "png", "-pix_fmt", "rgb24"}, false},
        {"zmbv.avi", {"-c:v", "zmbv", "-pix_fmt", "bgr0"}, false},
        {"x264.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "5"}, false},
    };
    for (const Stream& stream : streams) {
        SCOPED_TRACE(stream.file);
        ExpectEveryShapeTheSame(Make(stream.file, stream.options), stream.grouped);
    }
}

TEST_F(VideoSourceTest, DamageEndsTheFramesWhereOneDecoderEndsThem) {
    struct Damage {
        const char* file;
        std::vector<std::string> options;
        double at;      // where in the file, as a share of its size
        size_t bytes;   // overwritten there (0: the file is cut there)
        bool reported;  // the decoder sees the damage
        bool grouped;
    };
    const std::vector<Damage> damages = {
        // Matroska ends quietly where it was cut; only the duration tells.
        {"cut.mkv", {"-c:v", "ffv1", "-g", "5", "-pix_fmt", "bgr0"}, 0.6, 0, true, true},
        // AVI's index is lost with its end: the container then marks every
        // packet a key frame, the reading fails at the cut.
        {"cut.avi", {"-c:v", "ffv1", "-g", "5", "-pix_fmt", "bgr0"}, 0.6, 0, true, true},
        {"cut-utvideo.avi", {"-c:v", "utvideo", "-pix_fmt", "gbrp"}, 0.6, 0, true, false},
        // Level 1 checks nothing: the damaged frame and the ones after it
        // in its group decode into other colours, the same for both.
        {"corrupt.mkv", {"-c:v", "ffv1", "-g", "5", "-pix_fmt", "bgr0"}, 0.55, 64, false, true},
        // A slice whose checksum fails.
        {"corrupt-l3.mkv", {"-c:v", "ffv1", "-level", "3", "-slicecrc", "1", "-g", "1", "-pix_fmt", "bgr0"}, 0.55,
         64, false, false},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.file);
        const std::string path = Make(damage.file, damage.options);
        std::string bytes = testsupport::ReadFile(path);
        const size_t at = static_cast<size_t>(bytes.size() * damage.at);
        if (damage.bytes == 0) {
            bytes.resize(at);
        } else {
            for (size_t i = 0; i < damage.bytes; ++i) bytes[at + i] = static_cast<char>(bytes[at + i] ^ 0x5A);
        }
        testsupport::WriteFile(path, bytes);
        const Decoded alone = DecodeAll(path, 1, VideoSource::DefaultAheadBytes);
        if (damage.reported) {
            // Damage part-way: some frames, then the reason.
            EXPECT_EQ(alone.problem.outcome, SourceOutcome::Damaged);
            EXPECT_NE(alone.problem.failure.damage, "");
            EXPECT_FALSE(alone.problem.atStart);
            EXPECT_GT(alone.frames.size(), 5u);
            EXPECT_LT(alone.frames.size(), kFrames);
        }
        ExpectEveryShapeTheSame(path, damage.grouped);
    }
}

TEST_F(VideoSourceTest, AFileWhoseHeadersCannotBeReadGivesNoFrame) {
    const std::string path = Make("headless.mkv", {"-c:v", "ffv1", "-pix_fmt", "bgr0"});
    testsupport::WriteFile(path, testsupport::ReadFile(path).substr(0, 40));
    for (unsigned decoders : {1u, 4u}) {
        const Decoded got = DecodeAll(path, decoders, VideoSource::DefaultAheadBytes);
        EXPECT_EQ(got.frames.size(), 0u);
        EXPECT_EQ(got.problem.outcome, SourceOutcome::Damaged);
        EXPECT_TRUE(got.problem.atStart);
        EXPECT_EQ(got.problem.failure.damage.rfind("video file (", 0), 0u) << got.problem.failure.damage;
    }
}

}  // namespace

// Decoding ahead: whatever the number of workers and the bound, frames come
// back in list order with their own pixels and sizes, missing and undecodable
// files come back as such at their places, no file is read before the bound
// allows it, a held reader decodes no still image before it is begun, JPEG
// files decoded side by side each come back as decoded alone (damaged ones
// with their own reason), and a reader dropped half-way (or held) stops
// cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gd.h>

#include "input/frame_reader.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::TempDir;

std::vector<uint32_t> Words(unsigned seed, unsigned count) {
    std::vector<uint32_t> words(count);
    for (unsigned i = 0; i < count; ++i) words[i] = (seed * 0x9E3779B1u + i * 0x01030507u) & 0x00FFFFFFu;
    return words;
}

void WriteGif(const std::string& path, uint32_t colour, unsigned width, unsigned height) {
    gdImagePtr im = gdImageCreate(static_cast<int>(width), static_cast<int>(height));
    gdImageColorAllocate(im, (colour >> 16) & 255, (colour >> 8) & 255, colour & 255);
    int size = 0;
    void* data = gdImageGifPtr(im, &size);
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), size);
    gdFree(data);
    gdImageDestroy(im);
}

// A noisy picture saved as JPEG; `cut` bytes are dropped from its end.
void WriteJpeg(const std::string& path, unsigned seed, unsigned width, unsigned height, size_t cut = 0) {
    gdImagePtr im = gdImageCreateTrueColor(static_cast<int>(width), static_cast<int>(height));
    const auto words = Words(seed, width * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) gdImageSetPixel(im, x, y, static_cast<int>(words[y * width + x]));
    int size = 0;
    void* data = gdImageJpegPtr(im, &size, 90);
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), size - static_cast<int>(cut));
    gdFree(data);
    gdImageDestroy(im);
}

struct Expected {
    SourceOutcome outcome;
    unsigned width = 0, height = 0;
    std::vector<uint32_t> words;
    size_t file = 0;
    uint64_t frameInFile = 0;
    bool severalFrames = false;
};

// An animated GIF of a 2x1 screen whose three images are red-green,
// green-blue and blue-red; the last one cut short when `cut`.
void WriteAnimation(const std::string& path, bool cut, size_t file, std::vector<Expected>& expected) {
    const std::vector<uint32_t> colours = {0xFF0000u, 0x00FF00u, 0x0000FFu};
    std::vector<testsupport::GifImage> images;
    for (uint8_t k = 0; k < 3; ++k) {
        testsupport::GifImage image;
        image.width = 2;
        image.height = 1;
        image.indices = {k, static_cast<uint8_t>((k + 1) % 3)};
        images.push_back(image);
        if (k < 2 || !cut)
            expected.push_back({SourceOutcome::Decoded, 2, 1, {colours[k], colours[(k + 1) % 3]}, file, k, true});
    }
    const std::string bytes = testsupport::GifBytes(2, 1, colours, images);
    testsupport::WriteFile(path, cut ? bytes.substr(0, bytes.size() - 4) : bytes);
    if (cut) expected.push_back({SourceOutcome::Damaged, 0, 0, {}, file, 2, true});
}

// A list of 30 files: PNGs of changing sizes, GIFs of one image and
// animated ones (one cut short), missing files and junk; what each of
// their frames should read as, in order.
std::vector<std::string> MakeFiles(const TempDir& dir, std::vector<Expected>& expected) {
    std::vector<std::string> files;
    for (unsigned i = 0; i < 30; ++i) {
        const std::string name = dir.file("f" + std::to_string(i));
        files.push_back(name);
        if (i % 7 == 3) {
            expected.push_back({SourceOutcome::OpenFailed, 0, 0, {}, i});
        } else if (i % 7 == 5) {
            std::ofstream(name) << "not an image";
            expected.push_back({SourceOutcome::Unrecognized, 0, 0, {}, i});
        } else if (i % 7 == 6 && i % 2 == 1) {
            WriteAnimation(name, i == 27, i, expected);
        } else if (i % 7 == 6) {
            WriteGif(name, 0x336699u, 5, 4);
            expected.push_back({SourceOutcome::Decoded, 5, 4, std::vector<uint32_t>(20, 0x336699u), i});
        } else {
            const unsigned w = 3 + i % 5, h = 2 + i % 3;
            auto words = Words(i, w * h);
            testsupport::WritePng(name, words, w, h);
            expected.push_back({SourceOutcome::Decoded, w, h, words, i});
        }
    }
    return files;
}

TEST(FrameReader, FramesComeBackInOrderWithTheirOwnPixels) {
    TempDir dir;
    std::vector<Expected> expected;
    const std::vector<std::string> files = MakeFiles(dir, expected);
    struct Shape {
        unsigned workers, ahead;
    };
    // No workers: the caller decodes every frame itself.
    for (Shape shape : {Shape{0, 1}, Shape{1, 1}, Shape{3, 2}, Shape{4, 8}, Shape{2, 64}}) {
        FrameReader reader(files, shape.workers, shape.ahead);
        unsigned number = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("workers " + std::to_string(shape.workers) + ", ahead " + std::to_string(shape.ahead) +
                         ", item " + std::to_string(i));
            FrameReader::Item* item = reader.Next();
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->file, expected[i].file);
            EXPECT_EQ(item->frameInFile, expected[i].frameInFile);
            EXPECT_EQ(item->severalFrames, expected[i].severalFrames);
            ASSERT_EQ(item->outcome(), expected[i].outcome);
            if (item->outcome() == SourceOutcome::OpenFailed) {
                EXPECT_EQ(item->problem.openError, ENOENT);
            }
            if (item->outcome() != SourceOutcome::Decoded) continue;
            // Frames are numbered across files; failures take no number.
            EXPECT_EQ(item->number, number++);
            const Frame& frame = item->frame;
            ASSERT_EQ(frame.size.width, expected[i].width);
            ASSERT_EQ(frame.size.height, expected[i].height);
            ASSERT_EQ(frame.pixels.size(), expected[i].words.size());
            EXPECT_TRUE(std::equal(expected[i].words.begin(), expected[i].words.end(), frame.pixels.data()));
        }
        EXPECT_EQ(reader.Next(), nullptr);
    }
}

TEST(FrameReader, JpegFilesDecodedSideBySideMatchASingleDecode) {
    // JPEG frames are not decoded one at a time: every worker runs the JPEG
    // reader at once, each with its own picture and its own messages.
    TempDir dir;
    std::vector<std::string> files;
    for (unsigned i = 0; i < 24; ++i) {
        files.push_back(dir.file("f" + std::to_string(i) + ".jpg"));
        // Every fifth file lacks its second half; sizes differ so that a
        // picture landing in the wrong slot shows.
        const unsigned w = 40 + i, h = 30 + i % 4;
        WriteJpeg(files.back(), i, w, h, i % 5 == 2 ? 700 : 0);
    }
    struct Alone {
        bool decoded;
        std::string damage;
        unsigned width = 0, height = 0;
        std::vector<uint32_t> words;
    };
    std::vector<Alone> alone;
    for (const std::string& name : files) {
        FILE* file = std::fopen(name.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        DecodeFailure failure;
        bool lossy = false;
        GdImage image = DecodeImage(file, &failure, &lossy);
        std::fclose(file);
        Alone a{bool(image), failure.damage, 0, 0, {}};
        if (image) {
            EXPECT_TRUE(lossy);
            FrameBuffer fb;
            const FrameSize size = LoadFrame(*image, fb, false);
            a.width = size.width;
            a.height = size.height;
            a.words.assign(fb.data(), fb.data() + fb.size());
        }
        alone.push_back(std::move(a));
    }
    for (size_t i = 0; i < files.size(); ++i) ASSERT_EQ(alone[i].decoded, i % 5 != 2) << "file " << i;
    for (int round = 0; round < 4; ++round) {
        FrameReader reader(files, 4, 8);
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", file " + std::to_string(i));
            FrameReader::Item* item = reader.Next();
            ASSERT_NE(item, nullptr);
            if (!alone[i].decoded) {
                ASSERT_EQ(item->outcome(), SourceOutcome::Damaged);
                const std::string& damage = item->problem.failure.damage;
                EXPECT_EQ(damage, alone[i].damage);
                EXPECT_NE(damage.find("JPEG file ("), std::string::npos) << damage;
                continue;
            }
            ASSERT_EQ(item->outcome(), SourceOutcome::Decoded);
            const Frame& frame = item->frame;
            EXPECT_TRUE(frame.lossy);
            ASSERT_EQ(frame.size.width, alone[i].width);
            ASSERT_EQ(frame.size.height, alone[i].height);
            ASSERT_EQ(frame.pixels.size(), alone[i].words.size());
            EXPECT_TRUE(std::equal(alone[i].words.begin(), alone[i].words.end(), frame.pixels.data()));
        }
    }
}

TEST(FrameReader, ReadsNoFurtherAheadThanItsBound) {
    TempDir dir;
    std::vector<std::string> files;
    for (unsigned i = 0; i < 4; ++i) {
        files.push_back(dir.file("f" + std::to_string(i) + ".png"));
        testsupport::WritePng(files.back(), Words(i, 4), 2, 2);
    }
    FrameReader reader(files, 3, 2);
    reader.Next();  // file 0 held: only file 1 may be read meanwhile
    // Replace file 2 while the workers have every chance to read it too early.
    const auto replacement = Words(99, 9);
    testsupport::WritePng(files[2] + ".new", replacement, 3, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(std::rename((files[2] + ".new").c_str(), files[2].c_str()), 0);
    reader.Next();
    FrameReader::Item* third = reader.Next();
    ASSERT_EQ(third->outcome(), SourceOutcome::Decoded);
    EXPECT_EQ(third->frame.size.width, 3u);
    EXPECT_TRUE(std::equal(replacement.begin(), replacement.end(), third->frame.pixels.data()));
}

TEST(FrameReader, AHeldReaderDecodesNoStillImageBeforeItBegins) {
    // Held, the reader may open a picture but decodes it only once begun
    // (by Begin or the first Next). The file is damaged in place meanwhile,
    // past the bytes its opening may have buffered: a picture decoded too
    // early would come back whole.
    for (const bool begin : {true, false}) {
        SCOPED_TRACE(begin ? "Begin" : "Next alone");
        TempDir dir;
        const std::vector<std::string> files = {dir.file("a.png")};
        std::vector<uint32_t> noise(128 * 128);
        uint32_t state = 1;
        for (uint32_t& word : noise) word = (state = state * 1664525u + 1013904223u) >> 8;
        testsupport::WritePng(files[0], noise, 128, 128);
        const std::string bytes = testsupport::ReadFile(files[0]);
        ASSERT_GT(bytes.size(), 16384u);
        FrameReader reader(files, 2, 2, 0, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ofstream(files[0], std::ios::binary | std::ios::in | std::ios::out)
            .seekp(8192)
            .write(std::string(bytes.size() - 8192, 'x').data(), static_cast<std::streamsize>(bytes.size() - 8192));
        if (begin) reader.Begin();
        FrameReader::Item* item = reader.Next();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->outcome(), SourceOutcome::Damaged);
        EXPECT_EQ(reader.Next(), nullptr);
    }
}

TEST(FrameReader, StopsWhenDroppedHalfWayOrUnused) {
    TempDir dir;
    std::vector<Expected> expected;
    const std::vector<std::string> files = MakeFiles(dir, expected);
    // Dropped in the middle of an animation: a worker left waiting would
    // hang the destructors (and the test).
    {
        FrameReader reader(files, 3, 4);
        for (size_t i = 0; i < 15; ++i) EXPECT_EQ(reader.Next()->outcome(), expected[i].outcome) << "item " << i;
    }
    { FrameReader unused(files, 2, 2); }
    { FrameReader held(files, 2, 2, 0, true); }
    const std::vector<std::string> none;
    {
        FrameReader empty(none, 2, 2);
        EXPECT_EQ(empty.Next(), nullptr);
    }
}

}  // namespace

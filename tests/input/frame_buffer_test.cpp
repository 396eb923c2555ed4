/*
 * Checks the growable word buffer by itself, then the way from an image file's bytes through
 * DecodeImage and LoadFrame into that buffer. The test pictures are mostly built with gd, encoded
 * in memory and written to a temporary directory. Decode reads them back where the pixels matter,
 * DecodeDamage where the failure text does. Expected pixels are gd words, row by row, with alpha
 * in the top byte from 0 (opaque) to 127 (fully transparent).
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "input/frame_buffer.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::TempDir;

// Capacity follows the largest size asked for, without spare room: 100 stays 100 through sizes 40
// and 90, and becomes 150 only when 150 is asked for.
TEST(FrameBuffer, GrowsToExactlyTheNewSizeAndShrinksInPlace) {
    FrameBuffer fb;
    fb.Resize(100);
    EXPECT_EQ(fb.size(), 100u);
    EXPECT_EQ(fb.capacity(), 100u);
    fb[99] = 7;
    // Kept to compare addresses: as long as the size stays within capacity, the words must not
    // move.
    const uint32_t* storage = fb.data();
    fb.Resize(40);
    EXPECT_EQ(fb.size(), 40u);
    EXPECT_EQ(fb.capacity(), 100u);
    EXPECT_EQ(fb.data(), storage);
    fb.Resize(90);  // within capacity: new words are zero
    EXPECT_EQ(fb.data(), storage);
    EXPECT_EQ(fb[89], 0u);
    fb[0] = 5;
    // Beyond capacity the contents must be carried over: word 0 keeps its 5, while word 149, which
    // did not exist before, reads zero.
    fb.Resize(150);
    EXPECT_EQ(fb.capacity(), 150u);
    EXPECT_EQ(fb[0], 5u);
    EXPECT_EQ(fb[149], 0u);
}

// Null means either that the file could not be opened, in which case lossy is left untouched, or
// that DecodeImage gave no image. The stream is closed before the image is used, so the image must
// not depend on it.
GdImage Decode(const std::string& path, bool* lossy = nullptr) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    GdImage image = DecodeImage(f, nullptr, lossy);
    std::fclose(f);
    return image;
}

// The encoder returns a buffer that gd allocated, hence gdFree. The stream is a temporary that
// closes at the end of its statement, so the file is complete when this returns.
void SaveWith(gdImagePtr im, const std::string& path, void* (*encode)(gdImagePtr, int*)) {
    int size = 0;
    void* data = encode(im, &size);
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), size);
    gdFree(data);
}

// gdImageJpegPtr takes a quality as well; fixing it at 95 gives the signature SaveWith expects.
void* EncodeJpeg(gdImagePtr im, int* size) { return gdImageJpegPtr(im, size, 95); }

TEST(FrameLoading, ReadsEveryFormatWhateverTheFileIsCalled) {
    TempDir dir;
    // A truecolour PNG with a fully transparent and a half-transparent pixel,
    // saved under a name that claims JPEG.
    const std::vector<uint32_t> words = {0x00FF0000u, 0x7F123456u, 0x40000080u, 0x00000000u,
                                         0x0000FF00u, 0x00FFFFFFu};
    testsupport::WritePng(dir.file("png.jpg"), words, 3, 2);
    // A palette GIF whose second entry is the transparent colour.
    gdImagePtr pal = gdImageCreate(2, 2);
    const int red = gdImageColorAllocate(pal, 255, 0, 0);
    const int green = gdImageColorAllocate(pal, 0, 255, 0);
    gdImageColorTransparent(pal, green);
    gdImageSetPixel(pal, 0, 0, red);
    gdImageSetPixel(pal, 1, 0, green);
    gdImageSetPixel(pal, 0, 1, green);
    gdImageSetPixel(pal, 1, 1, red);
    SaveWith(pal, dir.file("pal.png"), gdImageGifPtr);
    gdImageDestroy(pal);
    // A JPEG: every word opaque.
    gdImagePtr tc = gdImageCreateTrueColor(4, 4);
    gdImageFilledRectangle(tc, 0, 0, 3, 3, 0x00808080);
    SaveWith(tc, dir.file("photo"), EncodeJpeg);
    gdImageDestroy(tc);

    FrameBuffer fb;
    // Starts with the wrong answer, so the check below passes only if DecodeImage sets the flag
    // itself.
    bool lossy = true;
    GdImage png = Decode(dir.file("png.jpg"), &lossy);
    ASSERT_TRUE(png);
    EXPECT_FALSE(lossy) << "the name says JPEG, the content is PNG";
    FrameSize size = LoadFrame(*png, fb);
    EXPECT_EQ(size.width, 3u);
    EXPECT_EQ(size.height, 2u);
    EXPECT_EQ(std::vector<uint32_t>(fb.data(), fb.data() + fb.size()), words);

    lossy = true;
    GdImage gif = Decode(dir.file("pal.png"), &lossy);
    ASSERT_TRUE(gif);
    EXPECT_FALSE(lossy);
    // The buffer still holds the six words of the PNG; a size of 4 shows that LoadFrame fits it to
    // each picture.
    LoadFrame(*gif, fb);
    EXPECT_EQ(fb.size(), 4u);
    EXPECT_EQ(fb[0], 0x00FF0000u);
    EXPECT_EQ(fb[1], 0x7F00FF00u);  // transparent index: its colour with alpha 127
    EXPECT_EQ(fb[2], 0x7F00FF00u);
    EXPECT_EQ(fb[3], 0x00FF0000u);

    GdImage jpeg = Decode(dir.file("photo"), &lossy);
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(lossy);
    LoadFrame(*jpeg, fb);
    ASSERT_EQ(fb.size(), 16u);
    // Only alpha is compared, because JPEG coding may shift the colours slightly.
    for (size_t i = 0; i < fb.size(); ++i) EXPECT_EQ(fb[i] >> 24, 0u);
}

TEST(FrameLoading, RejectsFilesNoReaderAccepts) {
    TempDir dir;
    std::ofstream(dir.file("text.png")) << "not an image at all";
    std::ofstream(dir.file("empty.gif"));
    bool lossy = true;
    EXPECT_FALSE(Decode(dir.file("text.png"), &lossy));
    // The flag is cleared even when nothing could be decoded.
    EXPECT_FALSE(lossy);
    EXPECT_FALSE(Decode(dir.file("empty.gif")));
}

// An empty result has two meanings, which decoded tells apart: the file was read, or it was not
// recognised as an image at all. Damage in a known format gives a text and no image.
std::string DecodeDamage(const std::string& path, bool* decoded) {
    FILE* f = std::fopen(path.c_str(), "rb");
    DecodeFailure failure;
    GdImage image = DecodeImage(f, &failure);
    std::fclose(f);
    *decoded = image != nullptr;
    // Running out of memory is reported separately, so it cannot pass for damage in any of these
    // tests.
    EXPECT_FALSE(failure.outOfMemory) << path;
    return failure.damage;
}

// Has the same type as EncodeJpeg, so that both fit in one braced list to loop over.
void* EncodePng(gdImagePtr im, int* size) { return gdImagePngPtr(im, size); }

// A 64x48 picture with no long runs, so every part of the compressed data
// matters, as PNG, GIF and JPEG bytes.
std::vector<std::string> BusyPictureFiles() {
    gdImagePtr im = gdImageCreateTrueColor(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            gdImageSetPixel(im, x, y, gdTrueColor((x * 37 + y * 11) & 255, (x * y) & 255, ((x ^ y) * 3) & 255));
    std::vector<std::string> files;
    for (auto encode : {EncodePng, EncodeJpeg}) {
        int size = 0;
        void* data = encode(im, &size);
        files.emplace_back(static_cast<const char*>(data), static_cast<size_t>(size));
        gdFree(data);
    }
    // Converts the picture in place, so it has to come after the PNG and JPEG are made; otherwise
    // they too would be coded from the reduced colours.
    gdImageTrueColorToPalette(im, 0, 256);
    int size = 0;
    void* data = gdImageGifPtr(im, &size);
    // The list holds PNG and JPEG here; inserting at position 1 puts the GIF between them, the
    // order the format names in the test below rely on.
    files.insert(files.begin() + 1, std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
    gdFree(data);
    gdImageDestroy(im);
    return files;  // PNG, GIF, JPEG
}

TEST(FrameLoading, RefusesTruncatedAndCorruptFilesOfEveryFormat) {
    TempDir dir;
    const std::vector<std::string> files = BusyPictureFiles();
    const char* const formats[] = {"PNG", "GIF", "JPEG"};
    bool decoded = false;
    for (size_t f = 0; f < files.size(); ++f) {
        const std::string& whole = files[f];
        std::string corrupt = whole;
        // Overwrites eight bytes from the middle and keeps the length. The cast keeps the low
        // byte: at i = 1000 (0x3E8) it is 0xE8 ^ 0xA5 = 0x4D.
        for (size_t i = whole.size() / 2; i < whole.size() / 2 + 8; ++i) corrupt[i] = static_cast<char>(0xA5 ^ i);
        struct Case {
            const char* what;
            std::string bytes;
        };
        // For a file of 800 bytes these are its first 400, its first 700, and all 800 with bytes
        // 400 to 407 replaced.
        const Case cases[] = {
            {"half", whole.substr(0, whole.size() / 2)},
            {"last eighth missing", whole.substr(0, whole.size() - whole.size() / 8)},
            {"overwritten", corrupt},
        };
        // The undamaged file must decode first, or refusing its damaged copies would prove
        // nothing.
        std::ofstream(dir.file("whole"), std::ios::binary) << whole;
        EXPECT_EQ(DecodeDamage(dir.file("whole"), &decoded), "") << formats[f];
        EXPECT_TRUE(decoded) << formats[f];
        for (const Case& c : cases) {
            std::ofstream(dir.file("damaged"), std::ios::binary) << c.bytes;
            const std::string damage = DecodeDamage(dir.file("damaged"), &decoded);
            EXPECT_FALSE(decoded) << formats[f] << " " << c.what;
            // rfind from position 0 matches only at the start, so the message must begin with the
            // format's name.
            EXPECT_EQ(damage.rfind(std::string(formats[f]) + " file (", 0), 0u) << formats[f] << " " << c.what << ": " << damage;
        }
    }
    // Found by fuzzing: 141 bytes announcing a 2048x63998 image with almost
    // no data. The reader returned the mostly blank picture, and turning it
    // into a frame took 18 seconds under the sanitizers.
    const unsigned char sparse[] = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x08, 0xFF, 0x21, 0x38, 0x61, 0x08, 0x00, 0x06, 0x00, 0x91, 0x00,
        0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x21, 0xF9, 0x04, 0x01,
        0x00, 0x00, 0x03, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x08, 0xFE, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x03,
        0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x3A, 0x00, 0x06,
        0x00, 0x00, 0x02, 0x61, 0x08, 0xFF, 0x21, 0x39, 0x61, 0x08, 0x00, 0x06, 0x00, 0x91, 0x00, 0x00, 0x00,
        0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00,
        0x03, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x08, 0xF9, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x2C, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2E, 0x2E, 0x34, 0x86, 0x97, 0x0C, 0xA8, 0x5A, 0x83, 0x27, 0x46,
        0xE7, 0x0A, 0x83, 0x00, 0x3B};
    // Written with an explicit length because the data contains zero bytes.
    std::ofstream(dir.file("sparse"), std::ios::binary).write(reinterpret_cast<const char*>(sparse), sizeof sparse);
    EXPECT_EQ(DecodeDamage(dir.file("sparse"), &decoded).rfind("GIF file (", 0), 0u);
    EXPECT_FALSE(decoded);

    // Files that are no image of ours are not damaged ones.
    decoded = true;
    std::ofstream(dir.file("empty"));
    EXPECT_EQ(DecodeDamage(dir.file("empty"), &decoded), "");
    EXPECT_FALSE(decoded);
}

TEST(FrameLoading, LargeSmoothJpegsPassTheSizeCheck) {
    // The check refuses headers announcing more pixels than the data can
    // code; the most compressible pictures, one colour in grey or in colour,
    // stay well within it.
    TempDir dir;
    for (bool grey : {true, false}) {
        // Twelve million pixels of one colour, encoded at a low and a high quality from the same
        // image.
        gdImagePtr im = gdImageCreateTrueColor(4000, 3000);
        gdImageFilledRectangle(im, 0, 0, 3999, 2999, grey ? 0x808080 : 0x3060C0);
        for (int quality : {10, 100}) {
            int size = 0;
            void* data = gdImageJpegPtr(im, &size, quality);
            std::ofstream(dir.file("smooth.jpg"), std::ios::binary).write(static_cast<const char*>(data), size);
            gdFree(data);
            bool decoded = false;
            EXPECT_EQ(DecodeDamage(dir.file("smooth.jpg"), &decoded), "") << grey << " " << quality;
            EXPECT_TRUE(decoded) << grey << " " << quality;
        }
        gdImageDestroy(im);
    }
}

// A single row cannot be divided among several threads. Each word differs from the others, from 0
// up to 0x313131 for the last, so a pixel left out or misplaced shows in the comparison.
TEST(FrameLoading, FewerRowsThanThreadsStillFillsEveryRow) {
    TempDir dir;
    std::vector<uint32_t> words(50);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint32_t>(i) * 0x010101u;
    testsupport::WritePng(dir.file("row.png"), words, 50, 1);
    GdImage image = Decode(dir.file("row.png"));
    ASSERT_TRUE(image);
    FrameBuffer fb;
    LoadFrame(*image, fb);
    EXPECT_EQ(std::vector<uint32_t>(fb.data(), fb.data() + fb.size()), words);
}

}  // namespace

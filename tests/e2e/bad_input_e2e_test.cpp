// Whole runs on bad input and in a hostile environment: damaged frames among
// good ones, output that cannot be written, streams that are closed, limits
// that are hit. Every case must end with a clear message and an honest exit
// status, and must leave the good output exactly as a clean run makes it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gd.h>
#include <zlib.h>

#include "tests/support/test_support.h"

namespace {

using testsupport::RunConditions;
using testsupport::RunFramefuse;
using testsupport::RunResult;
using testsupport::TempDir;

std::vector<uint32_t> Frame(uint32_t seed, unsigned w = 4, unsigned h = 3) {
    std::vector<uint32_t> f(w * h);
    for (unsigned i = 0; i < f.size(); ++i) f[i] = (seed * 0x3A5F1u + i * 0x010203u) & 0xFFFFFFu;
    return f;
}

// Words without runs or repeats, as a busy picture has them.
std::vector<uint32_t> Scrambled(size_t count) {
    std::vector<uint32_t> words(count);
    for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    return words;
}

RunResult RunUnder(const std::vector<std::string>& args, const std::string& cwd, const RunConditions& conditions) {
    return testsupport::RunUnder(FRAMEFUSE_BIN, args, cwd, conditions);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void MakeSocket(const std::string& path) {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(s);  // the socket's name stays
}

// A reader still waiting for a writer to open the FIFO (the run never
// did) gets its end of file rather than waiting for ever.
void ReleaseFifoReader(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
}

std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(directory)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A 64x48 picture with no long runs as PNG, GIF and JPEG bytes, so that
// every part of each file matters to the decoder.
struct Encoded {
    std::string png, gif, jpeg;
};

Encoded BusyPicture() {
    gdImagePtr im = gdImageCreateTrueColor(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            gdImageSetPixel(im, x, y, gdTrueColor((x * 37 + y * 11) & 255, (x * y) & 255, ((x ^ y) * 3) & 255));
    auto take = [](void* data, int size) {
        std::string bytes(static_cast<const char*>(data), static_cast<size_t>(size));
        gdFree(data);
        return bytes;
    };
    Encoded e;
    int size = 0;
    void* data = gdImagePngPtr(im, &size);
    e.png = take(data, size);
    data = gdImageJpegPtr(im, &size, 90);
    e.jpeg = take(data, size);
    gdImageTrueColorToPalette(im, 0, 256);
    data = gdImageGifPtr(im, &size);
    e.gif = take(data, size);
    gdImageDestroy(im);
    return e;
}

std::string Truncated(const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }

std::string Overwritten(std::string bytes) {
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 8; ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
    return bytes;
}

std::string BigEndian32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A PNG whose header announces width x height (checksum mended so the
// decoder takes the header as valid) followed by the small image's data.
std::string PngClaiming(const std::string& png, uint32_t width, uint32_t height) {
    std::string header = png.substr(12, 17);  // "IHDR" and its 13 data bytes
    header.replace(4, 4, BigEndian32(width));
    header.replace(8, 4, BigEndian32(height));
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : header) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return png.substr(0, 12) + header + BigEndian32(~crc) + png.substr(33);
}

// A GIF whose screen and first image announce 65535 x 65535 pixels.
std::string GifClaimingHuge(std::string gif) {
    gif.replace(6, 4, "\xFF\xFF\xFF\xFF");
    const unsigned flags = static_cast<unsigned char>(gif[10]);
    size_t at = 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0);
    while (at < gif.size() && gif[at] == '!') {  // extensions: label, then sub-blocks
        at += 2;
        while (at < gif.size() && gif[at] != 0) at += 1 + static_cast<unsigned char>(gif[at]);
        ++at;
    }
    EXPECT_EQ(gif.at(at), ',');
    gif.replace(at + 5, 4, "\xFF\xFF\xFF\xFF");
    return gif;
}

// A JPEG whose frame header announces width x height pixels.
// Where the frame header's marker begins.
size_t FrameHeaderAt(const std::string& jpeg) {
    for (size_t at = 2; at + 9 < jpeg.size();) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker >= 0xC0 && marker <= 0xC2) return at;
        at += 2 + (static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]));
    }
    ADD_FAILURE() << "no frame header";
    return 0;
}

std::string JpegClaiming(std::string jpeg, unsigned width, unsigned height) {
    jpeg.replace(FrameHeaderAt(jpeg) + 5, 4, BigEndian32(height << 16 | width));
    return jpeg;
}

// Bytes that belong to no segment, before the frame header: the decoder
// skips them with a warning, but only after making the announced picture.
std::string WithStrayBytesBeforeFrameHeader(std::string jpeg) {
    jpeg.insert(FrameHeaderAt(jpeg), "\x29\x28");
    return jpeg;
}

// Three good 4x3 frames, each moved by a forced motion, with room for a bad
// file between the first two. The merged picture and the position lines of
// the clean run are what every run with a bad file must give.
class BadFrames : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::WritePng(dir.file("a.png"), Frame(1), 4, 3);
        testsupport::WritePng(dir.file("c.png"), Frame(2), 4, 3);
        testsupport::WritePng(dir.file("d.png"), Frame(3), 4, 3);
    }
    RunResult RunWith(const std::string& bad) {
        std::vector<std::string> args = {"--noalign", "-p", "l", "--forcealign", "1=5,0", "--forcealign", "2=0,2",
                                         "a.png"};
        if (!bad.empty()) args.push_back(bad);
        args.insert(args.end(), {"c.png", "d.png"});
        return RunFramefuse(args, dir.path());
    }
    TempDir dir;
};

TEST_F(BadFrames, EachDamagedOrHugeFileIsReportedAndSkippedWithoutShiftingTheFrames) {
    RunResult clean = RunWith("");
    ASSERT_EQ(clean.status, 0) << clean.err;
    ASSERT_EQ(clean.out, "/*    0*/ 0,0,\n/*    1*/ 5,0,\n/*    2*/ 5,2,\n");
    const std::string cleanPicture = testsupport::ReadFile(dir.file("tile-0000.png"));
    ASSERT_FALSE(cleanPicture.empty());
    std::filesystem::remove(dir.file("tile-0000.png"));

    const Encoded busy = BusyPicture();
    struct Case {
        const char* file;
        std::string bytes;
        std::string message;  // the line that must appear, after "framefuse: <file>"
    };
    const std::string unrecognized = " has unrecognized image type, ignoring file\n";
    const Case cases[] = {
        {"empty.png", "", unrecognized},
        {"empty.gif", "", unrecognized},
        {"empty.jpg", "", unrecognized},
        {"text.png", "no picture here\n", unrecognized},
        {"half.png", Truncated(busy.png), " is a damaged or unsupported PNG file (Read Error: truncated data), ignoring file\n"},
        {"half.gif", Truncated(busy.gif), " is a damaged or unsupported GIF file (image data ends early), ignoring file\n"},
        {"half.jpg", Truncated(busy.jpeg), " is a damaged or unsupported JPEG file (Premature end of JPEG file), ignoring file\n"},
        // The image library reads a data block whole or not at all: a file
        // ending inside its last one lost the pixels of that block.
        {"short.gif", busy.gif.substr(0, busy.gif.size() - 3),
         " is a damaged or unsupported GIF file (image data ends early), ignoring file\n"},
        {"lastblock.gif", busy.gif.substr(0, busy.gif.size() - 40),
         " is a damaged or unsupported GIF file (image data ends early), ignoring file\n"},
        {"bad.png", Overwritten(busy.png), " is a damaged or unsupported PNG file ("},
        {"bad.gif", Overwritten(busy.gif), " is a damaged or unsupported GIF file ("},
        {"bad.jpg", Overwritten(busy.jpeg), " is a damaged or unsupported JPEG file (Corrupt JPEG data: "},
        {"huge.png", PngClaiming(busy.png, 60000, 60000), " is a damaged or unsupported PNG file ("},
        {"wide.png", PngClaiming(busy.png, 2000000, 2), " is a damaged or unsupported PNG file ("},
        {"tall.png", PngClaiming(busy.png, 64, 20000), " is a damaged or unsupported PNG file ("},
        {"huge.gif", GifClaimingHuge(busy.gif), " is a damaged or unsupported GIF file ("},
        // Five kilobytes announcing 900 million pixels: the decoder used to
        // make them all up first (3.5 GB, 12 s) and only then warn.
        {"huge.jpg", JpegClaiming(busy.jpeg, 30000, 30000),
         " is a damaged or unsupported JPEG file (too little data for 30000x30000 pixels), ignoring file\n"},
        {"stray.jpg", WithStrayBytesBeforeFrameHeader(JpegClaiming(busy.jpeg, 30000, 30000)),
         " is a damaged or unsupported JPEG file (too little data for 30000x30000 pixels), ignoring file\n"},
        {"missing.png", "", ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        if (std::string(c.file) != "missing.png") WriteBytes(dir.file(c.file), c.bytes);
        RunResult r = RunWith(c.file);
        EXPECT_EQ(r.status, 0) << c.file << "\n" << r.err;
        // The program's own messages, or the perror form for a file that cannot be opened.
        const std::string line = (c.message[0] == ':' ? "\n" : "\nframefuse: ") + std::string(c.file) + c.message;
        EXPECT_NE(r.err.find(line), std::string::npos) << c.file << "\n" << r.err;
        EXPECT_EQ(r.out, clean.out) << c.file;
        EXPECT_EQ(testsupport::ReadFile(dir.file("tile-0000.png")), cleanPicture) << c.file;
        std::filesystem::remove(dir.file("tile-0000.png"));
    }
}

TEST_F(BadFrames, AGifMissingOnlyWhatFollowsItsImageDataIsMerged) {
    // Without its trailer, or its block terminator too, every pixel is
    // still there.
    const std::string gif = BusyPicture().gif;
    WriteBytes(dir.file("whole.gif"), gif);
    RunResult whole = RunWith("whole.gif");
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string picture = testsupport::ReadFile(dir.file("tile-0000.png"));
    for (size_t missing : {1, 2}) {
        std::filesystem::remove(dir.file("tile-0000.png"));
        WriteBytes(dir.file("end.gif"), gif.substr(0, gif.size() - missing));
        RunResult r = RunWith("end.gif");
        EXPECT_EQ(r.status, 0) << missing << "\n" << r.err;
        EXPECT_EQ(r.err.find("damaged"), std::string::npos) << missing;
        EXPECT_EQ(r.out, whole.out) << missing;
        EXPECT_EQ(testsupport::ReadFile(dir.file("tile-0000.png")), picture) << missing;
    }
}

TEST_F(BadFrames, AFrameFarLargerThanTheOthersIsMerged) {
    std::vector<uint32_t> big(1500 * 1000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    testsupport::WritePng(dir.file("big.png"), big, 1500, 1000);
    RunResult r = RunWith("big.png");
    EXPECT_EQ(r.status, 0) << r.err;
    // big.png is frame 1 at (5,0); c.png and d.png follow as frames 2 and 3.
    EXPECT_EQ(r.out, "/*    0*/ 0,0,\n/*    1*/ 5,0,\n/*    2*/ 5,2,\n/*    3*/ 5,2,\n");
    auto picture = testsupport::ReadImage(dir.file("tile-0000.png"));
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.width, 1505u);
    EXPECT_EQ(picture.height, 1000u);
    EXPECT_EQ(picture.words[5 + 999 * 1505], big[999 * 1500]);
}

TEST_F(BadFrames, AForcedMotionBeyondTheCanvasIsRefusedBeforeTheFirstFrame) {
    // A forced motion that would put frame 1 beyond the canvas's coordinate
    // range (about 2^30 pixels from the first frame's corner) also makes a
    // picture larger than any format holds: the start-up check says so
    // before a frame is read, and nothing overflows. The canvas's own check
    // of each frame's place is in the canvas tests.
    struct Case {
        const char* motion;
        const char* least;
    };
    const Case cases[] = {
        {"2147483647,2147483647", "2147483648x2147483648"},
        {"0,1073741824", "1x1073741825"},
        {"1073741824,0", "1073741825x1"},
        {"1073741820,5", "1073741821x6"},
    };
    for (const Case& c : cases) {
        RunResult r = RunFramefuse(
            {"--noalign", "-p", "l", "--forcealign", std::string("1=") + c.motion, "a.png", "c.png", "d.png"},
            dir.path());
        EXPECT_EQ(r.status, 1) << c.motion << "\n" << r.err;
        EXPECT_EQ(r.err, " Resetting\nframefuse: tile-0000.png: the pictures will be at least " + std::string(c.least) +
                             " pixels with their margins, larger than PNG can hold (at most 1000000 pixels a side)\n")
            << c.motion;
        EXPECT_EQ(r.out, "") << c.motion;
        EXPECT_FALSE(testsupport::FileExists(dir.file("tile-0000.png"))) << c.motion;
    }
}

TEST(BadOutput, ProblemsFoundBeforeTheFirstFrameStopTheRunAndWriteNothing) {
    TempDir dir;
    testsupport::WritePng(dir.file("a.png"), Frame(1), 4, 3);
    testsupport::WritePng(dir.file("b.png"), Frame(2), 4, 3);
    std::filesystem::create_directory(dir.file("locked"));
    chmod(dir.file("locked").c_str(), 0555);
    chmod(dir.path().c_str(), 0777);
    const std::string longName(300, 'n');
    const std::string noFile = "it must not be empty nor end in \"/\", \".\" or \"..\"\n";
    MakeSocket(dir.file("sock"));
    std::filesystem::create_directory_symlink("locked", dir.file("tolocked"));
    std::filesystem::create_directory_symlink("locked", dir.file("locked.gif"));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"-o", "nodir/%2$s.%3$s"}, "framefuse: Cannot write into output directory nodir: No such file or directory\n"},
        {{"-o", "a.png/%2$s.%3$s"}, "framefuse: Cannot write into output directory a.png: Not a directory\n"},
        {{"-o", "locked/%2$s.%3$s"}, "framefuse: Cannot write into output directory locked: Permission denied\n"},
        {{"-p", "a,l,m", "-o", "map.png"},
         "framefuse: Output pattern map.png gives two pictures the same file name: map.png\n"},
        {{"-p", "c", "-o", "anim.png"},
         "framefuse: anim.png: PNG cannot hold an animation; end the name in .gif or .webp for one animated file, "
         "or put the frame number (%1$04u) into it for numbered files\n"},
        {{"-p", "c,v", "-o", "anim.gif"},
         "framefuse: Output pattern anim.gif gives two pictures the same file name: anim.gif\n"},
        // Sizes the formats cannot hold, known from the forced motions and
        // the margins before the first frame.
        {{"-g", "--forcealign", "1=70000,0"},
         "framefuse: tile-0000.gif: the pictures will be at least 70001x1 pixels with their margins, larger than GIF "
         "can hold (at most 65535 pixels a side)\n"},
        {{"--noalign", "--forcealign", "1=0,40000", "-o", "map.webp"},
         "framefuse: map.webp: the pictures will be at least 1x40001 pixels with their margins, larger than WebP "
         "can hold (at most 16383 pixels a side)\n"},
        {{"-p", "c", "--padding", "0,0,16380,3", "-o", "anim.webp"},
         "framefuse: anim.webp: the pictures will be at least 16384x1 pixels with their margins, larger than WebP "
         "can hold (at most 16383 pixels a side)\n"},
        {{"--padding", "0,1000000,0,0", "-o", "map.png"},
         "framefuse: map.png: the pictures will be at least 1x1000001 pixels with their margins, larger than PNG "
         "can hold (at most 1000000 pixels a side)\n"},
        {{"-o", "%2$s-%1$hhu.%3$s", "-p", "c"}, ""},  // two files: no collision, so this one runs
        {{"-o", std::string(520, 'x') + "%1$u"}, "framefuse: Output file name too long: " + std::string(512, 'x') + "...\n"},
        {{"-o", longName + ".%3$s"}, "framefuse: " + longName + ".png: File name too long\n"},
        // Names no file can ever have, and names where something else stands.
        {{"-o", ""}, "framefuse: Output file name \"\" names no file: " + noFile},
        {{"-o", "."}, "framefuse: Output file name \".\" names no file: " + noFile},
        {{"-o", "/"}, "framefuse: Output file name \"/\" names no file: " + noFile},
        {{"-o", "sub/"}, "framefuse: Output file name \"sub/\" names no file: " + noFile},
        {{"-o", "locked/.."}, "framefuse: Output file name \"locked/..\" names no file: " + noFile},
        {{"-o", "locked"}, "framefuse: Output file locked is a directory, not a file, a character device or a FIFO\n"},
        {{"-o", "sock"}, "framefuse: Output file sock is a socket, not a file, a character device or a FIFO\n"},
        {{"-o", "tolocked"},
         "framefuse: Output file tolocked is a directory, not a file, a character device or a FIFO\n"},
        // The one animated file of an animated method.
        {{"-p", "c", "-o", "locked.gif"},
         "framefuse: Output file locked.gif is a directory, not a file, a character device or a FIFO\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"a.png", "b.png"});
        RunConditions asUser;
        asUser.asNobody = true;
        RunResult r = RunUnder(args, dir.path(), asUser);
        const std::string joined = c.args.back();
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << joined << "\n" << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1) << joined;
        EXPECT_EQ(r.err, " Resetting\n" + c.message) << joined;
        EXPECT_EQ(r.out, "") << joined;  // not one frame was read
    }
    std::vector<std::string> expected = {"a.png",      "b.png",      "locked",     "locked.gif",
                                         "sock",       "tile-0.gif", "tile-1.gif", "tolocked"};
    EXPECT_EQ(Entries(dir.path()), expected);
}

// A picture whose size only the frames tell, too large for its format: not
// written, reported once per method, the older file kept, status 1.
TEST(BadOutput, PicturesLargerThanTheirFormatAreNotWritten) {
    TempDir dir;
    testsupport::WritePng(dir.file("wide.png"), std::vector<uint32_t>(16384 * 2, 0x00336699u), 16384, 2);
    testsupport::WritePng(dir.file("wider.png"), std::vector<uint32_t>(65536 * 2, 0x00336699u), 65536, 2);
    struct Case {
        std::vector<std::string> args;
        const char* file;
        std::string message;
    };
    const Case cases[] = {
        {{"-o", "map.webp", "wide.png"}, "map.webp",
         "framefuse: map.webp: a 16384x2 picture is larger than WebP can hold (at most 16383 pixels a side); "
         "1 file not written\n"},
        {{"-p", "c", "-o", "anim.webp", "wide.png", "wide.png"}, "anim.webp",
         "framefuse: anim.webp: a 16384x2 picture is larger than WebP can hold (at most 16383 pixels a side); "
         "1 file not written\n"},
        {{"-g", "-o", "map.gif", "wider.png"}, "map.gif",
         "framefuse: map.gif: a 65536x2 picture is larger than GIF can hold (at most 65535 pixels a side); "
         "1 file not written\n"},
        {{"-p", "c", "--padding", "0,0,2,0", "-o", "n-%1$u.gif", "wider.png", "wider.png"}, "n-0.gif",
         "framefuse: n-0.gif: a 65538x2 picture is larger than GIF can hold (at most 65535 pixels a side); "
         "2 files not written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteBytes(dir.file(c.file), "an older picture");
        RunResult r = RunFramefuse(c.args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("framefuse: Output files not written: "), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::ReadFile(dir.file(c.file)), "an older picture");
    }
}

TEST(BadOutput, NamesThatAreNoPlainFilesGetThePictureWithoutBeingReplaced) {
    TempDir dir;
    testsupport::WritePng(dir.file("a.png"), Frame(1), 4, 3);
    testsupport::WritePng(dir.file("b.png"), Frame(2), 4, 3);
    const std::vector<std::string> frames = {"--forcealign", "1=2,1", "a.png", "b.png"};
    auto run = [&](const std::string& output) {
        std::vector<std::string> args = {"-o", output};
        args.insert(args.end(), frames.begin(), frames.end());
        return RunFramefuse(args, dir.path());
    };
    RunResult clean = run("plain.png");
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::string picture = testsupport::ReadFile(dir.file("plain.png"));
    ASSERT_FALSE(picture.empty());

    // A symbolic link: its target gets the picture, the link stays.
    std::filesystem::create_directory(dir.file("real"));
    std::filesystem::create_symlink("real/map.png", dir.file("link.png"));
    RunResult r = run("link.png");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, clean.out);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.png")));
    EXPECT_EQ(testsupport::ReadFile(dir.file("real/map.png")), picture);

    // A character device and a FIFO are written into.
    r = run("/dev/null");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("/dev/null: (0,0)-(6,4)\n"), std::string::npos) << r.err;
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = testsupport::ReadFile(dir.file("pipe")); });
    r = run("pipe");
    ReleaseFifoReader(dir.file("pipe"));
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, picture);
    ASSERT_EQ(lstat(dir.file("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.png", "b.png", "link.png", "pipe", "plain.png", "real"}));
    EXPECT_EQ(Entries(dir.file("real")), (std::vector<std::string>{"map.png"}));

    // An animated GIF is streamed frame by frame into its file: through a
    // link it still goes into the target's directory, and into a FIFO as
    // it is encoded, leaving no temporary file behind either way.
    auto animate = [&](const std::string& output) {
        std::vector<std::string> args = {"-p", "c", "-o", output};
        args.insert(args.end(), frames.begin(), frames.end());
        return RunFramefuse(args, dir.path());
    };
    RunResult animated = animate("plain.gif");
    ASSERT_EQ(animated.status, 0) << animated.err;
    const std::string animation = testsupport::ReadFile(dir.file("plain.gif"));
    ASSERT_EQ(animation.compare(0, 6, "GIF89a"), 0);
    std::filesystem::create_symlink("real/anim.gif", dir.file("link.gif"));
    r = animate("link.gif");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.gif")));
    EXPECT_EQ(testsupport::ReadFile(dir.file("real/anim.gif")), animation);
    ASSERT_EQ(mkfifo(dir.file("pipe.gif").c_str(), 0600), 0);
    received.clear();
    std::thread animationReader([&] { received = testsupport::ReadFile(dir.file("pipe.gif")); });
    r = animate("pipe.gif");
    ReleaseFifoReader(dir.file("pipe.gif"));
    animationReader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, animation);
    ASSERT_EQ(lstat(dir.file("pipe.gif").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.png", "b.png", "link.gif", "link.png", "pipe",
                                                             "pipe.gif", "plain.gif", "plain.png", "real"}));
    EXPECT_EQ(Entries(dir.file("real")), (std::vector<std::string>{"anim.gif", "map.png"}));
}

TEST(BadOutput, ARunThatWritesNothingSaysWhyAndFails) {
    TempDir dir;
    testsupport::WritePng(dir.file("column.png"), Frame(1, 1, 3), 1, 3);
    testsupport::WritePng(dir.file("row.png"), Frame(2, 4, 1), 4, 1);
    testsupport::WritePng(dir.file("dot.png"), Frame(3, 1, 1), 1, 1);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string tooSmall = "too small to save: both sides must be at least 2 pixels\n";
    const Case cases[] = {
        {{"column.png", "column.png"},
         "framefuse: The merged picture is 1x3 pixels, " + tooSmall + "Saving(2)\nframefuse: Output files not written: 1\n"},
        {{"-p", "c", "--noalign", "row.png", "row.png"},
         "framefuse: The merged picture is 4x1 pixels, " + tooSmall + "Saving(2)\nframefuse: Output files not written: 2\n"},
        {{"-p", "l,a", "dot.png"},
         "framefuse: The merged picture is 1x1 pixels, " + tooSmall +
             "Saving(1)\nSaving(1)\nframefuse: Output files not written: 2\n"},
        // Rows placed one above the other make a picture of two rows.
        {{"--forcealign", "1=0,1", "row.png", "row.png"}, ""},
    };
    for (const Case& c : cases) {
        RunResult r = RunFramefuse(c.args, dir.path());
        const std::string joined = c.args.back() + " " + c.args.front();
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << joined << "\n" << r.err;
            EXPECT_TRUE(testsupport::ReadImage(dir.file("tile-0000.png")).ok) << joined;
            std::filesystem::remove(dir.file("tile-0000.png"));
            continue;
        }
        EXPECT_EQ(r.status, 1) << joined;
        const size_t at = r.err.find("framefuse: ");
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.substr(at), c.message) << joined;
        EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"column.png", "dot.png", "row.png"})) << joined;
    }
}

TEST(BadOutput, FailedWritesAreReportedAndOlderFilesStayAsTheyWere) {
    TempDir dir;
    chmod(dir.path().c_str(), 0777);
    testsupport::WritePng(dir.file("a.png"), Frame(1), 4, 3);
    const std::string old = "an older picture";

    // A read-only output file, as a user who may not write it.
    WriteBytes(dir.file("tile-0000.png"), old);
    chmod(dir.file("tile-0000.png").c_str(), 0444);
    RunConditions asUser;
    asUser.asNobody = true;
    RunResult r = RunUnder({"a.png"}, dir.path(), asUser);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tile-0000.png: (0,0)-(4,3)\ntile-0000.png: Permission denied\n"
                         "framefuse: Output files not written: 1\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(testsupport::ReadFile(dir.file("tile-0000.png")), old);

    // A full disk, as a file-size limit shows it: a write error, no kill, no
    // temporary file left behind. The frame's picture is larger than the
    // limit, the messages are not.
    chmod(dir.file("tile-0000.png").c_str(), 0644);
    std::vector<uint32_t> noisy(200 * 150);
    uint32_t seed = 1;
    for (uint32_t& w : noisy) w = (seed = seed * 1664525u + 1013904223u) >> 8;
    testsupport::WritePng(dir.file("b.png"), noisy, 200, 150);
    RunConditions small;
    small.fileSizeLimit = 4000;
    r = RunUnder({"b.png"}, dir.path(), small);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tile-0000.png: File too large\nframefuse: Output files not written: 1\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(testsupport::ReadFile(dir.file("tile-0000.png")) == old);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.png", "b.png", "tile-0000.png"}));

    // A file that is replaced keeps its permission bits.
    chmod(dir.file("tile-0000.png").c_str(), 0604);
    r = RunFramefuse({"a.png"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(dir.file("tile-0000.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_TRUE(testsupport::ReadImage(dir.file("tile-0000.png")).ok);
}

TEST(BadOutput, ATerminatingSignalDuringAWriteKeepsTheOlderFileAndLeavesNoTemporary) {
    // The run is stopped (SIGSTOP) the moment its temporary file appears,
    // then sent SIGTERM. Only a run caught with its temporary file in place
    // proves anything; one that got further is tried again.
    // A still picture is caught while it is written out; an animated GIF,
    // streamed frame by frame, while its frames are being encoded.
    TempDir dir;
    std::vector<uint32_t> noisy(1600 * 1200);
    uint32_t seed = 7;
    for (uint32_t& w : noisy) w = (seed = seed * 1664525u + 1013904223u) >> 8;
    testsupport::WritePng(dir.file("big.png"), noisy, 1600, 1200);
    struct Case {
        std::vector<const char*> args;
        std::string output;
    };
    const Case cases[] = {
        {{"big.png"}, "tile-0000.png"},
        {{"-p", "c", "-o", "anim.gif", "--noalign", "--forcealign", "1-3=0,0", "big.png", "big.png", "big.png",
          "big.png"},
         "anim.gif"},
    };
    const std::string old = "an older picture";
    std::string missed;  // the outputs never caught in progress
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        bool tried = false;
        for (int attempt = 0; attempt < 5 && !tried; ++attempt) {
            WriteBytes(dir.file(c.output), old);
            const int watch = inotify_init1(IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
                std::vector<char*> argv = {const_cast<char*>("framefuse")};
                for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
                argv.push_back(nullptr);
                if (chdir(dir.path().c_str()) == 0) execv(FRAMEFUSE_BIN, argv.data());
                _exit(127);
            }
            std::string temporary;
            alignas(inotify_event) char events[4096];
            pollfd ready{watch, POLLIN, 0};
            int status = 0;
            bool ended = false;  // the run ended before a temporary file showed
            while (temporary.empty() && !ended) {
                if (poll(&ready, 1, 1000) != 1) {
                    ended = waitpid(pid, &status, WNOHANG) == pid;
                    continue;
                }
                const ssize_t n = read(watch, events, sizeof events);
                for (ssize_t at = 0; at < n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                    const std::string name = e->len ? e->name : "";
                    if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp") temporary = name;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            }
            bool caught = false;
            if (!ended) {
                kill(pid, SIGSTOP);
                waitpid(pid, &status, WUNTRACED);
                caught = WIFSTOPPED(status) && testsupport::FileExists(dir.file(temporary));
                kill(pid, SIGTERM);
                kill(pid, SIGCONT);
                if (WIFSTOPPED(status)) waitpid(pid, &status, 0);
            }
            close(watch);
            if (!caught) continue;
            tried = true;
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
            // The older file, or, where the last write had already put the
            // complete file in place when the signal came, that file: never
            // a partial one.
            const std::string left = testsupport::ReadFile(dir.file(c.output));
            if (left != old) {
                std::filesystem::remove(dir.file(c.output));
                const std::vector<std::string> args(c.args.begin(), c.args.end());
                ASSERT_EQ(testsupport::RunFramefuse(args, dir.path()).status, 0);
                EXPECT_EQ(left, testsupport::ReadFile(dir.file(c.output))) << "a partial file was left";
            }
            std::vector<std::string> expected = {"big.png", c.output};
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(Entries(dir.path()), expected);
        }
        if (!tried) missed += " " + c.output;
        std::filesystem::remove(dir.file(c.output));
    }
    if (!missed.empty()) GTEST_SKIP() << "no write was caught in progress:" << missed;
}

TEST(BadOutput, AFailedHardLinkIsReportedAndTheFrameWrittenAsAFile) {
    // Frame 1 goes into a directory on another file system than frame 0,
    // where no hard link can reach.
    TempDir dir;
    std::error_code ec;
    const std::string elsewhere = "/dev/shm/framefuse-link-" + std::to_string(getpid());
    std::filesystem::create_directory(elsewhere, ec);
    struct stat here, there;
    if (ec || stat(dir.path().c_str(), &here) != 0 || stat(elsewhere.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev) {
        std::filesystem::remove_all(elsewhere, ec);
        GTEST_SKIP() << "no second file system to link across";
    }
    std::filesystem::create_directory(dir.file("d0"));
    std::filesystem::create_directory_symlink(elsewhere, dir.file("d1"));
    testsupport::WritePng(dir.file("a.png"), Frame(1), 4, 3);
    RunResult r = RunFramefuse({"--noalign", "-p", "c", "--gif=never", "-o", "d%1$u/f.png", "a.png", "a.png"},
                               dir.path());
    const std::string second = testsupport::ReadFile(elsewhere + "/f.png");
    std::filesystem::remove_all(elsewhere, ec);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("->link (12,12)\nframefuse: Warning: cannot link d1/f.png to d0/f.png: "
                         "Invalid cross-device link; writing it as a file\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(second, testsupport::ReadFile(dir.file("d0/f.png")));
    EXPECT_FALSE(second.empty());
}

TEST(BadOutput, AFrameEqualToOneThatCouldNotBeWrittenIsNotLinkedToAnOlderFile) {
    TempDir dir;
    chmod(dir.path().c_str(), 0777);
    testsupport::WritePng(dir.file("a.png"), Frame(1), 4, 3);
    // An older read-only file of the user's own stands where frame 0 goes:
    // it is not replaced, and nothing may link frame 1 to it.
    const std::string old = "an older picture";
    WriteBytes(dir.file("d0.png"), old);
    chmod(dir.file("d0.png").c_str(), 0444);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.file("d0.png").c_str(), 65534, 65534), 0);
    }
    RunConditions asUser;
    asUser.asNobody = true;
    RunResult r = RunUnder({"--noalign", "-p", "c", "--gif=never", "-o", "d%1$u.png", "a.png", "a.png"}, dir.path(),
                           asUser);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("d0.png: Permission denied\nd1.png: (0,0)-(4,3)\n"), std::string::npos) << r.err;
    EXPECT_EQ(testsupport::ReadFile(dir.file("d0.png")), old);
    auto second = testsupport::ReadImage(dir.file("d1.png"));
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.words, Frame(1));
}

TEST(BadOutput, AClosedStandardOutputStillSavesThePicturesAndFailsTheRun) {
    TempDir dir;
    testsupport::WritePng(dir.file("a.png"), Frame(1), 4, 3);
    RunResult clean = RunFramefuse({"a.png"}, dir.path());
    ASSERT_EQ(clean.status, 0);
    const std::string picture = testsupport::ReadFile(dir.file("tile-0000.png"));
    struct Case {
        RunConditions::Stdout kind;
        const char* message;
    };
    const Case cases[] = {
        {RunConditions::Stdout::ClosedPipe, "framefuse: Error writing standard output"},
        {RunConditions::Stdout::Closed, "framefuse: Error writing standard output"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.file("tile-0000.png"));
        RunConditions conditions;
        conditions.standardOutput = c.kind;
        RunResult r = RunUnder({"a.png"}, dir.path(), conditions);
        EXPECT_EQ(r.status, 1) << r.err;
        // The error shows after the pictures are saved. Its reason is known
        // only when the last flush is the one that fails.
        EXPECT_EQ(r.err.substr(0, clean.err.size() + std::strlen(c.message)), clean.err + c.message) << r.err;
        // The picture is complete, and no position line went into it.
        EXPECT_EQ(testsupport::ReadFile(dir.file("tile-0000.png")), picture) << c.message;
    }
}

TEST(BadOutput, RunningOutOfMemoryNamesWhatWasBeingDone) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
    // Frames placed ever further right need ever more canvas blocks.
    TempDir dir;
    testsupport::WritePng(dir.file("f.png"), Scrambled(256 * 256), 256, 256);
    std::vector<std::string> args = {"--noalign", "--forcealign", "1-1000=300,0"};
    for (int i = 0; i < 600; ++i) args.push_back("f.png");
    RunConditions tight;
    tight.addressSpaceLimit = 400ull << 20;
    tight.environment = {"OMP_NUM_THREADS=2"};
    RunResult r = RunUnder(args, dir.path(), tight);
    EXPECT_EQ(r.status, 1);
    // Whether the image library or the canvas is the first to find no
    // memory, the message names the frame and the run ends there.
    const size_t at = r.err.find("framefuse: Out of memory while ");
    ASSERT_NE(at, std::string::npos) << r.err.substr(r.err.size() > 500 ? r.err.size() - 500 : 0);
    const std::string message = r.err.substr(at);
    EXPECT_TRUE(message == "framefuse: Out of memory while reading f.png\n" ||
                (message.rfind("framefuse: Out of memory while placing frame ", 0) == 0 &&
                 message.size() > 8 && message.substr(message.size() - 9) == " (f.png)\n"))
        << message;
    EXPECT_EQ(r.err.find("damaged"), std::string::npos);
    EXPECT_EQ(r.err.find("terminate"), std::string::npos);
    EXPECT_FALSE(testsupport::FileExists(dir.file("tile-0000.png")));
}

TEST(BadInput, FormulasNestedTooDeeplyAreReportedWithACaretAndLeftOut) {
    // Deep enough to overflow the formula library's parser on any stack.
    TempDir dir;
    testsupport::WritePng(dir.file("a.png"), Frame(1), 4, 3);
    const std::string deep = std::string(20000, '(') + "r" + std::string(20000, ')');
    std::string powers;
    for (int i = 0; i < 20000; ++i) powers += "R1^";
    powers += "R2";
    struct Case {
        std::vector<std::string> args, plain;  // the run, and the run it must equal
        std::string message;                   // up to the formula text
        size_t caret;                          // the caret's column, counted in the channel's own text
    };
    const std::string withDeltaE = "Parse error (Nested deeper than 256 levels) in color difference formula:\n";
    const Case cases[] = {
        {{"--transform", "r=" + deep}, {}, "Parse error (Nested deeper than 256 levels) in red color formula:\n", 256},
        {{"--transform", "b=" + deep}, {}, "Parse error (Nested deeper than 256 levels) in blue color formula:\n", 256},
        {{"--transform", deep + ";"}, {}, "Parse error (Nested deeper than 256 levels) in red color formula:\n", 256},
        {{"-Q", "m,4", "--deltae=" + deep}, {"-Q", "m,4"}, withDeltaE, 256},
        {{"-Q", "m,4", "--deltae=" + powers}, {"-Q", "m,4"}, withDeltaE, 770},  // the 257th "^"
    };
    for (const Case& c : cases) {
        std::vector<std::string> plain = c.plain;
        plain.push_back("a.png");
        RunResult clean = RunFramefuse(plain, dir.path());
        ASSERT_EQ(clean.status, 0) << clean.err;
        const std::string picture = testsupport::ReadFile(dir.file("tile-0000.png"));
        std::filesystem::remove(dir.file("tile-0000.png"));
        std::vector<std::string> args = c.args;
        args.push_back("a.png");
        RunResult r = RunFramefuse(args, dir.path());
        const std::string which = c.message.substr(0, 60) + std::to_string(c.caret);
        EXPECT_EQ(r.status, 0) << which << "\n" << r.err.substr(0, 300);
        const size_t at = r.err.find(c.message);
        ASSERT_NE(at, std::string::npos) << which << "\n" << r.err.substr(0, 300);
        // The formula's text, then the caret under the first character too deep.
        const size_t textEnd = r.err.find('\n', at + c.message.size());
        ASSERT_NE(textEnd, std::string::npos);
        EXPECT_EQ(r.err.substr(textEnd + 1, c.caret + 2), std::string(c.caret, ' ') + "^\n") << which;
        EXPECT_EQ(r.out, clean.out) << which;
        EXPECT_EQ(testsupport::ReadFile(dir.file("tile-0000.png")), picture) << which;
        std::filesystem::remove(dir.file("tile-0000.png"));
    }
}

TEST(BadOutput, ThreadsThatCannotBeStartedMeanFewerThreadsOrTheOutOfMemoryMessage) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
    // Frames large enough for the parallel loops to want every thread; each
    // thread's stack comes out of the address space the limit allows.
    TempDir dir;
    testsupport::WritePng(dir.file("f.png"), Scrambled(640 * 480), 640, 480);
    const std::vector<std::string> args = {"--forcealign", "1=5,3", "f.png", "f.png"};
    RunResult clean = RunFramefuse(args, dir.path());
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::string picture = testsupport::ReadFile(dir.file("tile-0000.png"));
    struct Case {
        unsigned long long megabytes;
        const char* threads;
        bool mustSucceed;
    };
    // Megabytes beyond what the program needs to start at all.
    const unsigned long long high = testsupport::FramefuseStartMegabytes(dir.path());
    const Case cases[] = {
        {141, "15", true}, {91, "4", true}, {41, "15", false}, {11, "15", false}, {1, "1", false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.file("tile-0000.png"));
        RunConditions tight;
        tight.addressSpaceLimit = (high + c.megabytes) << 20;
        tight.environment = {std::string("OMP_NUM_THREADS=") + c.threads};
        RunResult r = RunUnder(args, dir.path(), tight);
        const std::string which = std::to_string(high + c.megabytes) + " MB, " + c.threads + " threads";
        // Never an abort, never the runtime's own end without our message.
        EXPECT_EQ(r.err.find("terminate"), std::string::npos) << which << "\n" << r.err;
        if (r.status == 0) {
            EXPECT_EQ(r.out, clean.out) << which;
            EXPECT_EQ(testsupport::ReadFile(dir.file("tile-0000.png")), picture) << which;
            continue;
        }
        EXPECT_FALSE(c.mustSucceed) << which << "\n" << r.err;
        EXPECT_EQ(r.status, 1) << which << "\n" << r.err;
        EXPECT_NE(r.err.find("framefuse: Out of memory while "), std::string::npos) << which << "\n" << r.err;
        EXPECT_FALSE(testsupport::FileExists(dir.file("tile-0000.png"))) << which;
    }
}

// A PNG of width x height black pixels: a few hundred kilobytes for tens of
// millions of pixels.
std::string BlackPng(uint32_t width, uint32_t height) {
    auto chunk = [](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        return BigEndian32(static_cast<uint32_t>(data.size())) + body + BigEndian32(static_cast<uint32_t>(crc));
    };
    z_stream z{};
    deflateInit(&z, 9);
    const std::string row(1 + 3 * static_cast<size_t>(width), '\0');
    std::string compressed;
    std::vector<unsigned char> out(1 << 16);
    for (uint32_t y = 0; y <= height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, y < height ? Z_NO_FLUSH : Z_FINISH);
            compressed.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    const std::string header = BigEndian32(width) + BigEndian32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", "");
}

TEST_F(BadFrames, AFrameThatCannotFitIntoTheMemoryIsSkippedAndFailsTheRun) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
    // 64 million pixels in 200 KB: decoding and placing them needs over 2 GB.
    RunResult clean = RunWith("");
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::string picture = testsupport::ReadFile(dir.file("tile-0000.png"));
    std::filesystem::remove(dir.file("tile-0000.png"));
    WriteBytes(dir.file("black.png"), BlackPng(8000, 8000));
    RunConditions tight;
    tight.addressSpaceLimit = 1ull << 30;
    RunResult r = RunUnder({"--noalign", "-p", "l", "--forcealign", "1=5,0", "--forcealign", "2=0,2", "a.png",
                            "black.png", "c.png", "d.png"},
                           dir.path(), tight);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string message = "\nframefuse: Out of memory while reading black.png: 8000x8000 pixels need about ";
    const size_t at = r.err.find(message);
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string line = r.err.substr(at + 1, r.err.find('\n', at + 1) - at);
    EXPECT_NE(line.find(" GB, more than the "), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 25), " there is; ignoring file\n") << line;
    // The other frames are placed and saved as without it.
    EXPECT_EQ(r.out, clean.out);
    EXPECT_EQ(testsupport::ReadFile(dir.file("tile-0000.png")), picture);
}

TEST(BadInput, PalettesWhoseMixCandidatesCannotFitAreReportedAndNotWritten) {
    TempDir dir;
    testsupport::WritePng(dir.file("a.png"), Frame(1, 16, 8), 16, 8);
    testsupport::WritePng(dir.file("b.png"), Frame(2, 16, 8), 16, 8);
    struct Case {
        std::vector<std::string> args;
        const char* method;
        unsigned notWritten;
    };
    // Up to 16 of 32 colours, or 8 of 4096, in every mix: billions of them
    // and more.
    const Case cases[] = {
        {{"-Q", "16x16x16", "--dr", "3,8"}, "MostUsed", 1},
        {{"-Q", "m,32", "--dr", "3,16,-1", "-p", "c,l", "--noalign"}, "Last", 3},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"a.png", "b.png"});
        RunResult r = RunFramefuse(args, dir.path());
        const std::string which = c.args[1] + " " + c.args[3];
        EXPECT_EQ(r.status, 1) << which << "\n" << r.err;
        const std::string message = std::string("framefuse: Out of memory while making the dither palette of ") +
                                    c.method + " (--quantize, --dithcombine): its mix candidates, more than ";
        EXPECT_NE(r.err.find(message), std::string::npos) << which << "\n" << r.err;
        EXPECT_NE(r.err.find(" there is; its pictures are not written\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("framefuse: Output files not written: " + std::to_string(c.notWritten) + "\n"),
                  std::string::npos)
            << which << "\n" << r.err;
        EXPECT_EQ(r.out.substr(0, 15), "/*    0*/ 0,0,\n") << which;
        EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.png", "b.png"})) << which;
    }
}

TEST(BadInput, MasksFarOutsideTheFrameAndPaletteFilesThatAreNoImages) {
    TempDir dir;
    testsupport::WritePng(dir.file("a.png"), Frame(1), 4, 3);
    RunResult clean = RunFramefuse({"a.png"}, dir.path());
    ASSERT_EQ(clean.status, 0);
    const std::string picture = testsupport::ReadFile(dir.file("tile-0000.png"));
    struct MaskCase {
        const char* mask;
        bool touchesTheFrame;
    };
    const MaskCase masks[] = {
        {"100000,100000,50,50", false},
        {"4,0,1,1", false},  // just right of the 4-pixel-wide frame
        {"0,3,4294967295,4294967295", false},
        {"3,2,4294967295,4294967295", true},  // from the last pixel on, its end far beyond 32 bits
        {"1,1,4000000000,4000000000,FFFFFF", false},  // keyed to a colour the frame lacks
    };
    for (const MaskCase& m : masks) {
        for (const char* method : {"hole", "delogo", "pattern", "blank"}) {
            std::filesystem::remove(dir.file("tile-0000.png"));
            RunResult r = RunFramefuse({"--mask", m.mask, "--maskmethod", method, "a.png"}, dir.path());
            EXPECT_EQ(r.status, 0) << m.mask << " " << method << "\n" << r.err;
            const std::string masked = testsupport::ReadFile(dir.file("tile-0000.png"));
            EXPECT_FALSE(masked.empty()) << m.mask << " " << method;
            if (m.touchesTheFrame)
                EXPECT_NE(masked, picture) << m.mask << " " << method;
            else
                EXPECT_EQ(masked, picture) << m.mask << " " << method;
        }
    }
    WriteBytes(dir.file("notes.png"), "not a palette\n");
    WriteBytes(dir.file("huge.wbmp"), std::string("\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00\x77\xEE\xBB\x77", 12));
    for (const char* palette : {"notes.png", "huge.wbmp"}) {
        RunResult r = RunFramefuse({std::string("-Q") + palette, "a.png"}, dir.path());
        EXPECT_EQ(r.status, 1) << palette;
        EXPECT_NE(r.err.find(std::string(palette) + ": Not a PNG, GIF or WBMP file! Cannot read palette.\n"),
                  std::string::npos)
            << r.err;
    }
}

}  // namespace

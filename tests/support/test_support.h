// Shared helpers for the tests: temporary directories, running the program
// and capturing its streams, and writing small image fixtures.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

// A fresh directory removed (with its contents) when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RunResult {
    int status = -1;  // exit status 0..255, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` in directory `cwd` (no shell involved).
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd = ".");

// Conditions for a run under stress. The child starts with SIGPIPE and
// SIGXFSZ at their default (fatal) actions whatever the test runner set.
struct RunConditions {
    enum class Stdout { File, Closed, ClosedPipe } standardOutput = Stdout::File;
    unsigned long long fileSizeLimit = 0;      // bytes; 0 = unchanged
    unsigned long long addressSpaceLimit = 0;  // bytes; 0 = unchanged
    bool asNobody = false;                     // drop to user nobody when running as root
    std::vector<std::string> environment;      // extra NAME=value entries
};
RunResult RunUnder(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                   const RunConditions& conditions);
// The least address-space limit, in megabytes, under which framefuse starts
// at all (--version runs): its libraries alone take that much (the video
// libraries map well over 100 MB).
unsigned long long FramefuseStartMegabytes(const std::string& cwd);
inline RunResult RunFramefuse(const std::vector<std::string>& args, const std::string& cwd = ".") {
    return Run(FRAMEFUSE_BIN, args, cwd);
}
inline RunResult RunScenegen(const std::vector<std::string>& args, const std::string& cwd = ".") {
    return Run(SCENEGEN_BIN, args, cwd);
}

// Writes a truecolour PNG (alpha on the 7-bit gd scale) of width x height words.
void WritePng(const std::string& path, const std::vector<uint32_t>& words, unsigned width,
              unsigned height);

// A 3x1 paletted PNG or GIF whose pixels use its three entries, (10,20,30),
// (255,0,128) and (1,2,3) with alpha `alpha` (gd scale), in that order.
void WritePalettedImage(const std::string& path, bool gif, int alpha = 0);

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<uint32_t> words;  // gd truecolour words, row-major
    bool ok = false;
};
// Reads a PNG, GIF or JPEG with gd into truecolour words.
Picture ReadImage(const std::string& path);

// The frames of an animated GIF or WebP as a player shows them, in the
// words ReadImage gives (alpha on the 7-bit scale), each with its delay in
// hundredths of a second (WebP: its duration in milliseconds / 10).
struct Animation {
    unsigned width = 0, height = 0;
    struct Frame {
        std::vector<uint32_t> words;
        unsigned delay = 0;
    };
    std::vector<Frame> frames;
    bool loopsForever = false;
    unsigned localTables = 0;  // GIF frames that bring a colour table of their own
    bool ok = false;
};
// Composes every GIF frame over the ones before (disposal, transparency,
// local and global colour tables) with giflib.
Animation DecodeGif(const std::string& path);
// Every frame of a WebP animation (or the one picture of a still) through
// libwebp's animation decoder.
Animation DecodeWebp(const std::string& path);
// A fully transparent word as 0x7F000000 whatever its colour, as neither
// GIF nor the pictures compared give that colour a meaning.
uint32_t Shown(uint32_t word);

// One image of an animated GIF made by GifBytes: colour indices of its
// rectangle, the table they index (the global one when empty), and its
// graphic control (disposal mode 0-3, transparent index or -1).
struct GifImage {
    unsigned left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indices;  // width x height, rows top to bottom
    std::vector<uint32_t> localColours;
    int disposal = 0;
    int transparent = -1;
    bool interlaced = false;
};
// The bytes of a GIF file with a logical screen of the given size, written
// by giflib; colour tables are padded to a power of two with black.
std::string GifBytes(unsigned screenWidth, unsigned screenHeight, const std::vector<uint32_t>& globalColours,
                     const std::vector<GifImage>& images);

void WriteFile(const std::string& path, const std::string& bytes);

// Debian's ffmpeg command, found on the PATH; empty when it is missing.
const std::string& FfmpegPath();
// Encodes the numbered PNG frames `pattern` ("dir/frame%04d.png") into
// `out` with ffmpeg and the given encoder options; false (with ffmpeg's
// messages in `err`) when it fails.
bool MakeVideo(const std::string& pattern, const std::string& out, const std::vector<std::string>& options,
               std::string* err = nullptr);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// The scene generator's truth.txt: one line per frame, "index dx dy x y"
// (the camera's motion against the previous frame and its top-left corner
// in the world), after comment lines; "# statusbar x,y,w,h" gives the status
// bar's rectangle in frame coordinates, when the scene has one.
struct TruthLine {
    int index = 0, dx = 0, dy = 0, x = 0, y = 0;
    bool noDetail = false;  // "nodetail": the frame shows nothing that places it
};
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};
struct Truth {
    std::vector<TruthLine> lines;
    bool hasBar = false;
    Box bar;
    std::string barText;  // the rectangle as written, ready for --mask
};
Truth ParseTruth(const std::string& text);

// A histogram (word -> count 1) of `colours` distinct random colours for
// palette tests: the colour bytes kept to `mask` (a coarse mask such as
// 0xE0E0E0 makes many colours equally far from others), with random alpha
// bytes 0..127 when `transparent`.
std::map<uint32_t, uint32_t> RandomColours(std::mt19937& random, unsigned colours, uint32_t mask = 0xFFFFFF,
                                           bool transparent = false);

}  // namespace testsupport

/*
 * Runs programs as child processes under chosen limits and collects their exit status and output,
 * and builds, writes and decodes small images and animations for tests to compare. Pixels travel
 * as 32-bit words in gd's layout, red, green and blue in the low three bytes and above them an
 * alpha from 0 (opaque) to 127 (transparent), so decoded GIF, WebP and still pictures can be
 * compared directly. A child's output passes through files in a temporary directory that are read
 * back once it has ended. Decoders report trouble through an ok flag, while failed process or
 * encoder setup throws.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gd.h>
#include <gif_lib.h>
#include <webp/demux.h>

namespace testsupport {

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so the pattern is copied into a writable
    // buffer with its own terminating zero.
    std::string pattern = (std::filesystem::temp_directory_path() / "framefuse-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // The overload taking an error code is used so that a failed removal is not thrown out of a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

RunResult Run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    return RunUnder(program, args, cwd, RunConditions{});
}

// Status is the child's exit code, or -1 when a signal ended it. The child exits with 126 when a
// limit or the change of user cannot be applied and with 127 when it cannot open its files, enter
// cwd or start the program, so a program using those codes itself looks the same.
RunResult RunUnder(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                   const RunConditions& conditions) {
    // Output goes to temporary files rather than pipes so a chatty child can
    // never block on a full pipe while we wait for it.
    TempDir io;
    chmod(io.path().c_str(), 0777);  // also for a child that runs as nobody
    std::string outPath = io.file("out"), errPath = io.file("err");
    int closedPipe[2] = {-1, -1};
    if (conditions.standardOutput == RunConditions::Stdout::ClosedPipe && pipe(closedPipe) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Both files are opened before chdir, so their paths still resolve against the parent's
        // directory, and before the limits and the change of user take effect.
        int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        // _exit leaves without running the exit handlers or flushing the stdio buffers that fork
        // copied from the parent.
        if (o < 0 || e < 0 || chdir(cwd.c_str()) != 0) _exit(127);
        switch (conditions.standardOutput) {
        case RunConditions::Stdout::File: dup2(o, 1); break;
        case RunConditions::Stdout::Closed: close(1); break;
        case RunConditions::Stdout::ClosedPipe:
            // Nobody will ever read: every write to it fails.
            close(closedPipe[0]);
            dup2(closedPipe[1], 1);
            close(closedPipe[1]);
            break;
        }
        dup2(e, 2);
        close(o);
        close(e);
        // An ignored signal stays ignored across exec, so a parent that ignores these two would
        // pass that on. With the default action restored, an unhandled SIGPIPE or SIGXFSZ kills
        // the program and shows up as status -1.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        // Zero means no limit. The limit is in bytes and also covers the captured output and error
        // files, since these are regular files.
        if (conditions.fileSizeLimit) {
            struct rlimit limit = {conditions.fileSizeLimit, conditions.fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        // Limits survive exec, so this one also counts the memory mapped while the program and its
        // libraries load.
        if (conditions.addressSpaceLimit) {
            struct rlimit limit = {conditions.addressSpaceLimit, conditions.addressSpaceLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        // The group has to change first, because after setuid the process no longer has the right
        // to change it. When the tests do not run as root the child simply keeps the current user.
        if (conditions.asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        // putenv stores the pointer, not a copy. The strings belong to conditions, which stays
        // alive in the child until execv passes the environment on.
        for (const std::string& entry : conditions.environment) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, and a relative program path is resolved after the chdir
        // above. It returns only on failure.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (closedPipe[0] >= 0) {
        close(closedPipe[0]);
        close(closedPipe[1]);
    }
    int wstatus = 0;
    // Waiting comes before reading, so the files hold all that the program itself wrote; they
    // vanish with io when this function returns.
    waitpid(pid, &wstatus, 0);
    RunResult r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

void WritePalettedImage(const std::string& path, bool gif, int alpha) {
    gdImagePtr im = gdImageCreate(3, 1);
    // Entries are allocated in order into an empty palette, giving three distinct colours, of
    // which just the last takes the caller's alpha on gd's 0 to 127 scale.
    const int entries[3] = {gdImageColorAllocateAlpha(im, 10, 20, 30, 0), gdImageColorAllocateAlpha(im, 255, 0, 128, 0),
                            gdImageColorAllocateAlpha(im, 1, 2, 3, alpha)};
    for (int x = 0; x < 3; ++x) gdImageSetPixel(im, x, 0, entries[x]);
    int size = 0;
    void* data = gif ? gdImageGifPtr(im, &size) : gdImagePngPtrEx(im, &size, 1);
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), size);
    gdFree(data);
    gdImageDestroy(im);
}

// Words are taken row by row, and there must be at least width * height of them.
void WritePng(const std::string& path, const std::vector<uint32_t>& words, unsigned width, unsigned height) {
    gdImagePtr im = gdImageCreateTrueColor(static_cast<int>(width), static_cast<int>(height));
    // With blending on, gd would mix a translucent word into the black canvas; switched off, the
    // word is stored as given. The save flag on the next line is what carries its alpha into the
    // PNG.
    gdImageAlphaBlending(im, 0);
    gdImageSaveAlpha(im, 1);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            gdImageSetPixel(im, static_cast<int>(x), static_cast<int>(y), static_cast<int>(words[y * width + x]));
    int size = 0;
    void* data = gdImagePngPtrEx(im, &size, 1);
    gdImageDestroy(im);
    std::ofstream f(path, std::ios::binary);
    f.write(static_cast<const char*>(data), size);
    gdFree(data);
}

// On failure the returned picture has ok unset and no words.
Picture ReadImage(const std::string& path) {
    Picture p;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return p;
    gdImagePtr im = gdImageCreateFromPng(f);
    // The failed PNG attempt has already consumed bytes, so the next decoder must start again from
    // the beginning of the file.
    if (!im) { rewind(f); im = gdImageCreateFromGif(f); }
    if (!im) { rewind(f); im = gdImageCreateFromJpeg(f); }
    fclose(f);
    if (!im) return p;
    p.width = static_cast<unsigned>(gdImageSX(im));
    p.height = static_cast<unsigned>(gdImageSY(im));
    p.words.resize(static_cast<size_t>(p.width) * p.height);
    for (unsigned y = 0; y < p.height; ++y)
        for (unsigned x = 0; x < p.width; ++x)
            p.words[y * p.width + x] = static_cast<uint32_t>(gdImageGetTrueColorPixel(im, static_cast<int>(x), static_cast<int>(y)));
    gdImageDestroy(im);
    p.ok = true;
    return p;
}

// The colour under a fully transparent pixel cannot be seen, so such words are made equal:
// 0x7F123456 becomes 0x7F000000, while 0x7E123456 stays as it is.
uint32_t Shown(uint32_t word) { return (word >> 24) == 127 ? 0x7F000000u : word; }

// Replays the GIF on a full-size screen and stores a copy of that screen per image, so frames
// covering a small rectangle still come out complete.
Animation DecodeGif(const std::string& path) {
    Animation a;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return a;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return a;
    }
    a.width = static_cast<unsigned>(gif->SWidth);
    a.height = static_cast<unsigned>(gif->SHeight);
    std::vector<uint32_t> screen(static_cast<size_t>(a.width) * a.height, 0x7F000000u);
    a.ok = true;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        // An image without a graphics control extension leaves the block untouched. The zero from
        // the initialiser would then make palette index 0 transparent, hence the explicit "none".
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        if (image.ImageDesc.ColorMap) ++a.localTables;
        const GifImageDesc& d = image.ImageDesc;
        // An image reaching past the screen would write outside the vector. Decoding stops with ok
        // cleared, and the frames gathered so far remain.
        if (!map || d.Left + d.Width > gif->SWidth || d.Top + d.Height > gif->SHeight) {
            a.ok = false;
            break;
        }
        // Saved before drawing, since DISPOSE_PREVIOUS has to bring back the screen as it was
        // without this image.
        const std::vector<uint32_t> before = screen;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                // A transparent index lets the pixel of the earlier frames show through.
                if (index == control.TransparentColor) continue;
                const GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
                screen[static_cast<size_t>(d.Top + y) * a.width + d.Left + x] =
                    static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
            }
        // Disposal happens after a frame has been shown, so the screen is stored first and altered
        // below for the next image. The delay is in hundredths of a second.
        a.frames.push_back({screen, static_cast<unsigned>(control.DelayTime)});
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x) screen[static_cast<size_t>(d.Top + y) * a.width + d.Left + x] = 0x7F000000u;
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
            screen = before;
        }
    }
    // The application extension of the loop count follows the screen.
    for (int i = 0; i < gif->ImageCount && !a.loopsForever; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            // The loop count spans two neighbouring blocks: the 11-byte application name, then
            // three bytes holding a 1 and a 16-bit count. Zero means forever; a finite count
            // leaves loopsForever unset.
            const ExtensionBlock& b = image.ExtensionBlocks[e];
            const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::string(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0" && next.ByteCount == 3 &&
                next.Bytes[0] == 1 && next.Bytes[1] == 0 && next.Bytes[2] == 0)
                a.loopsForever = true;
        }
    }
    DGifCloseFile(gif, &error);
    return a;
}

Animation DecodeWebp(const std::string& path) {
    Animation a;
    const std::string bytes = ReadFile(path);
    // WebPData merely points into bytes, which must therefore outlive the decoder.
    WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return a;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) return a;
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(decoder, &info)) {
        WebPAnimDecoderDelete(decoder);
        return a;
    }
    a.width = info.canvas_width;
    a.height = info.canvas_height;
    a.loopsForever = info.loop_count == 0;
    a.ok = true;
    int previous = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* rgba = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) {
            a.ok = false;
            break;
        }
        Animation::Frame frame;
        frame.words.resize(static_cast<size_t>(a.width) * a.height);
        for (size_t i = 0; i < frame.words.size(); ++i) {
            // The decoder hands out the whole composed canvas in a buffer it owns and reuses, so
            // the pixels are copied before the next frame is requested.
            const uint8_t* p = rgba + 4 * i;
            // gd's reading of an 8-bit alpha.
            const uint32_t alpha = 127u - (p[3] >> 1);
            // Alpha is inverted and halved to seven bits: 255 gives 0, 128 gives 63 and 0 gives
            // 127.
            frame.words[i] = alpha << 24 | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
        }
        // WebP timestamps mark the end of a frame in milliseconds, so the difference is its
        // duration, cut down to GIF's hundredths: ends at 40 and 75 give delays 4 and 3.
        frame.delay = static_cast<unsigned>(timestamp - previous) / 10;
        previous = timestamp;
        a.frames.push_back(std::move(frame));
    }
    WebPAnimDecoderDelete(decoder);
    return a;
}

// A file that cannot be opened yields an empty string, just like an empty file; FileExists tells
// the two apart.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

Truth ParseTruth(const std::string& text) {
    Truth truth;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // This line also starts with '#', so it must be recognised before comments are skipped.
        // The text after the 12-character prefix is kept even when it does not hold four numbers.
        if (line.rfind("# statusbar ", 0) == 0) {
            truth.barText = line.substr(12);
            truth.hasBar = std::sscanf(truth.barText.c_str(), "%d,%d,%d,%d", &truth.bar.x, &truth.bar.y,
                                       &truth.bar.w, &truth.bar.h) == 4;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        TruthLine l;
        int used = 0;
        // %n stores how many characters were read and does not add to the result of 5. For "3 1 -2
        // 10 20 nodetail" used is 12, and the remainder must equal " nodetail" exactly. Lines with
        // fewer than five numbers are dropped.
        if (std::sscanf(line.c_str(), "%d %d %d %d %d%n", &l.index, &l.dx, &l.dy, &l.x, &l.y, &used) == 5) {
            l.noDetail = line.compare(used, std::string::npos, " nodetail") == 0;
            truth.lines.push_back(l);
        }
    }
    return truth;
}

std::map<uint32_t, uint32_t> RandomColours(std::mt19937& random, unsigned colours, uint32_t mask, bool transparent) {
    std::map<uint32_t, uint32_t> histogram;
    // Repeated draws fall on the same key, so the loop runs until enough distinct words exist. The
    // mask must allow that many: without transparency, mask 0x3 can give no more than 4.
    while (histogram.size() < colours) {
        uint32_t w = random() & mask;
        if (transparent) w |= static_cast<uint32_t>(random() % 128) << 24;
        histogram[w] = 1;
    }
    return histogram;
}

namespace {

ColorMapObject* MakeMap(const std::vector<uint32_t>& colours) {
    // giflib accepts only table sizes that are powers of two, so 5 colours get a table of 8 with
    // the last three black. The caller frees the map.
    int size = 2;
    while (size < static_cast<int>(colours.size())) size *= 2;
    ColorMapObject* map = GifMakeMapObject(size, nullptr);
    for (int i = 0; i < size; ++i) {
        const uint32_t c = i < static_cast<int>(colours.size()) ? colours[static_cast<size_t>(i)] : 0;
        map->Colors[i] = GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                                      static_cast<GifByteType>(c)};
    }
    return map;
}

int AppendToString(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    // Reporting the full length tells giflib that the write succeeded.
    return length;
}

}  // namespace

std::string GifBytes(unsigned screenWidth, unsigned screenHeight, const std::vector<uint32_t>& globalColours,
                     const std::vector<GifImage>& images) {
    std::string bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, AppendToString, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    // Graphics control extensions belong to GIF89a, and the version has to be chosen before the
    // screen descriptor writes the header.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = globalColours.empty() ? nullptr : MakeMap(globalColours);
    EGifPutScreenDesc(gif, static_cast<int>(screenWidth), static_cast<int>(screenHeight), 8, 0, global);
    for (const GifImage& image : images) {
        GraphicsControlBlock control{image.disposal, false, 0, image.transparent};
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        // A graphics control extension applies to the image that follows, so it goes out before
        // the image descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
        ColorMapObject* local = image.localColours.empty() ? nullptr : MakeMap(image.localColours);
        EGifPutImageDesc(gif, static_cast<int>(image.left), static_cast<int>(image.top),
                         static_cast<int>(image.width), static_cast<int>(image.height), image.interlaced, local);
        std::vector<unsigned> order;
        if (image.interlaced) {
            // giflib writes lines in the order it is given them, so interlaced rows are sorted
            // here. For a height of 10 the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9.
            for (unsigned pass = 0; pass < 4; ++pass) {
                static const unsigned start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
                for (unsigned y = start[pass]; y < image.height; y += step[pass]) order.push_back(y);
            }
        } else {
            for (unsigned y = 0; y < image.height; ++y) order.push_back(y);
        }
        for (unsigned y : order) {
            // EGifPutLine wants a writable row, so the const indices are copied; they must cover
            // width * height pixels.
            std::vector<GifPixelType> row(image.indices.begin() + y * image.width,
                                          image.indices.begin() + (y + 1) * image.width);
            EGifPutLine(gif, row.data(), static_cast<int>(image.width));
        }
        if (local) GifFreeMapObject(local);
        // giflib's writer drops, without freeing, the copy of a local table
        // when the next image has none: done with once the image is written.
        if (gif->Image.ColorMap) {
            GifFreeMapObject(gif->Image.ColorMap);
            // Cleared so that giflib does not free the same table again later.
            gif->Image.ColorMap = nullptr;
        }
    }
    // Closing writes the trailer, so bytes is a complete GIF only from here on.
    EGifCloseFile(gif, &error);
    if (global) GifFreeMapObject(global);
    return bytes;
}

// The search runs once, on the first call, and later changes to PATH go unnoticed. The path is
// empty when no executable ffmpeg is found, which makes MakeVideo return false.
const std::string& FfmpegPath() {
    static const std::string path = [] {
        const char* env = std::getenv("PATH");
        std::istringstream dirs(env ? env : "/usr/bin:/bin");
        for (std::string dir; std::getline(dirs, dir, ':');) {
            const std::string candidate = dir + "/ffmpeg";
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        return std::string();
    }();
    return path;
}

// Halves the range between a limit taken to be too small and one taken to be enough, until they
// are neighbours. Neither starting bound is tried itself, so 1024 comes back if every tried limit
// fails.
unsigned long long FramefuseStartMegabytes(const std::string& cwd) {
    unsigned long long low = 8, high = 1024;
    while (high - low > 1) {
        const unsigned long long middle = (low + high) / 2;
        RunConditions limit;
        // Megabytes become bytes; the first try is (8 + 1024) / 2 = 516. Success lowers high,
        // while any other status raises low.
        limit.addressSpaceLimit = middle << 20;
        (RunUnder(FRAMEFUSE_BIN, {"--version"}, cwd, limit).status == 0 ? high : low) = middle;
    }
    return high;
}

bool MakeVideo(const std::string& pattern, const std::string& out, const std::vector<std::string>& options,
               std::string* err) {
    // ffmpeg applies options to the file named after them, so the frame rate here belongs to the
    // input pattern and the caller's options, placed behind it, to the output.
    std::vector<std::string> args = {"-nostdin", "-v", "error", "-y", "-framerate", "30", "-i", pattern};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(out);
    const RunResult r = Run(FfmpegPath(), args);
    if (err) *err = r.err;
    return r.status == 0;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testsupport

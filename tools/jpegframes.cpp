// jpegframes: turns the PNG frames of a scene (as scenegen writes them) into
// JPEG files, the way a capture tool or a video would hand them over, so
// that alignment can be judged on lossy input.
//
//   jpegframes --quality Q --chroma 420|444 [--every K] [--as-png] IN_DIR OUT_DIR
//
// Every IN_DIR/<name>.png whose name starts with "frame" becomes
// OUT_DIR/<name>.jpg, encoded with libjpeg at quality Q (1..100) and the
// given chroma subsampling (420: colour at half resolution both ways, the
// libjpeg default; 444: full resolution). With --every K only every K-th
// frame (the 1st, the K+1-th, ...) becomes JPEG and the others are copied
// as PNG, for runs that mix both. With --as-png every converted frame is
// decoded again and stored as PNG: lossy pictures in a lossless file, as
// frames taken from a video usually are. truth.txt and sprites.txt are
// copied.
// Transparency has no place in a JPEG file: such pixels keep their colour
// bits, as a screenshot would show them.

#include <gd.h>
#include <getopt.h>
#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "Usage: jpegframes --quality Q --chroma 420|444 [--every K] [--as-png] IN_DIR OUT_DIR\n"
    "Writes every IN_DIR/frame*.png as OUT_DIR/frame*.jpg (with --every K only\n"
    "every K-th frame, the others copied as PNG; with --as-png the JPEG decoded\n"
    "again into OUT_DIR/frame*.png) and copies truth.txt and sprites.txt.\n";

struct Options {
    int quality = 0;
    bool fullChroma = false;
    bool chromaGiven = false;
    int every = 1;
    bool asPng = false;
    fs::path in, out;
};

struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Encodes 8-bit RGB rows; false (after a message) when libjpeg refuses or
// the file cannot be written whole.
bool WriteJpeg(const fs::path& name, const std::vector<unsigned char>& rgb, int width, int height,
               const Options& o) {
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "jpegframes: cannot write %s: %s\n", name.c_str(), std::strerror(errno));
        return false;
    }
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = OnJpegError;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::fclose(file);
        std::fprintf(stderr, "jpegframes: libjpeg could not encode %s\n", name.c_str());
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, o.quality, TRUE);
    // Component 0 is luma; its sampling factors against the chroma
    // components' 1x1 decide the subsampling.
    const int factor = o.fullChroma ? 1 : 2;
    info.comp_info[0].h_samp_factor = factor;
    info.comp_info[0].v_samp_factor = factor;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(info.next_scanline) * width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const bool ok = std::fflush(file) == 0 && !std::ferror(file);
    if (std::fclose(file) != 0 || !ok) {
        std::fprintf(stderr, "jpegframes: cannot write %s\n", name.c_str());
        return false;
    }
    return true;
}

bool ConvertFrame(const fs::path& png, const fs::path& jpeg, const Options& o) {
    FILE* file = std::fopen(png.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "jpegframes: cannot read %s: %s\n", png.c_str(), std::strerror(errno));
        return false;
    }
    gdImagePtr image = gdImageCreateFromPng(file);
    std::fclose(file);
    if (!image) {
        std::fprintf(stderr, "jpegframes: %s is not a PNG file\n", png.c_str());
        return false;
    }
    const int w = gdImageSX(image), h = gdImageSY(image);
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = gdImageGetTrueColorPixel(image, x, y);
            unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<unsigned char>(gdTrueColorGetRed(c));
            p[1] = static_cast<unsigned char>(gdTrueColorGetGreen(c));
            p[2] = static_cast<unsigned char>(gdTrueColorGetBlue(c));
        }
    gdImageDestroy(image);
    return WriteJpeg(jpeg, rgb, w, h, o);
}

// The JPEG decoded and written as PNG in its place.
bool JpegToPng(const fs::path& jpeg, const fs::path& png) {
    FILE* in = std::fopen(jpeg.c_str(), "rb");
    gdImagePtr image = in ? gdImageCreateFromJpeg(in) : nullptr;
    if (in) std::fclose(in);
    if (!image) {
        std::fprintf(stderr, "jpegframes: cannot decode %s again\n", jpeg.c_str());
        return false;
    }
    FILE* out = std::fopen(png.c_str(), "wb");
    bool ok = out != nullptr;
    if (out) {
        gdImagePng(image, out);
        ok = std::fflush(out) == 0 && !std::ferror(out);
        ok = std::fclose(out) == 0 && ok;
    }
    gdImageDestroy(image);
    std::error_code error;
    fs::remove(jpeg, error);
    if (!ok) std::fprintf(stderr, "jpegframes: cannot write %s\n", png.c_str());
    return ok;
}

bool ParseInt(const char* text, long lo, long hi, int* value) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
    *value = static_cast<int>(v);
    return true;
}

// 0 to go on, otherwise the exit status.
int ParseOptions(int argc, char** argv, Options* o) {
    enum { kQuality = 1000, kChroma, kEvery, kAsPng, kHelp };
    static const option longOptions[] = {{"quality", required_argument, nullptr, kQuality},
                                         {"chroma", required_argument, nullptr, kChroma},
                                         {"every", required_argument, nullptr, kEvery},
                                         {"as-png", no_argument, nullptr, kAsPng},
                                         {"help", no_argument, nullptr, kHelp},
                                         {nullptr, 0, nullptr, 0}};
    auto bad = [](const char* what, const char* value) {
        std::fprintf(stderr, "jpegframes: bad value for %s: '%s'\n", what, value);
        return 2;
    };
    int c;
    while ((c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
        switch (c) {
        case kQuality: if (!ParseInt(optarg, 1, 100, &o->quality)) return bad("--quality", optarg); break;
        case kChroma:
            if (std::strcmp(optarg, "420") != 0 && std::strcmp(optarg, "444") != 0) return bad("--chroma", optarg);
            o->fullChroma = std::strcmp(optarg, "444") == 0;
            o->chromaGiven = true;
            break;
        case kEvery: if (!ParseInt(optarg, 1, 100000, &o->every)) return bad("--every", optarg); break;
        case kAsPng: o->asPng = true; break;
        case kHelp: std::fputs(kUsage, stdout); return -1;
        default: std::fputs(kUsage, stderr); return 2;
        }
    }
    if (argc - optind != 2 || o->quality == 0 || !o->chromaGiven) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    o->in = argv[optind];
    o->out = argv[optind + 1];
    return 0;
}

int Convert(const Options& o) {
    std::error_code error;
    std::vector<fs::path> frames;
    for (const auto& entry : fs::directory_iterator(o.in, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("frame", 0) == 0 && entry.path().extension() == ".png") frames.push_back(entry.path());
    }
    if (error) {
        std::fprintf(stderr, "jpegframes: cannot list %s: %s\n", o.in.c_str(), error.message().c_str());
        return 1;
    }
    if (frames.empty()) {
        std::fprintf(stderr, "jpegframes: no frame*.png in %s\n", o.in.c_str());
        return 1;
    }
    std::sort(frames.begin(), frames.end());
    fs::create_directories(o.out, error);
    if (error) {
        std::fprintf(stderr, "jpegframes: cannot create %s: %s\n", o.out.c_str(), error.message().c_str());
        return 1;
    }
    for (size_t k = 0; k < frames.size(); ++k) {
        const fs::path& png = frames[k];
        if (k % static_cast<size_t>(o.every) == 0) {
            fs::path jpeg = o.out / png.filename();
            jpeg.replace_extension(".jpg");
            if (!ConvertFrame(png, jpeg, o)) return 1;
            if (o.asPng && !JpegToPng(jpeg, o.out / png.filename())) return 1;
        } else if (!fs::copy_file(png, o.out / png.filename(), fs::copy_options::overwrite_existing, error)) {
            std::fprintf(stderr, "jpegframes: cannot copy %s: %s\n", png.c_str(), error.message().c_str());
            return 1;
        }
    }
    for (const char* side : {"truth.txt", "sprites.txt"}) {
        if (!fs::exists(o.in / side)) continue;
        if (!fs::copy_file(o.in / side, o.out / side, fs::copy_options::overwrite_existing, error)) {
            std::fprintf(stderr, "jpegframes: cannot copy %s: %s\n", side, error.message().c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const int status = ParseOptions(argc, argv, &o);
    if (status == -1) return 0;
    if (status != 0) return status;
    return Convert(o);
}

// artworld: renders a level of real 2D game art into one big PNG, for
// scenegen --world-image to cut camera paths from. Two sources that Debian
// ships in small data packages:
//
//   artworld deck --maps FILE --blocks FILE --level N --out FILE
//       a deck of a "maps" file in the format of the freedroid-data package
//       (blocks "begin_map" ... of xlen x ylen tile numbers, a level colour),
//       drawn with its tile sheet (64x64 tiles on a 66-pixel grid, one row
//       of tiles per level colour);
//   artworld level --level FILE --data DIR --out FILE
//       a level in the s-expression format of the pingus-data package: its
//       ground pieces and hot spots, each a picture under DIR/images with a
//       position and a rotation, drawn in depth order over a dark backdrop
//       of the level's size;
//   artworld checker --tiles A,B --objects FILE,... --out FILE
//       a checkerboard of two 32x32 tiles (the middles of pictures A and B,
//       such as two terrain pictures), which repeats every 64 pixels, strewn
//       with about one 10x10 object per 12800 pixels (the middle of one of
//       the object pictures, shifted a little at each reuse, so that no two
//       objects are alike), 1280x960 pixels.
//
// Every pixel of the result is opaque; partly transparent art is blended.

#include <gd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> words;  // gd truecolour words (7-bit alpha)
    uint32_t& at(int x, int y) { return words[static_cast<size_t>(y) * width + x]; }
    uint32_t at(int x, int y) const { return words[static_cast<size_t>(y) * width + x]; }
};

bool ReadPicture(const std::string& path, Picture* p) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    gdImagePtr im = gdImageCreateFromPng(f);
    if (!im) { std::rewind(f); im = gdImageCreateFromJpeg(f); }
    if (!im) { std::rewind(f); im = gdImageCreateFromGif(f); }
    std::fclose(f);
    if (!im) return false;
    p->width = gdImageSX(im);
    p->height = gdImageSY(im);
    p->words.resize(static_cast<size_t>(p->width) * p->height);
    for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x) p->at(x, y) = static_cast<uint32_t>(gdImageGetTrueColorPixel(im, x, y));
    gdImageDestroy(im);
    return true;
}

bool WritePicture(const std::string& path, const Picture& p) {
    gdImagePtr im = gdImageCreateTrueColor(p.width, p.height);
    if (!im) return false;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) im->tpixels[y][x] = static_cast<int>(p.at(x, y) & 0x00FFFFFFu);
    int size = 0;
    void* data = gdImagePngPtrEx(im, &size, 1);
    gdImageDestroy(im);
    if (!data) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    if (f) ok = std::fclose(f) == 0 && ok;
    gdFree(data);
    if (!ok) std::perror(path.c_str());
    return ok;
}

// Source pixel over destination pixel, by the source's 7-bit alpha.
uint32_t Over(uint32_t src, uint32_t dst) {
    const unsigned a = (src >> 24) & 0x7F;
    if (a == 0) return src & 0x00FFFFFFu;
    if (a == 127) return dst;
    const unsigned o = 127 - a;
    auto mix = [&](int shift) {
        return (((src >> shift) & 0xFF) * o + ((dst >> shift) & 0xFF) * a + 63) / 127 << shift;
    };
    return mix(16) | mix(8) | mix(0);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Value of an option "--name VALUE" in argv, or "" when absent.
std::string Option(int argc, char** argv, const char* name) {
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return "";
}

// ---------------------------------------------------------------------------
// Decks of tiles

int Deck(const std::string& mapsPath, const std::string& blocksPath, int level, const std::string& out) {
    constexpr int kTile = 64, kPitch = 66;
    Picture blocks;
    if (!ReadPicture(blocksPath, &blocks)) {
        std::fprintf(stderr, "artworld: cannot read the tile sheet %s\n", blocksPath.c_str());
        return 1;
    }
    const std::string text = ReadText(mapsPath);
    const std::string key = "Levelnumber: " + std::to_string(level) + "\n";
    size_t at = text.find(key);
    if (at == std::string::npos) {
        std::fprintf(stderr, "artworld: %s has no level %d\n", mapsPath.c_str(), level);
        return 1;
    }
    int xlen = 0, ylen = 0, colour = 0;
    const size_t xl = text.find("xlen of this level:", at), yl = text.find("ylen of this level:", at),
                 cl = text.find("color of this level:", at), map = text.find("begin_map", at);
    if (xl == std::string::npos || yl == std::string::npos || cl == std::string::npos || map == std::string::npos ||
        std::sscanf(text.c_str() + xl, "xlen of this level: %d", &xlen) != 1 ||
        std::sscanf(text.c_str() + yl, "ylen of this level: %d", &ylen) != 1 ||
        std::sscanf(text.c_str() + cl, "color of this level: %d", &colour) != 1 || xlen <= 0 || ylen <= 0 ||
        xlen > 512 || ylen > 512) {
        std::fprintf(stderr, "artworld: level %d of %s is not readable\n", level, mapsPath.c_str());
        return 1;
    }
    std::istringstream cells(text.substr(text.find('\n', map) + 1));
    const int tilesPerRow = blocks.width / kPitch, rows = (blocks.height + kPitch - kTile) / kPitch;
    Picture world;
    world.width = xlen * kTile;
    world.height = ylen * kTile;
    world.words.assign(static_cast<size_t>(world.width) * world.height, 0);
    for (int ty = 0; ty < ylen; ++ty) {
        for (int tx = 0; tx < xlen; ++tx) {
            int tile = 0;
            if (!(cells >> tile) || tile < 0 || tile >= tilesPerRow || colour < 0 || colour >= rows) {
                std::fprintf(stderr, "artworld: bad tile at %d,%d of level %d\n", tx, ty, level);
                return 1;
            }
            for (int y = 0; y < kTile; ++y)
                for (int x = 0; x < kTile; ++x)
                    world.at(tx * kTile + x, ty * kTile + y) =
                        Over(blocks.at(tile * kPitch + x, colour * kPitch + y), 0);
        }
    }
    return WritePicture(out, world) ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Levels of placed pictures

struct Piece {
    std::string image, modifier;
    double x = 0, y = 0, z = 0;
    bool remove = false;
};

// The text of the first "(name ..." after `from` and before `end`, or npos.
size_t Find(const std::string& text, const char* name, size_t from, size_t end) {
    const size_t at = text.find(name, from);
    return at < end ? at : std::string::npos;
}

// End of the parenthesised group that opens at `open`.
size_t GroupEnd(const std::string& text, size_t open) {
    int depth = 0;
    bool quoted = false;
    for (size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return i + 1;
    }
    return text.size();
}

std::string Quoted(const std::string& text, size_t at, size_t end) {
    const size_t a = text.find('"', at);
    if (a == std::string::npos || a >= end) return "";
    const size_t b = text.find('"', a + 1);
    return b == std::string::npos || b >= end ? "" : text.substr(a + 1, b - a - 1);
}

std::vector<Piece> ReadPieces(const std::string& text) {
    std::vector<Piece> pieces;
    for (const char* kind : {"(groundpiece", "(hotspot"}) {
        for (size_t at = text.find(kind); at != std::string::npos; at = text.find(kind, at + 1)) {
            const size_t end = GroupEnd(text, at);
            Piece p;
            const size_t image = Find(text, "(image", at, end), mod = Find(text, "(modifier", at, end),
                         pos = Find(text, "(position", at, end), type = Find(text, "(type", at, end);
            if (image == std::string::npos || pos == std::string::npos) continue;
            p.image = Quoted(text, image, end);
            if (mod != std::string::npos) p.modifier = Quoted(text, mod, end);
            if (type != std::string::npos) p.remove = Quoted(text, type, end) == "remove";
            if (std::sscanf(text.c_str() + pos, "(position %lf %lf %lf", &p.x, &p.y, &p.z) < 2) continue;
            pieces.push_back(p);
        }
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.z < b.z; });
    return pieces;
}

// The picture turned as the modifier says: ROT0, ROT90, ROT180, ROT270,
// each optionally followed by FLIP (mirrored left to right afterwards).
Picture Turned(const Picture& p, const std::string& modifier) {
    const int quarter = modifier.rfind("ROT90", 0) == 0 ? 1 : modifier.rfind("ROT180", 0) == 0 ? 2
                        : modifier.rfind("ROT270", 0) == 0 ? 3 : 0;
    const bool flip = modifier.find("FLIP") != std::string::npos;
    Picture t;
    t.width = quarter % 2 ? p.height : p.width;
    t.height = quarter % 2 ? p.width : p.height;
    t.words.resize(p.words.size());
    for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            const int fx = flip ? t.width - 1 - x : x;
            int sx = fx, sy = y;
            if (quarter == 1) sx = y, sy = p.height - 1 - fx;
            if (quarter == 2) sx = p.width - 1 - fx, sy = p.height - 1 - y;
            if (quarter == 3) sx = p.width - 1 - y, sy = fx;
            t.at(x, y) = p.at(sx, sy);
        }
    }
    return t;
}

int Level(const std::string& levelPath, const std::string& data, const std::string& out) {
    const std::string text = ReadText(levelPath);
    int width = 0, height = 0;
    const size_t size = text.find("(levelsize");
    if (size == std::string::npos || std::sscanf(text.c_str() + size, "(levelsize %d %d", &width, &height) != 2 ||
        width < 16 || height < 16 || width > 16384 || height > 16384) {
        std::fprintf(stderr, "artworld: %s has no usable level size\n", levelPath.c_str());
        return 1;
    }
    const uint32_t backdrop = 0x0A0C18;
    Picture world;
    world.width = width;
    world.height = height;
    world.words.assign(static_cast<size_t>(width) * height, backdrop);
    std::map<std::string, Picture> loaded;
    unsigned drawn = 0;
    for (const Piece& piece : ReadPieces(text)) {
        auto found = loaded.find(piece.image);
        if (found == loaded.end()) {
            Picture p;
            if (!ReadPicture(data + "/images/" + piece.image + ".png", &p) &&
                !ReadPicture(data + "/images/" + piece.image + ".jpg", &p))
                p = Picture();  // pictures defined only by sprite resources are left out
            found = loaded.emplace(piece.image, p).first;
        }
        if (found->second.words.empty()) continue;
        const Picture p = Turned(found->second, piece.modifier);
        const int left = static_cast<int>(piece.x), top = static_cast<int>(piece.y);
        for (int y = std::max(0, -top); y < p.height && top + y < height; ++y) {
            for (int x = std::max(0, -left); x < p.width && left + x < width; ++x) {
                uint32_t& d = world.at(left + x, top + y);
                const uint32_t s = p.at(x, y);
                if (piece.remove) {
                    if (((s >> 24) & 0x7F) < 64) d = backdrop;
                } else {
                    d = Over(s, d);
                }
            }
        }
        ++drawn;
    }
    if (drawn == 0) {
        std::fprintf(stderr, "artworld: no picture of %s was found under %s/images\n", levelPath.c_str(), data.c_str());
        return 1;
    }
    return WritePicture(out, world) ? 0 : 1;
}

// ---------------------------------------------------------------------------
// A checkerboard of two tiles with small objects

std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> items;
    for (size_t start = 0; start < list.size();) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) items.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// The side x side square around the middle of `p`, shifted by (sx, sy) and
// kept inside the picture, laid over what `to` holds from (x0, y0) on.
void CopyMiddle(const Picture& p, int side, int sx, int sy, Picture& to, int x0, int y0) {
    const int left = std::clamp((p.width - side) / 2 + sx, 0, std::max(0, p.width - side));
    const int top = std::clamp((p.height - side) / 2 + sy, 0, std::max(0, p.height - side));
    for (int y = 0; y < side && top + y < p.height; ++y)
        for (int x = 0; x < side && left + x < p.width; ++x)
            to.at(x0 + x, y0 + y) = Over(p.at(left + x, top + y), to.at(x0 + x, y0 + y));
}

int Checker(const std::string& tileList, const std::string& objectList, const std::string& out) {
    constexpr int kSide = 32, kObject = 10, kAreaPerObject = 12800, kWidth = 1280, kHeight = 960;
    const std::vector<std::string> tileFiles = SplitList(tileList), objectFiles = SplitList(objectList);
    if (tileFiles.size() != 2 || objectFiles.empty()) {
        std::fputs("artworld: checker needs two tiles and at least one object picture\n", stderr);
        return 2;
    }
    Picture tiles[2];
    std::vector<Picture> objects(objectFiles.size());
    for (int i = 0; i < 2; ++i)
        if (!ReadPicture(tileFiles[i], &tiles[i]) || tiles[i].width < kSide || tiles[i].height < kSide) {
            std::fprintf(stderr, "artworld: cannot read a %dx%d tile from %s\n", kSide, kSide, tileFiles[i].c_str());
            return 1;
        }
    for (size_t i = 0; i < objects.size(); ++i)
        if (!ReadPicture(objectFiles[i], &objects[i])) {
            std::fprintf(stderr, "artworld: cannot read %s\n", objectFiles[i].c_str());
            return 1;
        }
    Picture world;
    world.width = kWidth;
    world.height = kHeight;
    world.words.assign(static_cast<size_t>(kWidth) * kHeight, 0);
    for (int ty = 0; ty < kHeight / kSide; ++ty)
        for (int tx = 0; tx < kWidth / kSide; ++tx)
            CopyMiddle(tiles[(tx + ty) & 1], kSide, 0, 0, world, tx * kSide, ty * kSide);
    // A fixed sequence of our own (splitmix64), the same on every platform.
    uint64_t state = 0x5EED;
    auto next = [&state](int range) {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<int>((z ^ (z >> 31)) % static_cast<uint64_t>(range));
    };
    const int count = kWidth * kHeight / kAreaPerObject;
    const int n = static_cast<int>(objects.size());
    for (int i = 0; i < count; ++i) {
        const int shift = 3 * (i / n);
        const int x = next(kWidth - kObject + 1), y = next(kHeight - kObject + 1);
        CopyMiddle(objects[i % n], kObject, (shift % 21) - 10, (shift / 21 % 21) - 10, world, x, y);
    }
    return WritePicture(out, world) ? 0 : 1;
}

const char kUsage[] =
    "Usage: artworld deck --maps FILE --blocks FILE --level N --out FILE\n"
    "       artworld level --level FILE --data DIR --out FILE\n"
    "       artworld checker --tiles A,B --objects FILE,... --out FILE\n";

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string out = Option(argc, argv, "--out");
    if (mode == "deck" && !out.empty()) {
        const std::string maps = Option(argc, argv, "--maps"), blocks = Option(argc, argv, "--blocks"),
                          level = Option(argc, argv, "--level");
        if (!maps.empty() && !blocks.empty() && !level.empty()) return Deck(maps, blocks, std::atoi(level.c_str()), out);
    }
    if (mode == "level" && !out.empty()) {
        const std::string level = Option(argc, argv, "--level"), data = Option(argc, argv, "--data");
        if (!level.empty() && !data.empty()) return Level(level, data, out);
    }
    if (mode == "checker" && !out.empty()) {
        const std::string tiles = Option(argc, argv, "--tiles"), objects = Option(argc, argv, "--objects");
        if (!tiles.empty() && !objects.empty()) return Checker(tiles, objects, out);
    }
    std::fputs(kUsage, stderr);
    return 2;
}

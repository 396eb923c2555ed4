// scenegen: writes a deterministic synthetic "scrolling game" for tests and
// benchmarks: numbered PNG frames cut from a tile-map world by a moving
// camera, plus the truth of where the camera was.
//
//   scenegen --out DIR --frames N --width W --height H --seed S
//            [--path steady|jumps|back|mixed|still] [--world WWxWH]
//            [--world-image FILE] [--tiles32] [--sparse] [--statusbar]
//            [--barrows R] [--sprites K] [--spritesize A[-B]] [--flock] [--transparent]
//            [--flat] [--blank KIND@INDEX,...] [--prefix NAME] [--barbottom]
//            [--gap R] [--checker] [--companion] [--sprite-images FILE,...]
//
// Files written into DIR:
//   NAME0000.png ...   the frames (NAME defaults to "frame"; at least four digits)
//   world.png          the clean world (no sprites, no status bar, no holes)
//   truth.txt          comment lines starting with '#', then one line per frame
//                      "index dx dy x y": the camera motion against the previous
//                      frame (0 0 for the first) and the camera's top-left corner
//                      in world coordinates. With --statusbar a comment line
//                      "# statusbar x,y,w,h" gives the bar's rectangle in frame
//                      coordinates (ready for --mask). A frame that shows
//                      nothing but one flat colour outside the status bar
//                      while the camera moves (--gap) has a sixth field
//                      "nodetail": nothing in it can tell where it is.
//   sprites.txt        with --sprites: one line "index x y w h" per sprite and
//                      frame, the sprite's bounding box in frame coordinates.
//
// Every frame equals the world crop at its truth position except inside the
// status bar, inside sprite boxes and at fully transparent pixels (alpha 127,
// colour bits kept from the world), which --transparent punches into every
// third frame starting with frame 1, and except the frames that --blank
// replaces. The camera stands still over a blank frame (and over the three
// frames of a fade), so the truth of such a frame is the previous frame's
// position.
//
// Each feature draws from its own random stream derived from the seed, so
// turning sprites, the status bar or holes on or off never changes the world
// or the camera path. The generator is our own (splitmix64), so the pixels are
// the same on every platform.

#include <gd.h>
#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kTile = 16;         // tile edge in pixels
constexpr int kTexturedTiles = 32;
constexpr int kFlatTiles = 4;
constexpr int kSpriteSize = 12;

// ---------------------------------------------------------------------------
// Random numbers

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi] (inclusive); lo when the range is empty.
    int Range(int lo, int hi) {
        if (hi <= lo) return lo;
        return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }
    int Sign() { return (Next() & 1) ? 1 : -1; }

private:
    uint64_t state_;
};

// Independent streams: one per feature, so features do not disturb each other.
enum Stream : uint64_t {
    kWorldStream = 1, kPathStream, kSpriteStream, kHoleStream, kTileStream, kSizeStream, kRoomStream,
    kBlankStream, kSparseStream, kCheckerStream
};
Rng StreamRng(uint64_t seed, uint64_t stream, uint64_t index = 0) {
    Rng mix(seed ^ (stream * 0xD1B54A32D192ED03ull) ^ (index * 0x8CB92BA72F3D8DD7ull));
    mix.Next();
    return Rng(mix.Next());
}

uint32_t Rgb(int r, int g, int b) {
    auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return (c(r) << 16) | (c(g) << 8) | c(b);
}

// ---------------------------------------------------------------------------
// Options

// A frame that --blank replaces: what it shows instead of the world.
enum class BlankKind { Transparent, Few, Black, Colour, Fade };
struct Blank {
    BlankKind kind;
    int index;
};

struct Options {
    std::string out;
    std::string worldImage;
    std::string prefix = "frame";
    std::string path = "mixed";
    int frames = 0, width = 0, height = 0;
    int worldWidth = 0, worldHeight = 0;  // 0: derived from the frame size
    uint64_t seed = 0;
    bool seedGiven = false;
    bool statusBar = false, transparent = false, flat = false, tiles32 = false, sparse = false, flock = false;
    bool barBottom = false, checker = false, companion = false;
    int gap = 0;  // rows of the flat band across the world's middle
    std::vector<std::string> spriteImages;
    int barRows = 0;  // 0: the default height
    int sprites = 0;
    int spriteMin = 12, spriteMax = 12;
    std::vector<Blank> blanks;
};

const char kUsage[] =
    "Usage: scenegen --out DIR --frames N --width W --height H --seed S [options]\n"
    "Writes a synthetic scrolling game: DIR/<prefix>0000.png ..., DIR/world.png,\n"
    "DIR/truth.txt (\"index dx dy x y\" per frame: motion against the previous\n"
    "frame, camera top-left in world coordinates) and, with sprites, DIR/sprites.txt\n"
    "(\"index x y w h\" per sprite and frame, in frame coordinates).\n"
    "\n"
    "  --out DIR          output directory (created if missing)\n"
    "  --frames N         number of frames, 1..100000\n"
    "  --width W          frame width, 16..4096\n"
    "  --height H         frame height, 16..4096\n"
    "  --seed S           unsigned seed; same seed, same files\n"
    "  --path KIND        camera path: steady (constant scroll, bouncing at the\n"
    "                     world's edges), jumps (scroll with jumps of 40..80 px),\n"
    "                     back (scroll that repeatedly returns over seen ground),\n"
    "                     mixed (segments of all of these and pauses; default),\n"
    "                     still (stands still for 50 frames, then scrolls a while),\n"
    "                     cross (a steady scroll of 3..4 rows a frame down through\n"
    "                     the world's middle, where --gap puts its band)\n"
    "  --world WxH        world size (default 4*W x 3*H); at least the frame size,\n"
    "                     at most 64 Mpixels\n"
    "  --world-image FILE the world is this PNG, GIF or JPEG (made opaque over\n"
    "                     black) instead of generated tiles; --world is ignored\n"
    "  --tiles32          rooms floored with one 32x32 tile that repeats, a few\n"
    "                     objects on the floors, walls between the rooms\n"
    "  --sparse           islands of detail in one flat colour that covers more\n"
    "                     than 60% of the world\n"
    "  --statusbar        a fixed bar with changing digits over the top rows;\n"
    "                     truth.txt gets \"# statusbar x,y,w,h\"\n"
    "  --barrows R        the status bar's height in rows (default 16, or 8 for\n"
    "                     frames under 96 rows)\n"
    "  --sprites K        K small sprites (0..64) moving on their own\n"
    "  --spritesize A[-B] sprite edge in pixels, or drawn per sprite from A..B\n"
    "                     (4..256, default 12)\n"
    "  --flock            all sprites start with the same velocity (a group that\n"
    "                     marches together until it meets the frame's edges)\n"
    "  --blank LIST       frames that show no world: KIND@INDEX, comma separated;\n"
    "                     KIND transparent (all alpha 127), few (transparent but\n"
    "                     for four pixels), black, colour (one flat colour) or\n"
    "                     fade (INDEX..INDEX+2 darken to black)\n"
    "  --transparent      every third frame from frame 1 gets rectangular holes\n"
    "                     of fully transparent pixels (alpha 127)\n"
    "  --flat             add large flat areas (a sky band and flat blocks)\n"
    "  --barbottom        the status bar covers the bottom rows instead\n"
    "  --gap R            a band of R rows of one flat colour across the middle\n"
    "                     of the world (generated or image), the rows below it\n"
    "                     moved down; frames that show only the band are marked\n"
    "                     \"nodetail\" in truth.txt\n"
    "  --checker          the world is two 32x32 tiles in a checkerboard (a\n"
    "                     pattern that repeats every 64 px) with sparse unique\n"
    "                     10x10 objects, about six to a frame\n"
    "  --companion        the first sprite walks on screen with the camera's\n"
    "                     last motion (keeping on through pauses), so that it\n"
    "                     moves through the world twice as fast as the camera\n"
    "  --sprite-images F,...  sprites are these pictures (PNG, GIF or JPEG), one\n"
    "                     after the other, instead of drawn shapes; their size\n"
    "                     is the picture's (--spritesize is ignored)\n"
    "  --prefix NAME      frame file prefix (default \"frame\")\n"
    "  --help             this text\n";

bool ParseInt(const char* text, long lo, long hi, int* value) {
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
    *value = static_cast<int>(v);
    return true;
}

bool ParseSize(const char* text, int* w, int* h) {
    unsigned a = 0, b = 0;
    int used = 0;
    if (std::sscanf(text, "%ux%u%n", &a, &b, &used) != 2 || text[used] != '\0') return false;
    // At most 64 Mpixels: the world is held in memory whole.
    if (a < 16 || b < 16 || a > 65536 || b > 65536 || uint64_t{a} * b > (uint64_t{1} << 26)) return false;
    *w = static_cast<int>(a);
    *h = static_cast<int>(b);
    return true;
}

// "KIND@INDEX,..." for --blank.
bool ParseBlanks(const char* text, std::vector<Blank>* out) {
    static const struct {
        const char* name;
        BlankKind kind;
    } kinds[] = {{"transparent", BlankKind::Transparent}, {"few", BlankKind::Few}, {"black", BlankKind::Black},
                 {"colour", BlankKind::Colour}, {"fade", BlankKind::Fade}};
    std::string all = text;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos) end = all.size();
        const std::string item = all.substr(start, end - start);
        const size_t at = item.find('@');
        if (at == std::string::npos) return false;
        int index = 0;
        if (!ParseInt(item.c_str() + at + 1, 0, 100000, &index)) return false;
        bool known = false;
        for (const auto& k : kinds) {
            if (item.compare(0, at, k.name) == 0 && std::strlen(k.name) == at) {
                out->push_back({k.kind, index});
                known = true;
            }
        }
        if (!known) return false;
        start = end + 1;
    }
    return true;
}

// Returns 0 to go on, otherwise the exit status (after printing why).
int ParseOptions(int argc, char** argv, Options* o) {
    enum { kOut = 1000, kFrames, kWidth, kHeight, kSeed, kPath, kWorld, kStatus, kSprites,
           kTransparent, kFlat, kPrefix, kHelp, kWorldImage, kTiles32, kSparse, kBarRows, kSpriteSizeOption,
           kBlank, kFlock, kBarBottom, kGap, kChecker, kCompanion, kSpriteImages };
    static const option longOptions[] = {
        {"out", required_argument, nullptr, kOut},
        {"frames", required_argument, nullptr, kFrames},
        {"width", required_argument, nullptr, kWidth},
        {"height", required_argument, nullptr, kHeight},
        {"seed", required_argument, nullptr, kSeed},
        {"path", required_argument, nullptr, kPath},
        {"world", required_argument, nullptr, kWorld},
        {"world-image", required_argument, nullptr, kWorldImage},
        {"statusbar", no_argument, nullptr, kStatus},
        {"sprites", required_argument, nullptr, kSprites},
        {"transparent", no_argument, nullptr, kTransparent},
        {"flat", no_argument, nullptr, kFlat},
        {"prefix", required_argument, nullptr, kPrefix},
        {"tiles32", no_argument, nullptr, kTiles32},
        {"sparse", no_argument, nullptr, kSparse},
        {"barrows", required_argument, nullptr, kBarRows},
        {"spritesize", required_argument, nullptr, kSpriteSizeOption},
        {"blank", required_argument, nullptr, kBlank},
        {"flock", no_argument, nullptr, kFlock},
        {"barbottom", no_argument, nullptr, kBarBottom},
        {"gap", required_argument, nullptr, kGap},
        {"checker", no_argument, nullptr, kChecker},
        {"companion", no_argument, nullptr, kCompanion},
        {"sprite-images", required_argument, nullptr, kSpriteImages},
        {"help", no_argument, nullptr, kHelp},
        {nullptr, 0, nullptr, 0}};
    auto bad = [](const char* what, const char* value) {
        std::fprintf(stderr, "scenegen: bad value for %s: '%s'\n", what, value);
        return 2;
    };
    int c;
    while ((c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
        switch (c) {
        case kOut: o->out = optarg; break;
        case kFrames: if (!ParseInt(optarg, 1, 100000, &o->frames)) return bad("--frames", optarg); break;
        case kWidth: if (!ParseInt(optarg, 16, 4096, &o->width)) return bad("--width", optarg); break;
        case kHeight: if (!ParseInt(optarg, 16, 4096, &o->height)) return bad("--height", optarg); break;
        case kSeed: {
            errno = 0;
            char* end = nullptr;
            unsigned long long v = std::strtoull(optarg, &end, 10);
            if (errno != 0 || end == optarg || *end != '\0' || optarg[0] == '-') return bad("--seed", optarg);
            o->seed = v;
            o->seedGiven = true;
            break;
        }
        case kPath:
            o->path = optarg;
            if (o->path != "steady" && o->path != "jumps" && o->path != "back" && o->path != "mixed" &&
                o->path != "still" && o->path != "cross")
                return bad("--path", optarg);
            break;
        case kWorld: if (!ParseSize(optarg, &o->worldWidth, &o->worldHeight)) return bad("--world", optarg); break;
        case kWorldImage: o->worldImage = optarg; break;
        case kStatus: o->statusBar = true; break;
        case kSprites: if (!ParseInt(optarg, 0, 64, &o->sprites)) return bad("--sprites", optarg); break;
        case kTransparent: o->transparent = true; break;
        case kFlat: o->flat = true; break;
        case kPrefix: o->prefix = optarg; break;
        case kTiles32: o->tiles32 = true; break;
        case kSparse: o->sparse = true; break;
        case kFlock: o->flock = true; break;
        case kBarBottom: o->barBottom = true; break;
        case kGap: if (!ParseInt(optarg, 1, 65536, &o->gap)) return bad("--gap", optarg); break;
        case kChecker: o->checker = true; break;
        case kCompanion: o->companion = true; break;
        case kSpriteImages: {
            std::string list = optarg;
            for (size_t start = 0; start <= list.size();) {
                size_t end = list.find(',', start);
                if (end == std::string::npos) end = list.size();
                if (end == start) return bad("--sprite-images", optarg);
                o->spriteImages.push_back(list.substr(start, end - start));
                start = end + 1;
            }
            break;
        }
        case kBarRows: if (!ParseInt(optarg, 1, 4096, &o->barRows)) return bad("--barrows", optarg); break;
        case kSpriteSizeOption: {
            unsigned a = 0, b = 0;
            int used = 0;
            const int n = std::sscanf(optarg, "%u%n-%u%n", &a, &used, &b, &used);
            if (n < 1 || optarg[used] != '\0') return bad("--spritesize", optarg);
            if (n == 1) b = a;
            if (a < 4 || b < a || b > 256) return bad("--spritesize", optarg);
            o->spriteMin = static_cast<int>(a);
            o->spriteMax = static_cast<int>(b);
            break;
        }
        case kBlank:
            if (!ParseBlanks(optarg, &o->blanks)) return bad("--blank", optarg);
            break;
        case kHelp: std::fputs(kUsage, stdout); return -1;
        default: std::fputs(kUsage, stderr); return 2;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "scenegen: unexpected argument '%s'\n", argv[optind]);
        return 2;
    }
    if (o->out.empty() || o->frames == 0 || o->width == 0 || o->height == 0 || !o->seedGiven) {
        std::fputs("scenegen: --out, --frames, --width, --height and --seed are required\n", stderr);
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (o->prefix.find('/') != std::string::npos) return bad("--prefix", o->prefix.c_str());
    if (o->barRows > o->height) return bad("--barrows", std::to_string(o->barRows).c_str());
    if (o->spriteMax > std::min(o->width, o->height)) {
        std::fputs("scenegen: sprites must fit into a frame\n", stderr);
        return 2;
    }
    if (o->worldWidth == 0) {
        o->worldWidth = 4 * o->width;
        o->worldHeight = 3 * o->height;
    }
    if (uint64_t{static_cast<unsigned>(o->worldWidth)} * static_cast<unsigned>(o->worldHeight) > (uint64_t{1} << 26)) {
        std::fputs("scenegen: the world would exceed 64 Mpixels; give a smaller --world\n", stderr);
        return 2;
    }
    if (o->worldWidth < o->width || o->worldHeight < o->height) {
        std::fputs("scenegen: the world must be at least as large as a frame\n", stderr);
        return 2;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// World: a grid of 16x16 tiles in the manner of pixel art. A textured tile
// has four colours of its own (base, shadow, highlight, accent): a structure
// (bricks, stripes, dots, rings, diagonal weave) in the accent colour and a
// random speckle of shadow and highlight over the base, so that every offset
// looks different while the frames stay as compressible as game screenshots.
// Runs of one tile make repeated patterns, flat tiles featureless areas.

using Tile = std::vector<uint32_t>;  // side * side words

Tile MakeTexturedTile(uint64_t seed, int index, int side = kTile) {
    Rng rng = StreamRng(seed, kTileStream, static_cast<uint64_t>(index));
    Tile t(static_cast<size_t>(side) * side);
    int br = rng.Range(40, 210), bg = rng.Range(40, 210), bb = rng.Range(40, 210);
    const uint32_t base = Rgb(br, bg, bb);
    const uint32_t shadow = Rgb(br * 3 / 5, bg * 3 / 5, bb * 3 / 5);
    const uint32_t highlight = Rgb(br + 45, bg + 45, bb + 45);
    const uint32_t accent = Rgb(br + rng.Range(-120, 120), bg + rng.Range(-120, 120), bb + rng.Range(-120, 120));
    int kind = rng.Range(0, 4);
    int phase = rng.Range(0, 15);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            bool structure = false;
            switch (kind) {
            case 0:  // bricks
                structure = (y % 8 == 0) || ((x + (y / 8) * 8 + phase) % 16 == 0);
                break;
            case 1:  // stripes
                structure = ((x + y + phase) / 3) % 2 == 0;
                break;
            case 2:  // dots
                structure = ((x + phase) % 5 < 2) && ((y + phase / 2) % 5 < 2);
                break;
            case 3: {  // ring
                int dx = x - 7 - phase % 3, dy = y - 7 - phase / 5;
                int d = dx * dx + dy * dy;
                structure = d > 12 && d < 40;
                break;
            }
            default:  // weave
                structure = ((x * 3 + y * 5 + phase) % 7) < 3;
                break;
            }
            int speckle = rng.Range(0, 9);
            t[y * side + x] = structure ? accent : speckle == 0 ? shadow : speckle == 1 ? highlight : base;
        }
    }
    return t;
}

struct World {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // row-major words, all opaque
};

// A world of the options' size whose pixel (x, y) is pixelAt(x, y).
template <typename PixelAt>
World PaintWorld(const Options& o, const PixelAt& pixelAt) {
    World w;
    w.width = o.worldWidth;
    w.height = o.worldHeight;
    w.pixels.resize(static_cast<size_t>(w.width) * w.height);
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) w.pixels[static_cast<size_t>(y) * w.width + x] = pixelAt(x, y);
    return w;
}

// Rooms of 32x32 cells, each floored with one tile that repeats, separated
// by walls of one tile; now and then an object tile stands on a floor. A
// camera over such a room sees the same picture again 32 pixels further on.
World MakeRoomWorld(const Options& o) {
    constexpr int kSide = 32, kFloors = 8, kObjects = 16;
    std::vector<Tile> tiles;
    for (int i = 0; i < kFloors + 1 + kObjects; ++i) tiles.push_back(MakeTexturedTile(o.seed, 100 + i, kSide));
    const int wall = kFloors;
    Rng rng = StreamRng(o.seed, kRoomStream);
    const int gw = (o.worldWidth + kSide - 1) / kSide, gh = (o.worldHeight + kSide - 1) / kSide;
    std::vector<int> grid(static_cast<size_t>(gw) * gh, wall);
    std::vector<int> columnStarts, rowStarts;
    for (int x = 0; x < gw; x += rng.Range(5, 10)) columnStarts.push_back(x);
    for (int y = 0; y < gh; y += rng.Range(4, 8)) rowStarts.push_back(y);
    columnStarts.push_back(gw);
    rowStarts.push_back(gh);
    for (size_t r = 0; r + 1 < rowStarts.size(); ++r) {
        for (size_t c = 0; c + 1 < columnStarts.size(); ++c) {
            const int floor = rng.Range(0, kFloors - 1);
            for (int y = rowStarts[r] + 1; y < rowStarts[r + 1]; ++y)
                for (int x = columnStarts[c] + 1; x < columnStarts[c + 1]; ++x)
                    grid[y * gw + x] = rng.Range(0, 11) == 0 ? kFloors + 1 + rng.Range(0, kObjects - 1) : floor;
        }
    }
    return PaintWorld(o, [&](int x, int y) {
        return tiles[grid[(y / kSide) * gw + x / kSide]][(y % kSide) * kSide + x % kSide];
    });
}

// Two tiles of 32x32 in a checkerboard, so that the picture repeats every
// 64 pixels, with small unique objects strewn over it: only they tell one
// repetition from the next.
World MakeCheckerWorld(const Options& o) {
    constexpr int kSide = 32, kObject = 10, kAreaPerObject = 12800;
    const Tile tiles[2] = {MakeTexturedTile(o.seed, 200, kSide), MakeTexturedTile(o.seed, 201, kSide)};
    World w = PaintWorld(
        o, [&](int x, int y) { return tiles[(x / kSide + y / kSide) & 1][(y % kSide) * kSide + x % kSide]; });
    Rng rng = StreamRng(o.seed, kCheckerStream);
    const long long objects = std::max(1LL, static_cast<long long>(w.width) * w.height / kAreaPerObject);
    for (long long i = 0; i < objects; ++i) {
        const int x0 = rng.Range(0, w.width - kObject), y0 = rng.Range(0, w.height - kObject);
        const uint32_t a = Rgb(rng.Range(0, 255), rng.Range(0, 255), rng.Range(0, 255));
        const uint32_t b = Rgb(rng.Range(0, 255), rng.Range(0, 255), rng.Range(0, 255));
        for (int y = 0; y < kObject; ++y)
            for (int x = 0; x < kObject; ++x)
                w.pixels[static_cast<size_t>(y0 + y) * w.width + x0 + x] = (rng.Next() & 1) ? a : b;
    }
    return w;
}

// Puts a band of `rows` rows of one colour across the world at its middle
// row; the rows from there on move down. The colour is the one most used
// on that row, so that over a level's dark backdrop the band continues it.
void InsertGap(World* w, int rows) {
    const size_t middle = static_cast<size_t>(w->height / 2) * w->width;
    std::vector<uint32_t> row(w->pixels.begin() + static_cast<std::ptrdiff_t>(middle),
                              w->pixels.begin() + static_cast<std::ptrdiff_t>(middle + w->width));
    std::sort(row.begin(), row.end());
    uint32_t colour = row[0];
    size_t best = 0;
    for (size_t i = 0, j; i < row.size(); i = j) {
        for (j = i; j < row.size() && row[j] == row[i]; ++j) {}
        if (j - i > best) best = j - i, colour = row[i];
    }
    w->pixels.insert(w->pixels.begin() + static_cast<std::ptrdiff_t>(middle), static_cast<size_t>(rows) * w->width,
                     colour);
    w->height += rows;
}

// The picture of a PNG, GIF or JPEG file; null, after saying why, when it
// cannot be read.
gdImagePtr OpenPicture(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::perror(path.c_str());
        return nullptr;
    }
    gdImagePtr im = gdImageCreateFromPng(f);
    if (!im) { std::rewind(f); im = gdImageCreateFromGif(f); }
    if (!im) { std::rewind(f); im = gdImageCreateFromJpeg(f); }
    std::fclose(f);
    if (!im) std::fprintf(stderr, "scenegen: cannot read %s as PNG, GIF or JPEG\n", path.c_str());
    return im;
}

// Opaque words from a picture file: partly transparent pixels are blended
// over black, as a screen would show them.
bool LoadWorldImage(const std::string& path, World* w) {
    gdImagePtr im = OpenPicture(path);
    if (!im) return false;
    w->width = gdImageSX(im);
    w->height = gdImageSY(im);
    w->pixels.resize(static_cast<size_t>(w->width) * w->height);
    for (int y = 0; y < w->height; ++y) {
        for (int x = 0; x < w->width; ++x) {
            const uint32_t p = static_cast<uint32_t>(gdImageGetTrueColorPixel(im, x, y));
            const int opacity = 127 - static_cast<int>((p >> 24) & 0x7F);
            auto channel = [&](int shift) { return static_cast<int>((p >> shift) & 0xFF) * opacity / 127; };
            w->pixels[static_cast<size_t>(y) * w->width + x] = Rgb(channel(16), channel(8), channel(0));
        }
    }
    gdImageDestroy(im);
    return true;
}

World MakeWorld(const Options& o) {
    if (o.tiles32) return MakeRoomWorld(o);
    if (o.checker) return MakeCheckerWorld(o);
    std::vector<Tile> tiles;
    for (int i = 0; i < kTexturedTiles; ++i) tiles.push_back(MakeTexturedTile(o.seed, i));
    Rng rng = StreamRng(o.seed, kWorldStream);
    for (int i = 0; i < kFlatTiles; ++i)
        tiles.push_back(Tile(kTile * kTile, Rgb(rng.Range(0, 255), rng.Range(0, 255), rng.Range(0, 255))));
    const int flatBase = kTexturedTiles;

    const int gw = (o.worldWidth + kTile - 1) / kTile, gh = (o.worldHeight + kTile - 1) / kTile;
    std::vector<int> grid(static_cast<size_t>(gw) * gh);
    for (int& cell : grid) cell = rng.Range(0, kTexturedTiles - 1);
    auto fill = [&](int cx, int cy, int w, int h, int tile) {
        for (int y = std::max(cy, 0); y < std::min(cy + h, gh); ++y)
            for (int x = std::max(cx, 0); x < std::min(cx + w, gw); ++x) grid[y * gw + x] = tile;
    };
    // Repeated patterns: short runs of one tile, horizontal or vertical.
    for (int i = 0, n = std::max(1, gw * gh / 40); i < n; ++i) {
        int len = rng.Range(3, 6), tile = rng.Range(0, kTexturedTiles - 1);
        int cx = rng.Range(0, gw - 1), cy = rng.Range(0, gh - 1);
        if (rng.Next() & 1) fill(cx, cy, len, 1, tile); else fill(cx, cy, 1, len, tile);
    }
    // Small flat patches.
    for (int i = 0, n = std::max(1, gw * gh / 80); i < n; ++i)
        fill(rng.Range(0, gw - 1), rng.Range(0, gh - 1), rng.Range(1, 3), rng.Range(1, 2),
             flatBase + rng.Range(0, kFlatTiles - 1));
    if (o.flat) {
        fill(0, 0, gw, std::max(1, gh / 4), flatBase);  // sky band
        for (int i = 0, n = std::max(1, gw * gh / 200); i < n; ++i)
            fill(rng.Range(0, gw - 1), rng.Range(gh / 4, gh - 1), rng.Range(4, 8), rng.Range(2, 4),
                 flatBase + rng.Range(1, kFlatTiles - 1));
    }
    if (o.sparse) {
        // Darkness everywhere but on islands that keep their tiles, until
        // the islands cover a third of the world.
        Rng islands = StreamRng(o.seed, kSparseStream);
        std::vector<uint8_t> keep(grid.size(), 0);
        size_t kept = 0;
        while (kept * 3 < grid.size()) {
            const int w = islands.Range(2, 7), h = islands.Range(2, 5);
            const int cx = islands.Range(0, gw - 1), cy = islands.Range(0, gh - 1);
            for (int y = cy; y < std::min(cy + h, gh); ++y)
                for (int x = cx; x < std::min(cx + w, gw); ++x)
                    if (!keep[y * gw + x]) keep[y * gw + x] = 1, ++kept;
        }
        tiles.push_back(Tile(kTile * kTile, Rgb(6, 8, 20)));
        for (size_t i = 0; i < grid.size(); ++i)
            if (!keep[i]) grid[i] = static_cast<int>(tiles.size()) - 1;
    }

    return PaintWorld(o, [&](int x, int y) {
        return tiles[grid[(y / kTile) * gw + x / kTile]][(y % kTile) * kTile + x % kTile];
    });
}

// ---------------------------------------------------------------------------
// Camera path

struct Point { int x, y; };

class Camera {
public:
    Camera(int maxX, int maxY, Rng& rng) : maxX_(maxX), maxY_(maxY) {
        pos_ = {rng.Range(0, maxX / 2), rng.Range(maxY / 4, maxY - maxY / 4)};
    }
    Point pos() const { return pos_; }
    void Place(Point p) { pos_ = {std::clamp(p.x, 0, maxX_), std::clamp(p.y, 0, maxY_)}; }
    // Moves by (dx, dy); an axis that would leave the world moves the other
    // way instead (and *flip is told so that a velocity can bounce).
    void Move(int dx, int dy, bool* flipX, bool* flipY) {
        *flipX = Axis(&pos_.x, dx, maxX_);
        *flipY = Axis(&pos_.y, dy, maxY_);
    }

private:
    static bool Axis(int* p, int d, int max) {
        int n = *p + d;
        bool flipped = false;
        if (n < 0 || n > max) {
            n = *p - d;
            flipped = true;
        }
        *p = std::clamp(n, 0, max);
        return flipped;
    }
    int maxX_, maxY_;
    Point pos_;
};

Point RandomVelocity(Rng& rng) { return {rng.Sign() * rng.Range(1, 4), rng.Range(-2, 2)}; }

Point RandomJump(Rng& rng) {
    Point j{0, 0};
    switch (rng.Range(0, 2)) {
    case 0: j.x = rng.Sign() * rng.Range(40, 80); j.y = rng.Range(-3, 3); break;
    case 1: j.y = rng.Sign() * rng.Range(40, 80); j.x = rng.Range(-3, 3); break;
    default: j.x = rng.Sign() * rng.Range(40, 80); j.y = rng.Sign() * rng.Range(40, 80); break;
    }
    return j;
}

std::vector<Point> MakePath(const Options& o) {
    Rng rng = StreamRng(o.seed, kPathStream);
    Camera cam(o.worldWidth - o.width, o.worldHeight - o.height, rng);
    std::vector<Point> path;
    path.reserve(o.frames);
    path.push_back(cam.pos());

    Point vel = RandomVelocity(rng);
    if (o.path == "cross") {
        // From a hundred rows above the band (or the world's middle) on down.
        vel = {rng.Sign() * rng.Range(1, 2), rng.Range(3, 4)};
        cam.Place({cam.pos().x, (o.worldHeight - o.gap) / 2 - o.height - 100});
        path[0] = cam.pos();
    }
    int countdown = 0;       // frames left in the current segment
    int segment = 0;         // mixed: 0 steady, 1 pause, 2 back, 3 jump then steady;
                             // still: 1 standing, 0 moving
    int forwardLength = 0;   // back: frames of the last forward leg
    bool backward = true;    // back: the first leg goes forward
    int nextJump = rng.Range(6, 15);
    for (int k = 1; k < o.frames; ++k) {
        Point d = vel;
        bool steady = true;  // d follows vel (and bounces with it)
        if (o.path == "jumps") {
            if (--nextJump <= 0) {
                d = RandomJump(rng);
                steady = false;
                nextJump = rng.Range(6, 15);
            }
        } else if (o.path == "back") {
            if (countdown <= 0) {
                backward = !backward;
                if (backward) {
                    countdown = rng.Range(forwardLength / 2, forwardLength);
                } else {
                    forwardLength = rng.Range(15, 40);
                    countdown = forwardLength;
                }
            }
            --countdown;
            if (backward) d = {-vel.x, -vel.y};
        } else if (o.path == "still") {
            if (countdown <= 0) {
                segment = 1 - segment;
                countdown = segment == 1 ? 50 : rng.Range(10, 25);
                if (segment == 0) vel = RandomVelocity(rng);
            }
            --countdown;
            if (segment == 1) d = {0, 0};
        } else if (o.path == "mixed") {
            bool jump = false;
            if (countdown <= 0) {
                countdown = rng.Range(8, 30);
                segment = rng.Range(0, 3);
                if (segment == 0) vel = RandomVelocity(rng);
                if (segment == 2) vel = {-vel.x, -vel.y};
                jump = segment == 3;
            }
            --countdown;
            if (jump) {
                d = RandomJump(rng);
                steady = false;
            } else if (segment == 1) {
                d = {0, 0};
            }
        }
        bool fx = false, fy = false;
        cam.Move(d.x, d.y, &fx, &fy);
        if (steady) {  // a steady scroll that hit an edge keeps its new direction
            if (fx) vel.x = -vel.x;
            if (fy) vel.y = -vel.y;
        }
        path.push_back(cam.pos());
    }
    return path;
}

// ---------------------------------------------------------------------------
// Frame decorations

struct Rect { int x, y, w, h; };

// Digits of a 3x5 pixel font, one row of three bits per entry, top row first.
const uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

Rect StatusBarRect(const Options& o) {
    int h = o.barRows ? o.barRows : o.height >= 96 ? 16 : 8;
    return {0, o.barBottom ? o.height - h : 0, o.width, h};
}

void DrawNumber(uint32_t* frame, int stride, int right, int top, int scale, unsigned value,
                int digits, uint32_t colour) {
    for (int i = 0; i < digits; ++i, value /= 10) {
        int left = right - (i + 1) * 4 * scale;
        if (left < 0) break;
        const uint8_t* glyph = kDigits[value % 10];
        for (int gy = 0; gy < 5 * scale; ++gy)
            for (int gx = 0; gx < 3 * scale; ++gx)
                if (glyph[gy / scale] & (4 >> (gx / scale)))
                    frame[(top + gy) * stride + left + gx] = colour;
    }
}

void DrawStatusBar(uint32_t* frame, const Options& o, const Rect& bar, int index) {
    for (int y = bar.y; y < bar.y + bar.h; ++y)
        for (int x = bar.x; x < bar.x + bar.w; ++x)
            frame[y * o.width + x] = y == bar.y + bar.h - 1 ? Rgb(120, 120, 200) : Rgb(16, 16, 48);
    int scale = bar.h / 8, top = bar.y + (bar.h - 5 * scale) / 2;
    unsigned score = static_cast<unsigned>(index) * 37u + 1200u;
    DrawNumber(frame, o.width, bar.x + bar.w / 2, top, scale, score, 6, Rgb(255, 230, 80));
    DrawNumber(frame, o.width, bar.x + bar.w - 2 * scale, top, scale,
               static_cast<unsigned>(o.frames - index), 4, Rgb(240, 240, 240));
}

// A sprite picture of --sprite-images: gd truecolour words with their
// 7-bit alpha (a PNG's, or none).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> words;
};

bool LoadPicture(const std::string& path, Picture* p) {
    gdImagePtr im = OpenPicture(path);
    if (!im) return false;
    p->width = gdImageSX(im);
    p->height = gdImageSY(im);
    p->words.resize(static_cast<size_t>(p->width) * p->height);
    for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x)
            p->words[static_cast<size_t>(y) * p->width + x] = static_cast<uint32_t>(gdImageGetTrueColorPixel(im, x, y));
    gdImageDestroy(im);
    return true;
}

struct Sprite {
    int x, y, vx, vy, shape, size;
    uint32_t fill, outline;
    int w = 0, h = 0;                // the box: size x size for drawn shapes
    const Picture* image = nullptr;  // or the picture drawn instead
};

// Sprites live in the rows top..bottom-1 (clear of the status bar).
std::vector<Sprite> MakeSprites(const Options& o, int top, int bottom, const std::vector<Picture>& images) {
    Rng rng = StreamRng(o.seed, kSpriteStream);
    Rng sizes = StreamRng(o.seed, kSizeStream);
    std::vector<Sprite> s(o.sprites);
    for (size_t i = 0; i < s.size(); ++i) {
        Sprite& p = s[i];
        p.size = sizes.Range(o.spriteMin, o.spriteMax);
        p.w = p.h = p.size;
        if (!images.empty()) {
            p.image = &images[i % images.size()];
            p.w = p.image->width;
            p.h = p.image->height;
        }
        p.x = rng.Range(0, o.width - p.w);
        p.y = rng.Range(top, bottom - p.h);
        p.vx = rng.Sign() * rng.Range(1, 3);
        p.vy = rng.Sign() * rng.Range(1, 3);
        p.shape = rng.Range(0, 2);
        p.fill = Rgb(rng.Range(0, 1) * 255, rng.Range(0, 1) * 255, rng.Range(128, 255));
        p.outline = Rgb(rng.Range(0, 60), rng.Range(0, 60), rng.Range(0, 60));
    }
    if (o.flock)
        for (Sprite& p : s) p.vx = s[0].vx, p.vy = s[0].vy;
    return s;
}

// Sprites move on screen on their own, bouncing inside the rows
// top..bottom-1; tells whether they turned.
void StepSprite(Sprite* p, const Options& o, int top, int bottom, bool* turnedX = nullptr,
                bool* turnedY = nullptr) {
    auto axis = [](int* v, int* d, int lo, int hi) {
        const bool turn = *v + *d < lo || *v + *d > hi;
        if (turn) *d = -*d;
        *v = std::clamp(*v + *d, lo, hi);
        return turn;
    };
    const bool tx = axis(&p->x, &p->vx, 0, o.width - p->w);
    const bool ty = axis(&p->y, &p->vy, top, bottom - p->h);
    if (turnedX) *turnedX = tx;
    if (turnedY) *turnedY = ty;
}

// A picture sprite, blended over the frame by its alpha.
void DrawPicture(uint32_t* frame, int stride, const Sprite& p) {
    const Picture& im = *p.image;
    for (int y = 0; y < im.height; ++y) {
        for (int x = 0; x < im.width; ++x) {
            const uint32_t src = im.words[static_cast<size_t>(y) * im.width + x];
            const int opacity = 127 - static_cast<int>((src >> 24) & 0x7F);
            if (opacity == 0) continue;
            uint32_t& dst = frame[(p.y + y) * stride + p.x + x];
            auto mix = [&](int shift) {
                const int a = static_cast<int>((src >> shift) & 0xFF), b = static_cast<int>((dst >> shift) & 0xFF);
                return (a * opacity + b * (127 - opacity) + 63) / 127;
            };
            dst = Rgb(mix(16), mix(8), mix(0));
        }
    }
}

// Sprites larger than the classic 12 pixels get a pattern in their fill, as
// drawn characters have.
void DrawSprite(uint32_t* frame, int stride, const Sprite& p) {
    if (p.image) {
        DrawPicture(frame, stride, p);
        return;
    }
    const int side = p.size;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            int dx = 2 * x - (side - 1), dy = 2 * y - (side - 1);  // doubled offsets
            int inside, edge;
            switch (p.shape) {
            case 0: {  // ball
                int d = dx * dx + dy * dy, r = side * side;
                inside = d <= r;
                edge = d > (side - 3) * (side - 3);
                break;
            }
            case 1: {  // diamond
                int d = std::abs(dx) + std::abs(dy);
                inside = d <= side;
                edge = d > side - 4;
                break;
            }
            default:  // box with a window
                inside = 1;
                edge = std::abs(dx) > side - 4 || std::abs(dy) > side - 4 ||
                       (std::abs(dx) < 3 && std::abs(dy) < 3);
                break;
            }
            const bool pattern = side > 12 && (x / 3 + y / 5 + x * y % 7) % 4 == 0;
            if (inside)
                frame[(p.y + y) * stride + p.x + x] = edge ? p.outline : pattern ? p.fill ^ 0x305020u : p.fill;
        }
    }
}

// Holes: fully transparent rectangles that keep the colour bits underneath.
void PunchHoles(uint32_t* frame, const Options& o, int index) {
    Rng rng = StreamRng(o.seed, kHoleStream, static_cast<uint64_t>(index));
    for (int n = rng.Range(1, 3); n > 0; --n) {
        int w = rng.Range(6, std::min(48, o.width / 2)), h = rng.Range(6, std::min(32, o.height / 2));
        int x0 = rng.Range(0, o.width - w), y0 = rng.Range(0, o.height - h);
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) frame[y * o.width + x] |= 0x7F000000u;
    }
}

// A frame that shows no world: all transparent, transparent but for four
// pixels, black, one colour, or step 1..3 of a fade to black.
void Blot(std::vector<uint32_t>& frame, const Options& o, const Blank& b, int fadeStep) {
    Rng rng = StreamRng(o.seed, kBlankStream, static_cast<uint64_t>(b.index));
    switch (b.kind) {
    case BlankKind::Transparent:
        for (uint32_t& w : frame) w |= 0x7F000000u;
        break;
    case BlankKind::Few:
        for (uint32_t& w : frame) w |= 0x7F000000u;
        for (int i = 0; i < 4; ++i) frame[rng.Range(0, static_cast<int>(frame.size()) - 1)] &= 0x00FFFFFFu;
        break;
    case BlankKind::Black:
        std::fill(frame.begin(), frame.end(), 0u);
        break;
    case BlankKind::Colour:
        std::fill(frame.begin(), frame.end(), Rgb(rng.Range(0, 255), rng.Range(0, 255), rng.Range(0, 255)));
        break;
    case BlankKind::Fade:
        for (uint32_t& w : frame) {
            auto channel = [&](int shift) { return static_cast<int>((w >> shift) & 0xFF) * (3 - fadeStep) / 3; };
            w = Rgb(channel(16), channel(8), channel(0));
        }
        break;
    }
}

// Whether every pixel outside the status bar (when there is one) has one
// colour.
bool ShowsOneColour(const std::vector<uint32_t>& frame, const Options& o, const Rect& bar) {
    bool seen = false;
    uint32_t colour = 0;
    for (int y = 0; y < o.height; ++y) {
        if (o.statusBar && y >= bar.y && y < bar.y + bar.h) continue;
        for (int x = 0; x < o.width; ++x) {
            const uint32_t w = frame[static_cast<size_t>(y) * o.width + x];
            if (seen && w != colour) return false;
            seen = true;
            colour = w;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Output

bool WriteFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::perror(path.c_str());
    return ok;
}

// Writes words into the reusable truecolour image and saves it as PNG.
bool WritePng(gdImagePtr im, const uint32_t* words, int width, int height, const std::string& path) {
    for (int y = 0; y < height; ++y)
        std::memcpy(im->tpixels[y], words + static_cast<size_t>(y) * width, sizeof(uint32_t) * width);
    int size = 0;
    void* data = gdImagePngPtrEx(im, &size, 1);
    if (!data) {
        std::fprintf(stderr, "scenegen: cannot encode %s\n", path.c_str());
        return false;
    }
    bool ok = WriteFile(path, data, static_cast<size_t>(size));
    gdFree(data);
    return ok;
}

std::string FrameName(const Options& o, int index) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", index);
    return o.out + "/" + o.prefix + number + ".png";
}

int Generate(const Options& o) {
    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    if (ec) {
        std::fprintf(stderr, "scenegen: cannot create %s: %s\n", o.out.c_str(), ec.message().c_str());
        return 1;
    }
    World world;
    Options sized = o;
    if (!o.worldImage.empty()) {
        if (!LoadWorldImage(o.worldImage, &world)) return 1;
        if (world.width < o.width || world.height < o.height) {
            std::fputs("scenegen: the world image must be at least as large as a frame\n", stderr);
            return 1;
        }
        sized.worldWidth = world.width;
        sized.worldHeight = world.height;
    } else {
        world = MakeWorld(o);
    }
    if (o.gap > 0) {
        InsertGap(&world, o.gap);
        sized.worldWidth = world.width;
        sized.worldHeight = world.height;
    }
    std::vector<Picture> spriteImages(o.spriteImages.size());
    for (size_t i = 0; i < spriteImages.size(); ++i) {
        if (!LoadPicture(o.spriteImages[i], &spriteImages[i])) return 1;
        if (spriteImages[i].width > o.width || spriteImages[i].height > o.height) {
            std::fputs("scenegen: sprites must fit into a frame\n", stderr);
            return 1;
        }
    }
    std::vector<Point> path = MakePath(sized);
    // The camera stands still over blank frames.
    std::vector<const Blank*> blankOf(o.frames, nullptr);
    std::vector<int> fadeStep(o.frames, 0);
    for (const Blank& b : o.blanks) {
        const int length = b.kind == BlankKind::Fade ? 3 : 1;
        for (int k = b.index; k < std::min(b.index + length, o.frames); ++k) {
            blankOf[k] = &b;
            fadeStep[k] = k - b.index + 1;
        }
    }
    for (int k = 1; k < o.frames; ++k)
        if (blankOf[k]) path[k] = path[k - 1];
    bool anyTransparent = o.transparent;
    for (const Blank& b : o.blanks)
        anyTransparent |= b.kind == BlankKind::Transparent || b.kind == BlankKind::Few;

    gdImagePtr worldImage = gdImageCreateTrueColor(world.width, world.height);
    gdImagePtr frameImage = gdImageCreateTrueColor(o.width, o.height);
    if (!worldImage || !frameImage) {
        std::fputs("scenegen: out of memory\n", stderr);
        return 1;
    }
    gdImageAlphaBlending(frameImage, 0);
    gdImageSaveAlpha(frameImage, anyTransparent ? 1 : 0);
    bool ok = WritePng(worldImage, world.pixels.data(), world.width, world.height, o.out + "/world.png");
    gdImageDestroy(worldImage);

    const Rect bar = StatusBarRect(o);
    const int spriteTop = o.statusBar && !o.barBottom ? bar.y + bar.h : 0;
    const int spriteBottom = o.statusBar && o.barBottom ? bar.y : o.height;
    int tallest = o.spriteMax;
    for (const Picture& im : spriteImages) tallest = std::max(tallest, im.height);
    std::vector<Sprite> sprites = o.sprites > 0 && o.width >= o.spriteMax && spriteBottom - spriteTop >= tallest
                                      ? MakeSprites(o, spriteTop, spriteBottom, spriteImages)
                                      : std::vector<Sprite>();
    // --companion: the first sprite's walking direction against the camera's.
    int companionX = 1, companionY = 1;
    std::string truth, spriteLog;
    char line[128];
    std::snprintf(line, sizeof line, "# scenegen seed=%" PRIu64 " frames=%d size=%dx%d world=%dx%d path=%s\n",
                  o.seed, o.frames, o.width, o.height, world.width, world.height, o.path.c_str());
    truth += line;
    if (o.statusBar) {
        std::snprintf(line, sizeof line, "# statusbar %d,%d,%d,%d\n", bar.x, bar.y, bar.w, bar.h);
        truth += line;
    }
    truth += "# index dx dy x y\n";

    std::vector<uint32_t> frame(static_cast<size_t>(o.width) * o.height);
    for (int k = 0; k < o.frames && ok; ++k) {
        const Point p = path[k];
        for (int y = 0; y < o.height; ++y)
            std::memcpy(&frame[static_cast<size_t>(y) * o.width],
                        &world.pixels[static_cast<size_t>(p.y + y) * world.width + p.x],
                        sizeof(uint32_t) * o.width);
        for (size_t i = 0; i < sprites.size(); ++i) {
            Sprite& s = sprites[i];
            if (k > 0 && i == 0 && o.companion) {
                const Point d = {p.x - path[k - 1].x, p.y - path[k - 1].y};
                if (d.x != 0 || d.y != 0) s.vx = companionX * d.x, s.vy = companionY * d.y;
                bool tx = false, ty = false;
                StepSprite(&s, o, spriteTop, spriteBottom, &tx, &ty);
                if (tx) companionX = -companionX;
                if (ty) companionY = -companionY;
            } else if (k > 0) {
                StepSprite(&s, o, spriteTop, spriteBottom);
            }
            DrawSprite(frame.data(), o.width, s);
            std::snprintf(line, sizeof line, "%d %d %d %d %d\n", k, s.x, s.y, s.w, s.h);
            spriteLog += line;
        }
        if (o.statusBar) DrawStatusBar(frame.data(), o, bar, k);
        if (o.transparent && k % 3 == 1) PunchHoles(frame.data(), o, k);
        if (blankOf[k]) Blot(frame, o, *blankOf[k], fadeStep[k]);
        ok = WritePng(frameImage, frame.data(), o.width, o.height, FrameName(o, k));
        const Point prev = k > 0 ? path[k - 1] : p;
        const bool noDetail = o.gap > 0 && !blankOf[k] && ShowsOneColour(frame, o, bar);
        std::snprintf(line, sizeof line, "%d %d %d %d %d%s\n", k, p.x - prev.x, p.y - prev.y, p.x, p.y,
                      noDetail ? " nodetail" : "");
        truth += line;
    }
    gdImageDestroy(frameImage);
    ok = ok && WriteFile(o.out + "/truth.txt", truth.data(), truth.size());
    if (!sprites.empty()) ok = ok && WriteFile(o.out + "/sprites.txt", spriteLog.data(), spriteLog.size());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int status = ParseOptions(argc, argv, &o);
    if (status == -1) return 0;
    if (status != 0) return status;
    return Generate(o);
}

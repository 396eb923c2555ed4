// The zoomable map's page in a real browser: headless Chromium opens
// index.html from the file system, and a screenshot at the deepest level
// shows the map picture's pixels where they belong, for each layer, and
// the page names the pixel under the pointer.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using namespace testsupport;

constexpr unsigned View = 512;  // the browser window, square

// The program `name` in a directory of PATH, or "" when there is none.
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

std::string FindBrowser() {
    for (const char* name : {"chromium", "chromium-browser"})
        if (std::string found = OnPath(name); !found.empty()) return found;
    return "";
}

// Runs the browser on `url` once the page has settled (virtual time runs
// only while nothing is loading, so the tiles are in whatever the machine's
// load), with `output` (--screenshot=FILE or --dump-dom) last but one.
RunResult Browse(const std::string& browser, const std::string& url, const TempDir& dir, const std::string& name,
                 const std::string& output) {
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync", "--no-first-run",
                                     "--user-data-dir=" + dir.file("profile-" + name), "--force-device-scale-factor=1",
                                     "--hide-scrollbars", "--force-color-profile=srgb",
                                     "--window-size=" + std::to_string(View) + "," + std::to_string(View),
                                     "--virtual-time-budget=60000", output, url};
    // The sandbox refuses to run as root.
    if (geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
    // A browser that hangs fails the test rather than holding the suite;
    // five minutes are far beyond what a loaded machine needs.
    args.insert(args.begin(), {"300", browser});
    const RunResult r = Run(OnPath("timeout"), args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
}

Picture Screenshot(const std::string& browser, const std::string& url, const TempDir& dir, const std::string& name) {
    Browse(browser, url, dir, name, "--screenshot=" + dir.file(name + ".png"));
    return ReadImage(dir.file(name + ".png"));
}

// How many opaque pixels of `picture` in the screen region differ from the
// screenshot, the screen's top-left showing picture pixel (left, top).
unsigned Mismatches(const Picture& shot, const Picture& picture, unsigned left, unsigned top, unsigned* compared) {
    unsigned wrong = 0;
    *compared = 0;
    // Clear of the page's controls in the corners.
    for (unsigned y = 120; y < View - 60; ++y)
        for (unsigned x = 60; x < View - 200; ++x) {
            const unsigned px = left + x, py = top + y;
            if (px >= picture.width || py >= picture.height) continue;
            const uint32_t want = picture.words[static_cast<size_t>(py) * picture.width + px];
            if ((want >> 24) != 0) continue;  // not opaque: the page's background shows through
            ++*compared;
            const uint32_t got = shot.words[static_cast<size_t>(y) * shot.width + x];
            wrong += (got & 0xFFFFFF) != (want & 0xFFFFFF);
        }
    return wrong;
}

TEST(ZoomableBrowser, TheDeepestLevelShowsThePicturesPixelsForEachLayer) {
    const std::string browser = FindBrowser();
    if (browser.empty())
        GTEST_SKIP() << "no browser to open the zoomable map's page: Debian's chromium is not installed "
                        "(tools/setup.sh installs it)";
    TempDir dir;
    // Sprites make First and Last differ.
    ASSERT_EQ(RunScenegen({"--out", dir.path(), "--frames", "40", "--width", "320", "--height", "240", "--seed", "5",
                           "--path", "steady", "--sprites", "24", "--spritesize", "12-30"})
                  .status,
              0);
    std::vector<std::string> args = {"-pf,l", "--zoomable", "map"};
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%04d.png", i);
        args.push_back(name);
    }
    const RunResult run = RunFramefuse(args, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture first = ReadImage(dir.file("First-0000.png"));
    const Picture last = ReadImage(dir.file("Last-0000.png"));
    ASSERT_TRUE(first.ok && last.ok);
    unsigned deepest = 0;
    for (unsigned long size = 256; size < std::max(first.width, first.height); size *= 2) ++deepest;

    // Picture pixel (left, top) at the window's top-left corner.
    const unsigned left = first.width > View ? (first.width - View) / 2 : 0;
    const unsigned top = first.height > View ? (first.height - View) / 2 : 0;
    const std::string page = "file://" + dir.file("map/index.html") + "#z=" + std::to_string(deepest) +
                             "&x=" + std::to_string(left) + "&y=" + std::to_string(top);
    const Picture firstShot = Screenshot(browser, page + "&layer=First", dir, "first");
    const Picture lastShot = Screenshot(browser, page + "&layer=Last", dir, "last");
    ASSERT_TRUE(firstShot.ok && lastShot.ok);
    ASSERT_EQ(firstShot.width, View);
    ASSERT_EQ(firstShot.height, View);

    unsigned compared = 0;
    EXPECT_EQ(Mismatches(firstShot, first, left, top, &compared), 0u) << "the First layer shows its picture";
    EXPECT_GT(compared, 40000u) << "most of the region is map";
    EXPECT_EQ(Mismatches(lastShot, last, left, top, &compared), 0u) << "the Last layer shows its picture";
    // The two pictures differ in the region, and so do the screenshots.
    const unsigned apart = Mismatches(firstShot, last, left, top, &compared);
    EXPECT_GT(apart, 100u) << "the layers look different where the pictures do";

    // The pointer over screen pixel (100, 120): a copy of the page moves it
    // there once loaded and puts what the page shows into the title.
    std::string html = ReadFile(dir.file("map/index.html"));
    const size_t end = html.rfind("</body>");
    ASSERT_NE(end, std::string::npos);
    html.insert(end, "<script>setTimeout(function () { var m = document.getElementById('map');"
                     " m.dispatchEvent(new MouseEvent('mousemove', {clientX: 100, clientY: 120, bubbles: true}));"
                     " document.title = document.querySelector('.pointer').textContent; }, 500);</script>\n");
    {
        FILE* f = std::fopen(dir.file("map/probe.html").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(html.data(), 1, html.size(), f);
        std::fclose(f);
    }
    const std::string probe = "file://" + dir.file("map/probe.html") + "#z=" + std::to_string(deepest) +
                              "&x=" + std::to_string(left) + "&y=" + std::to_string(top);
    const RunResult dom = Browse(browser, probe, dir, "pointer", "--dump-dom");
    EXPECT_NE(dom.out.find("<title>pixel " + std::to_string(left + 100) + ", " + std::to_string(top + 120) + "</title>"),
              std::string::npos)
        << dom.out.substr(0, 400);
}

}  // namespace

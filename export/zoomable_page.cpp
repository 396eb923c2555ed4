/*
 * Builds the page as one string and puts the library it loads beside it. ZoomablePageHtml writes
 * the map's size, layers and frames as a JavaScript object named data, and the fixed script after
 * it reads everything from there, so a change to the object's layout must be made in both.
 * CopyLeaflet fills the folder that the page's relative links point to. The two share no state and
 * can run in either order.
 */
#include "export/zoomable_page.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "export/zoomable_check.h"
#include "output/atomic_file.h"

namespace {

// A JavaScript string literal of `text`.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            // An escape is six characters and the closing NUL, seven in all.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The page's script: everything it needs about the map is in `data`.
const char PageScript[] = R"JS(
var deepest = 0;
data.layers.forEach(function (l) { deepest = Math.max(deepest, l.deepest); });
var map = L.map('map', {crs: L.CRS.Simple, minZoom: 0, maxZoom: deepest + 4, attributionControl: false,
                        trackResize: false});
// A new window size keeps the top-left corner where it is, so that a view
// given in the address stays on its pixel while the window settles.
window.addEventListener('resize', function () { map.invalidateSize({pan: false}); });
// Map coordinates by picture pixel: at the deepest level one unit is one pixel.
function at(x, y) { return map.unproject([x, y], deepest); }
var bounds = L.latLngBounds(at(0, data.height), at(data.width, 0));
var none = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
var layers = {};
data.layers.forEach(function (l) {
  var layer = L.tileLayer(l.name + '/{z}/{y}/{x}.png', {
    tileSize: 256, minZoom: 0, maxZoom: deepest + 4, maxNativeZoom: l.deepest, bounds: bounds,
    noWrap: true, errorTileUrl: none});
  // Tiles that hold nothing are not written; their absence is no error.
  layer.on('loading', function () { document.body.setAttribute('data-tiles', 'loading'); });
  layer.on('load', function () { document.body.setAttribute('data-tiles', 'loaded'); });
  layers[l.name] = layer;
});
var frames = L.layerGroup();
data.frames.forEach(function (f) {
  L.rectangle(L.latLngBounds(at(f[1], f[2] + f[4]), at(f[1] + f[3], f[2])),
              {color: '#ff0', weight: 1, fill: false, interactive: true})
    .bindTooltip('frame ' + f[0] + ': ' + f[5] + ',' + f[6] + ' (' + f[3] + 'x' + f[4] + ' at ' + f[1] + ',' + f[2] + ')')
    .addTo(frames);
});
var overlays = {'Frame positions': frames};
L.control.layers(layers, overlays, {collapsed: false}).addTo(map);

var Pointer = L.Control.extend({
  onAdd: function () {
    this.box = L.DomUtil.create('div', 'pointer');
    this.box.textContent = data.width + ' x ' + data.height;
    return this.box;
  }
});
var pointer = new Pointer({position: 'bottomleft'}).addTo(map);
map.on('mousemove', function (e) {
  var p = map.project(e.latlng, deepest), x = Math.floor(p.x), y = Math.floor(p.y);
  pointer.box.textContent = x >= 0 && y >= 0 && x < data.width && y < data.height
      ? 'pixel ' + x + ', ' + y : data.width + ' x ' + data.height;
});

// The view can be given in the address: #layer=NAME&x=X&y=Y&z=LEVEL puts
// picture pixel (X, Y) at the top-left corner of the view at zoom LEVEL;
// &frames shows the frames.
var want = {};
location.hash.replace(/^#/, '').split('&').forEach(function (pair) {
  var kv = pair.split('=');
  if (kv[0]) want[decodeURIComponent(kv[0])] = kv.length > 1 ? decodeURIComponent(kv[1]) : '';
});
(layers[want.layer] || layers[data.layers[0].name]).addTo(map);
if ('frames' in want) frames.addTo(map);
if (want.z !== undefined) {
  // Centred on the view's middle, half a pixel off the grid for an odd
  // size, so that the corner lies exactly on pixel (X, Y).
  var z = Number(want.z), size = map.getSize(), scale = Math.pow(2, deepest - z);
  map.setView(at((Number(want.x) || 0) + size.x / 2 * scale, (Number(want.y) || 0) + size.y / 2 * scale), z,
              {animate: false});
}
else map.fitBounds(bounds, {animate: false});
)JS";

// The 100% height is given to html and body as well because a percentage height needs a parent
// with a definite height; without it the map would collapse to nothing. Of the two image-rendering
// values a browser ignores one it does not know and uses the last that it does.
const char PageStyle[] = R"CSS(
html, body, #map { margin: 0; width: 100%; height: 100%; }
#map { background: #777; }
/* Magnified pixel art stays sharp. */
.leaflet-tile { image-rendering: pixelated; image-rendering: crisp-edges; }
.pointer { background: rgba(255, 255, 255, 0.8); padding: 2px 6px; font: 12px monospace; }
)CSS";

bool ReadFile(const std::string& path, std::string* content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    // Copies the bytes as they are, with no line-end conversion. An empty file sets the fail bit
    // of `s`, not of `in`, so it still counts as read, with empty content.
    s << in.rdbuf();
    *content = s.str();
    return static_cast<bool>(in) || in.eof();
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::string content;
    if (!ReadFile(from, &content)) {
        std::fprintf(stderr, "framefuse: Leaflet file missing: %s: %s (Debian package libjs-leaflet)\n", from.c_str(),
                     std::strerror(errno));
        return false;
    }
    return WriteFileAtomically(to, content.data(), content.size());
}

// Makes one level only, so the parent must exist. A folder that is already there is fine.
bool MakeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
    std::perror(path.c_str());
    return false;
}

}  // namespace

// Needs at least one layer, since the script shows data.layers[0] when the address names no known
// layer; ZoomableMap::Finish returns early without one. The order of the layers is therefore also
// the choice of the default.
std::string ZoomablePageHtml(const ZoomablePage& page) {
    std::ostringstream data;
    data << "var data = {width: " << page.width << ", height: " << page.height << ",\n  layers: [";
    for (size_t i = 0; i < page.layers.size(); ++i)
        data << (i ? ", " : "") << "{name: " << Quoted(page.layers[i].name) << ", deepest: " << page.layers[i].deepest
             << "}";
    data << "],\n  // number, x, y, width, height on the map; the position its line printed\n  frames: [";
    // The script reads these fields by index, f[0] to f[6], so their order is fixed. Frame 7 at
    // 10,20 of size 256x224 whose line printed -5,3 becomes [7,10,20,256,224,-5,3], and its
    // tooltip reads "frame 7: -5,3 (256x224 at 10,20)".
    for (size_t i = 0; i < page.frames.size(); ++i) {
        const PlacedFrame& f = page.frames[i];
        // Eight frames go on a line: frame index 0 starts a line without a comma, index 8 gets a
        // comma and then a new line.
        data << (i ? "," : "") << (i % 8 == 0 ? "\n    " : " ") << "[" << f.number << "," << f.x << "," << f.y << ","
             << f.width << "," << f.height << "," << f.lineX << "," << f.lineY << "]";
    }
    data << "]};\n";
    std::string html =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>framefuse map</title>\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<link rel=\"stylesheet\" href=\"leaflet/leaflet.css\">\n<style>";
    html += PageStyle;
    // The map's div and leaflet.js must both come before the inline script, which uses L and looks
    // up the element "map" as soon as it runs.
    html += "</style>\n</head>\n<body>\n<div id=\"map\"></div>\n<script src=\"leaflet/leaflet.js\"></script>\n<script>\n";
    // The data goes first because the script reads it from its second statement on.
    html += data.str();
    // For a view given in the address the script turns the wanted corner into a centre, as setView
    // takes one. With deepest level 5, z 6 and a view 800 wide, scale is 0.5, so the centre lies
    // 800 / 2 * 0.5 = 200 picture pixels right of X.
    html += PageScript;
    html += "</script>\n</body>\n</html>\n";
    return html;
}

bool CopyLeaflet(const std::string& directory) {
    const std::string from = LeafletDirectory;
    if (!MakeFolder(directory) || !MakeFolder(directory + "/images")) return false;
    bool ok = CopyFile(from + "/leaflet.js", directory + "/leaflet.js");
    // The copy stands before `&& ok`, here and in the loop below, so that it is tried even after
    // an earlier failure and one run reports all the files that are missing.
    ok = CopyFile(from + "/leaflet.css", directory + "/leaflet.css") && ok;
    // The style sheet's images (the layer switcher's icon, markers).
    DIR* images = opendir((from + "/images").c_str());
    if (!images) {
        std::fprintf(stderr, "framefuse: Leaflet file missing: %s/images: %s (Debian package libjs-leaflet)\n",
                     from.c_str(), std::strerror(errno));
        return false;
    }
    while (dirent* e = readdir(images)) {
        const std::string name = e->d_name;
        // The length test comes first because size() - 4 would wrap for a shorter name and compare
        // would throw. It also passes over "." and "..", and a file named just ".png".
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
            ok = CopyFile(from + "/images/" + name, directory + "/images/" + name) && ok;
    }
    closedir(images);
    return ok;
}

#include "core/file_format.h"

#include <strings.h>

const FileFormatRow FileFormatTable[3] = {
    // libpng refuses to write rows or columns beyond its default limit of a
    // million pixels, far inside the format's 2^31 - 1.
    {FileFormat::Png, "PNG", "png", 1000000},
    // The screen and image sizes of a GIF are 16-bit fields.
    {FileFormat::Gif, "GIF", "gif", 65535},
    // The VP8L header stores each side minus one in 14 bits.
    {FileFormat::Webp, "WebP", "webp", 16383},
};

bool FormatOfExtension(const std::string& name, FileFormat* format) {
    for (const FileFormatRow& row : FileFormatTable) {
        const std::string dot = std::string(".") + row.extension;
        if (name.size() >= dot.size() && strcasecmp(name.c_str() + name.size() - dot.size(), dot.c_str()) == 0) {
            *format = row.format;
            return true;
        }
    }
    return false;
}

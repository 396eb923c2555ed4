// The dithering value options: --ditherror, --dithmatrix, --dithcount and
// --dithcombine. Each marks that a dithering option was given, accepted or
// not, so the driver can warn when no palette reduction follows.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "driver/option_handlers.h"

void HandleDitherErrorOption(const std::string& arg, Settings& s, OptionResult& result) {
    result.ditheringOptionGiven = true;
    const double value = std::strtod(arg.c_str(), nullptr);
    // NaN fails both comparisons and is refused like a number out of range. A refusal puts the
    // factor at 1.0, whatever an earlier option had set.
    if (value >= 0.0 && value < 256.0) {
        s.dither.DitherErrorFactor = value;
        return;
    }
    s.dither.DitherErrorFactor = 1.0;
    RefuseOption(result, 1,
                 "Bad dither error multiplication value: %g. Valid range: 0..1, though 0..255 is permitted.\n", value);
}

void HandleDitherMatrixOption(const std::string& arg, Settings& s, OptionResult& result) {
    result.ditheringOptionGiven = true;
    std::string text = arg;
    // Turns 8x8 and 8x8x2 into the comma form, so one format reads both spellings; the syntax
    // message shows the text after this change.
    for (char& c : text)
        if (c == 'x') c = ',';
    int width = 0, height = 0, time = 0;
    const int read = std::sscanf(text.c_str(), "%d,%d,%d", &width, &height, &time);
    if (read < 2) {
        RefuseOption(result, 1, "Syntax error in '%s'\n", text.c_str());
        return;
    }
    // Multiplied as long long because the product of two valid ints may not fit an int, as with
    // 65536x65536. A matrix of 256x256 is just allowed.
    if (width < 1 || height < 1 || static_cast<long long>(width) * height > 65536) {
        RefuseOption(result, 1, "Bad dither matrix size: %dx%d.\n", width, height);
    } else {
        s.dither.DitherMatrixWidth = width;
        s.dither.DitherMatrixHeight = height;
    }
    // Reached after a refused size as well, so a bad third number is still reported. With two
    // numbers the temporal settings stay as they were.
    if (read < 3) return;
    // The magnitude is the length and the sign sets the flag: -8 gives length 8 with
    // TemporalDitherMSB true, 8 gives the same length with it false.
    if (time >= -64 && time <= 64 && time != -1 && time != 0) {
        s.dither.TemporalDitherLength = static_cast<unsigned>(time < 0 ? -time : time);
        s.dither.TemporalDitherMSB = time < 0;
    } else {
        RefuseOption(result, 1,
                     "Bad temporal dither length: %d. Valid range is -64..-2 and +1..+64, where +1 disables "
                     "temporal dithering.\n",
                     time);
    }
}

void HandleDithCountOption(const std::string& arg, Settings& s, OptionResult& result) {
    result.ditheringOptionGiven = true;
    const long value = std::strtol(arg.c_str(), nullptr, 10);
    if (value >= 1 && value <= 65536) {
        s.dither.DithCount = static_cast<unsigned>(value);
        return;
    }
    s.dither.DithCount = 0;
    RefuseOption(result, 1, "Bad dither color list size: %ld. Valid range: 1..65536\n", value);
}

void HandleDithCombineOption(const std::string& arg, Settings& s, OptionResult& result) {
    result.ditheringOptionGiven = true;
    // Set before parsing, so a syntax error or a refused contrast leaves -1, outside the accepted
    // range, rather than a value given earlier.
    s.dither.DitherContrast = -1.0;
    double contrast = 0;
    long limit = 0, changes = 0;
    // Reading stops at the first field that is not a number: 1.5,,3 counts as one field, and the
    // limit and the changes keep their settings.
    const int read = std::sscanf(arg.c_str(), "%lf,%ld,%ld", &contrast, &limit, &changes);
    if (read < 1) {
        RefuseOption(result, 1, "Syntax error in '%s'\n", arg.c_str());
        return;
    }
    if (contrast >= 0.0 && contrast <= 3.0)
        s.dither.DitherContrast = contrast;
    else
        RefuseOption(result, 1, "Bad dither contrast parameter: %g. Valid range: 0..3\n", contrast);
    if (read >= 2) {
        if (limit < 1)
            RefuseOption(result, 1, "Bad dither combination limit: %ld\n", limit);
        else  // a limit beyond the unsigned range would wrap to "automatic"
            s.dither.DitherRecursionLimit = limit > UINT_MAX ? UINT_MAX : static_cast<unsigned>(limit);
    }
    if (read >= 3) {
        // Any negative number is stored as -1 with DitherAllowSame off, while 5 is stored as 5
        // with it on. A refused 0 leaves both settings alone.
        if (changes < 0) {
            s.dither.DitherMaxChanges = -1;
            s.dither.DitherAllowSame = false;
        } else if (changes == 0) {
            RefuseOption(result, 1, "Bad dither combination changes limit: %ld\n", changes);
        } else {
            s.dither.DitherMaxChanges = changes > INT_MAX ? INT_MAX : static_cast<int>(changes);
            s.dither.DitherAllowSame = true;
        }
    }
}

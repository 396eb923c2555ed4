#include "canvas/output_name.h"

#include <cstdint>
#include <cstring>

#include "core/digits.h"
#include "core/pixel_method.h"
#include "output/image_writer.h"

namespace {

constexpr size_t MaxNameLength = 512;

// One parsed "%..." conversion of the pattern.
struct Conversion {
    int position = 0;          // 1..3 after resolving sequential conversions
    bool leftAlign = false, zeroPad = false, plus = false, space = false, alternate = false;
    size_t width = 0;
    bool hasPrecision = false;
    size_t precision = 0;
    int shortness = 0;         // 1 for h, 2 for hh: the number is truncated like printf does
    char letter = 0;
};

bool IsIntegerLetter(char c) { return std::strchr("diouxX", c) != nullptr && c != 0; }

// Width and precision beyond this give the same cut name as any larger
// value: the padding alone then fills the 512 characters, since no argument
// (a number, a method name, an extension) comes near the difference.
constexpr size_t MaxField = 8 * MaxNameLength;

// Reads a decimal field; huge values are clamped to MaxField.
size_t ReadNumber(const std::string& p, size_t& i) {
    const DigitRun run = ReadDigits(p, i);
    return run.value > MaxField ? MaxField : static_cast<size_t>(run.value);
}

// Parses the conversion starting after '%' at p[i]; false when it is not one
// this formatter accepts. `nextSequential` counts conversions without position.
bool ParseConversion(const std::string& p, size_t& i, int& nextSequential, Conversion& conv) {
    // An optional position: digits followed by '$'.
    size_t j = i;
    size_t digits = ReadNumber(p, j);
    if (j > i && j < p.size() && p[j] == '$') {
        if (digits < 1 || digits > 3) return false;
        conv.position = static_cast<int>(digits);
        i = j + 1;
    } else {
        conv.position = nextSequential++;
        if (conv.position > 3) return false;
    }
    for (; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '-') conv.leftAlign = true;
        else if (c == '0') conv.zeroPad = true;
        else if (c == '+') conv.plus = true;
        else if (c == ' ') conv.space = true;
        else if (c == '#') conv.alternate = true;
        else break;
    }
    conv.width = ReadNumber(p, i);
    if (i < p.size() && p[i] == '.') {
        ++i;
        conv.hasPrecision = true;
        conv.precision = ReadNumber(p, i);
    }
    // Length modifiers change nothing for our arguments except h and hh,
    // which narrow the number.
    if (i < p.size() && p[i] == 'h') {
        conv.shortness = 1;
        if (++i < p.size() && p[i] == 'h') { conv.shortness = 2; ++i; }
    } else if (i < p.size() && (p[i] == 'l' || p[i] == 'z' || p[i] == 'j' || p[i] == 't')) {
        if (p[i] == 'l' && i + 1 < p.size() && p[i + 1] == 'l') ++i;
        ++i;
    }
    if (i >= p.size()) return false;
    conv.letter = p[i++];
    if (conv.position == 1) return IsIntegerLetter(conv.letter);
    return conv.letter == 's' && conv.shortness == 0;
}

void Pad(std::string& out, size_t n, char c) { out.append(n, c); }

std::string FormatNumber(const Conversion& c, unsigned number) {
    uint64_t value = number;
    if (c.shortness == 1) value = static_cast<uint16_t>(number);
    if (c.shortness == 2) value = static_cast<uint8_t>(number);
    bool negative = false;
    if (c.letter == 'd' || c.letter == 'i') {
        // The number is unsigned, but a signed conversion shows it as printf would.
        int64_t s = c.shortness == 1 ? static_cast<int16_t>(value)
                  : c.shortness == 2 ? static_cast<int8_t>(value)
                                     : static_cast<int32_t>(number);
        negative = s < 0;
        value = negative ? static_cast<uint64_t>(-s) : static_cast<uint64_t>(s);
    }
    const unsigned base = c.letter == 'o' ? 8 : (c.letter == 'x' || c.letter == 'X') ? 16 : 10;
    const char* digitsOf = c.letter == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    if (!(c.hasPrecision && c.precision == 0 && value == 0)) {
        uint64_t v = value;
        do { digits.insert(digits.begin(), digitsOf[v % base]); v /= base; } while (v);
    }
    if (c.hasPrecision && digits.size() < c.precision) digits.insert(0, c.precision - digits.size(), '0');
    if (c.alternate && base == 8 && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
    std::string prefix;
    if (negative) prefix = "-";
    else if ((c.letter == 'd' || c.letter == 'i') && c.plus) prefix = "+";
    else if ((c.letter == 'd' || c.letter == 'i') && c.space) prefix = " ";
    if (c.alternate && base == 16 && value != 0) prefix += c.letter == 'X' ? "0X" : "0x";
    const size_t length = prefix.size() + digits.size();
    std::string out;
    if (c.width > length && !c.leftAlign) {
        if (c.zeroPad && !c.hasPrecision) {
            out = prefix;
            Pad(out, c.width - length, '0');
            return out + digits;
        }
        Pad(out, c.width - length, ' ');
    }
    out += prefix + digits;
    if (c.width > length && c.leftAlign) Pad(out, c.width - length, ' ');
    return out;
}

std::string FormatString(const Conversion& c, const std::string& text) {
    std::string shown = c.hasPrecision ? text.substr(0, c.precision) : text;
    if (c.width <= shown.size()) return shown;
    std::string pad(c.width - shown.size(), ' ');
    return c.leftAlign ? shown + pad : pad + shown;
}

// Walks the pattern; with `out` null it only validates. `cut` is set when
// the name had to be shortened.
bool Walk(const std::string& pattern, std::string* out, unsigned number, const std::string& name,
          const std::string& extension, bool* cut = nullptr) {
    int nextSequential = 1;
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i++];
        if (c != '%') {
            if (out) out->push_back(c);
            continue;
        }
        if (i < pattern.size() && pattern[i] == '%') {
            if (out) out->push_back('%');
            ++i;
            continue;
        }
        Conversion conv;
        if (!ParseConversion(pattern, i, nextSequential, conv)) return false;
        if (!out) continue;
        if (conv.position == 1) *out += FormatNumber(conv, number);
        else *out += FormatString(conv, conv.position == 2 ? name : extension);
        if (out->size() > MaxNameLength) {
            out->resize(MaxNameLength);
            if (cut) *cut = true;
        }
    }
    return true;
}

}  // namespace

bool IsValidOutputPattern(const std::string& pattern) {
    return Walk(pattern, nullptr, 0, std::string(), std::string());
}

std::string FormatOutputName(const std::string& pattern, unsigned number, const std::string& name,
                             const std::string& extension, bool* cut) {
    if (cut) *cut = false;
    std::string out;
    if (!Walk(pattern, &out, number, name, extension, cut)) return std::string();
    if (out.size() > MaxNameLength) {
        out.resize(MaxNameLength);
        if (cut) *cut = true;
    }
    return out;
}

std::string OutputFileName(const OutputSettings& output, unsigned pixelMethods, int method, unsigned number,
                           bool* cut) {
    const char* name = pixelMethods == (1u << method) ? "tile" : PixelMethodName(method);
    const bool gif = UseGifFormat(output.GifMode, method);
    return FormatOutputName(output.OutputPattern, number, name, gif ? "gif" : "png", cut);
}

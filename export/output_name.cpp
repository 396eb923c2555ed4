#include "export/output_name.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/digits.h"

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

// Fields are read up to this; nothing near it could ever show in a name of
// MaxNameLength characters, and sums of a few such fields stay in range.
constexpr size_t MaxField = size_t{1} << 40;

// Reads a decimal field, clamped to MaxField.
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

// Appends to the name but never past `limit` characters: a field may ask
// for any width or precision, and only its beginning can show.
struct Sink {
    std::string& out;
    size_t limit;
    size_t Room() const { return out.size() >= limit ? 0 : limit - out.size(); }
    void Put(size_t n, char c) { out.append(std::min(n, Room()), c); }
    void Put(const std::string& s) { out.append(s, 0, std::min(s.size(), Room())); }
};

void FormatNumber(const Conversion& c, unsigned number, Sink& sink) {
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
    // The precision's leading zeros, counted rather than built.
    const size_t zeros = c.hasPrecision && c.precision > digits.size() ? c.precision - digits.size() : 0;
    if (c.alternate && base == 8 && zeros == 0 && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
    std::string prefix;
    if (negative) prefix = "-";
    else if ((c.letter == 'd' || c.letter == 'i') && c.plus) prefix = "+";
    else if ((c.letter == 'd' || c.letter == 'i') && c.space) prefix = " ";
    if (c.alternate && base == 16 && value != 0) prefix += c.letter == 'X' ? "0X" : "0x";
    const size_t length = prefix.size() + zeros + digits.size();
    const size_t pad = c.width > length ? c.width - length : 0;
    if (c.leftAlign) {
        sink.Put(prefix);
        sink.Put(zeros, '0');
        sink.Put(digits);
        sink.Put(pad, ' ');
    } else if (c.zeroPad && !c.hasPrecision) {
        sink.Put(prefix);
        sink.Put(pad, '0');
        sink.Put(digits);
    } else {
        sink.Put(pad, ' ');
        sink.Put(prefix);
        sink.Put(zeros, '0');
        sink.Put(digits);
    }
}

void FormatString(const Conversion& c, const std::string& text, Sink& sink) {
    const std::string shown = c.hasPrecision ? text.substr(0, c.precision) : text;
    const size_t pad = c.width > shown.size() ? c.width - shown.size() : 0;
    if (!c.leftAlign) sink.Put(pad, ' ');
    sink.Put(shown);
    if (c.leftAlign) sink.Put(pad, ' ');
}

// Walks the pattern; with `out` null it only validates. `cut` is set when
// the name had to be shortened; `used` gets bit n for every conversion of
// argument n.
bool Walk(const std::string& pattern, std::string* out, unsigned number, const std::string& name,
          const std::string& extension, bool* cut = nullptr, unsigned* used = nullptr) {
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
        if (used) *used |= 1u << conv.position;
        if (!out) continue;
        // One character past the limit tells that the name was cut.
        Sink sink{*out, MaxNameLength + 1};
        if (conv.position == 1) FormatNumber(conv, number, sink);
        else FormatString(conv, conv.position == 2 ? name : extension, sink);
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

bool PatternNumbersFiles(const std::string& pattern) {
    unsigned used = 0;
    Walk(pattern, nullptr, 0, std::string(), std::string(), nullptr, &used);
    return (used >> 1) & 1u;
}

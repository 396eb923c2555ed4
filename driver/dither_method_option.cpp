// --dithmethod: comma-separated pieces, each naming one positional method
// (the Vantor family) or one error-diffusion kernel. A piece is recognised by
// the letters it contains, case-insensitively, so that full names
// ("floyd-steinberg", "sierra-2-4a") and short forms ("fs", "s24a") both work.
#include <cctype>
#include <string>

#include "driver/option_handlers.h"
#include "driver/settings.h"

namespace {

// First positions of the letters of one piece, lower-cased.
class PieceLetters {
public:
    explicit PieceLetters(const std::string& piece) : piece_(piece) {
        for (char& c : lower_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    bool has(char c) const { return lower_.find(c) != std::string::npos; }
    size_t at(char c) const { return lower_.find(c); }
    // The character of the original piece right after the first `c`.
    char after(char c) const {
        const size_t p = at(c);
        return p + 1 < piece_.size() ? piece_[p + 1] : '\0';
    }

private:
    const std::string& piece_;
    std::string lower_ = piece_;
};

// The positional method a piece names, or -1.
int PositionalMethod(const PieceLetters& l) {
    if (l.has('k') && l.has('v')) return 0;  // Vantor1Iterative ("kv")
    if (!l.has('v')) return -1;
    if (l.has('1')) return l.after('1') == 'i' ? 0 : 1;
    if (l.has('2')) return 2;
    if (l.has('3')) return 3;
    return -1;
}

// The error-diffusion kernel a piece names (1..9), or 0 when it names none.
int ErrorDiffusionKernel(const PieceLetters& l) {
    if (l.has('f') && (l.has('s') || (l.has('y') && l.at('f') < l.at('y')))) return 1;  // Floyd-Steinberg
    if (l.has('j') && l.has('n')) return 2;                                            // Jarvis-Judice-Ninke
    if (l.has('b')) return 4;                                                          // Burkes
    if (!l.has('s')) return l.has('a') ? 9 : 0;                                        // Atkinson
    if (l.has('4')) return 7;                                                          // Sierra-2-4A
    if (l.has('3')) return 5;                                                          // Sierra-3
    if (l.has('2')) return 6;                                                          // Sierra-2
    if (!l.has('a')) return 3;                                                         // Stucki
    return l.at('a') < l.at('s') ? 9 : 8;                                              // Atkinson : Stevenson-Arce
}

}  // namespace

void HandleDitherMethodOption(const std::string& arg, OptionResult& result) {
    gSettings.dither.DitherMethod = DitherMethod::Vantor1Iterative;
    gSettings.dither.ErrorDiffusionMethod = ErrorDiffusion::None;
    bool positional = false, bad = false;
    for (const std::string& piece : SplitAtCommas(arg)) {
        const PieceLetters letters(piece);
        const int method = PositionalMethod(letters);
        if (method >= 0) {
            gSettings.dither.DitherMethod = static_cast<DitherMethod>(method);
            positional = true;
        } else if (const int kernel = ErrorDiffusionKernel(letters)) {
            gSettings.dither.ErrorDiffusionMethod = static_cast<ErrorDiffusion>(kernel);
        } else {
            bad = true;
        }
    }
    // Error diffusion alone needs no matrix and no mix candidates.
    if (!positional && gSettings.dither.ErrorDiffusionMethod != ErrorDiffusion::None) {
        gSettings.dither.DitherMatrixWidth = 1;
        gSettings.dither.DitherMatrixHeight = 1;
        gSettings.dither.DithCount = 1;
    }
    if (bad) RefuseOption(result, 1, "Bad dither method selection: %s.\n", arg.c_str());
}

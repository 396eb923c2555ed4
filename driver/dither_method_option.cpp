// --dithmethod: comma-separated words, each naming one positional method (the
// Vantor family) or one error-diffusion kernel, recognised by their letters.
#include <string>

#include "dither/dither_words.h"
#include "driver/option_handlers.h"

void HandleDitherMethodOption(const std::string& arg, Settings& s, OptionResult& result) {
    DitherSettings& d = s.dither;
    d.DitherMethod = DitherMethod::Vantor1Iterative;
    d.ErrorDiffusionMethod = ErrorDiffusion::None;
    bool positional = false, bad = false;
    for (const std::string& piece : SplitAtCommas(arg)) {
        const DitherWord word = RecogniseDitherWord(piece);
        if (word.kind == DitherWord::Positional) {
            d.DitherMethod = word.method;
            positional = true;
        } else if (word.kind == DitherWord::Kernel) {
            d.ErrorDiffusionMethod = word.kernel;
        } else {
            bad = true;
        }
    }
    // Error diffusion alone needs no matrix and no mix candidates.
    if (!positional && d.ErrorDiffusionMethod != ErrorDiffusion::None) {
        d.DitherMatrixWidth = 1;
        d.DitherMatrixHeight = 1;
        d.DithCount = 1;
    }
    if (bad) RefuseOption(result, 1, "Bad dither method selection: %s.\n", arg.c_str());
}

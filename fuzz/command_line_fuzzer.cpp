// The whole option scan with preset expansion: arguments separated by NUL.
#include <cstdint>

#include "driver/options.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = fuzz::SplitAtNul(data, size, 64);
    std::vector<char*> argv = fuzz::MakeArgv(args);
    ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data());
    return 0;
}

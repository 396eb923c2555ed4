#include "driver/help.h"

#include <cstdio>

// The texts of the three levels are being written; until then every level
// shows the banner and the usage line.
void PrintHelp(int) {
    std::fputs("framefuse v1.6.2 - Copyright (C) the framefuse developers\n"
               "\nUsage: framefuse [<options>] <imagefile> [...]\n\nMerges (stitches) animation frames together.\n",
               stdout);
}

void PrintVersion() { std::fputs("1.6.2\n", stdout); }

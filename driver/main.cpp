// framefuse: stitches the frames of a scrolling game into one picture.
#include "driver/driver.h"

int main(int argc, char** argv) {
    // -1 (the refused configurations) reaches the system as 255.
    return RunFramefuse(argc, argv) & 0xFF;
}

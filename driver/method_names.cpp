#include "driver/method_names.h"

#include <strings.h>

const PixelMethodRow* FindPixelMethod(const std::string& word) {
    for (const PixelMethodRow& row : PixelMethodTable)
        if (word == row.letter) return &row;
    for (const PixelMethodRow& row : PixelMethodTable)
        if (strcasecmp(word.c_str(), row.name) == 0) return &row;
    return nullptr;
}

// The formats a picture file can be written in, with what each one can hold.
#pragma once

#include <string>

enum class FileFormat : int { Png, Gif, Webp };

struct FileFormatRow {
    FileFormat format;
    const char* name;       // in messages
    const char* extension;  // what %3$s gives, and the literal extension that chooses the format
    unsigned long maxSide;  // the widest and highest picture the format can describe
};

// One row per format, in the order of the enum.
extern const FileFormatRow FileFormatTable[3];

inline const FileFormatRow& FileFormatOf(FileFormat format) { return FileFormatTable[static_cast<int>(format)]; }

// The format a file name chooses by ending in ".png", ".gif" or ".webp" (in
// any case); false when it ends in none of them.
bool FormatOfExtension(const std::string& name, FileFormat* format);

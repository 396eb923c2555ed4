// What a file holds, told by its first bytes: the one table of signatures
// for every format the program reads. The name of a file plays no part.
#pragma once

#include <cstddef>
#include <cstdio>

enum class FileKind {
    Unknown,  // none of the signatures; WBMP, which has none, is told by its reader alone
    Png,
    Gif,
    Jpeg,
    Video,  // one of the container formats video recorders and emulators write
};

// The bytes read from the start of a file that every signature fits in.
constexpr size_t SignatureHeadSize = 16;

// The kind whose signature the head (the first `size` bytes of a file, fewer
// for a short file) starts with.
FileKind KindOfHead(const unsigned char* head, size_t size);

// Reads the head of an open file and rewinds it.
FileKind KindOfFile(FILE* file);

// The file's first bytes are this kind's signature ("GIF8" for GIF). Never
// true for Unknown.
bool HasSignature(FILE* file, FileKind kind);

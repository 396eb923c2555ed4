#include "decode/file_signature.h"

#include <cstring>

namespace {

struct Signature {
    FileKind kind;
    const char* bytes;  // '?' matches any byte: no signature below needs a literal one
    size_t length;
};

// Video containers: Matroska and WebM, the ISO base media file (MP4, MOV,
// 3GP) whose first box is "ftyp" or, in older QuickTime files, a movie or
// data box, AVI, FLV, Ogg, MPEG program streams, ASF (WMV), NUT and raw
// YUV4MPEG. A file with one of these signatures is handed to the video
// demuxer even when it holds no video stream, so that it can be reported as
// such rather than as an unknown image.
constexpr Signature kSignatures[] = {
    {FileKind::Png, "\x89PNG\r\n\x1a\n", 8},
    {FileKind::Gif, "GIF8", 4},
    {FileKind::Jpeg, "\xFF\xD8", 2},
    {FileKind::Video, "\x1A\x45\xDF\xA3", 4},
    {FileKind::Video, "????ftyp", 8},
    {FileKind::Video, "????moov", 8},
    {FileKind::Video, "????mdat", 8},
    {FileKind::Video, "????wide", 8},
    {FileKind::Video, "????free", 8},
    {FileKind::Video, "RIFF????AVI ", 12},
    {FileKind::Video, "FLV\x01", 4},
    {FileKind::Video, "OggS", 4},
    {FileKind::Video, "\x00\x00\x01\xBA", 4},
    {FileKind::Video, "\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8},
    {FileKind::Video, "nut/multimedia", 14},
    {FileKind::Video, "YUV4MPEG2", 9},
};
bool Fits(const Signature& signature, const unsigned char* head, size_t size) {
    const size_t length = signature.length < SignatureHeadSize ? signature.length : SignatureHeadSize;
    if (size < length) return false;
    for (size_t i = 0; i < length; ++i)
        if (signature.bytes[i] != '?' && static_cast<unsigned char>(signature.bytes[i]) != head[i]) return false;
    return true;
}

size_t ReadHead(FILE* file, unsigned char* head) {
    std::rewind(file);
    const size_t got = std::fread(head, 1, SignatureHeadSize, file);
    std::rewind(file);
    return got;
}

}  // namespace

FileKind KindOfHead(const unsigned char* head, size_t size) {
    for (const Signature& signature : kSignatures)
        if (Fits(signature, head, size)) return signature.kind;
    return FileKind::Unknown;
}

FileKind KindOfFile(FILE* file) {
    unsigned char head[SignatureHeadSize];
    const size_t got = ReadHead(file, head);
    return KindOfHead(head, got);
}

bool HasSignature(FILE* file, FileKind kind) {
    if (kind == FileKind::Unknown) return false;
    unsigned char head[SignatureHeadSize];
    const size_t got = ReadHead(file, head);
    for (const Signature& signature : kSignatures)
        if (signature.kind == kind && Fits(signature, head, got)) return true;
    return false;
}

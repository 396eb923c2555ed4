// The row shape of every named-choice table and the lookups they share.
//
// A named choice (a pixel method, a quantiser, a mask method, ...) is an enum
// whose table is owned by the subsystem that carries the choice out: one row
// per value with the name used in messages, reports and help, the words the
// command line accepts, and, in the subsystem's own row type derived from
// NamedChoice<E>, what the value does. Parsing, reports, help and the work
// itself all read the same row, so a name and its behaviour cannot drift
// apart, and a value without a row is a fault, not a default.
#pragma once

#include <strings.h>

#include <array>
#include <cstddef>
#include <string>

// Up to this many accepted words per value and per kind of match.
constexpr size_t MaxSpellings = 6;
using Spellings = std::array<const char*, MaxSpellings>;  // unused entries are null

template <class E>
struct NamedChoice {
    E value;
    const char* name;   // in messages, reports and help
    Spellings exact;    // words matched as typed (letters, digits, ...)
    Spellings anyCase;  // words matched ignoring case
};

// The row a word names: the first row one of whose exact spellings equals
// it, else the first one of whose any-case spellings equals it ignoring
// case, so a letter always wins over a longer name; nullptr when none does.
template <class Row, size_t N>
const Row* FindChoice(const Row (&table)[N], const std::string& word) {
    for (const Row& row : table)
        for (const char* spelling : row.exact) {
            if (!spelling) break;
            if (word == spelling) return &row;
        }
    for (const Row& row : table)
        for (const char* spelling : row.anyCase) {
            if (!spelling) break;
            if (strcasecmp(word.c_str(), spelling) == 0) return &row;
        }
    return nullptr;
}

// Reports a value that has no row and ends the program. Only a fault of the
// program can get here: every value comes from a table row or a default.
[[noreturn]] void UnlistedChoice(int value);

// The row of `value`.
template <class Row, size_t N, class E>
const Row& ChoiceRow(const Row (&table)[N], E value) {
    for (const Row& row : table)
        if (row.value == value) return row;
    UnlistedChoice(static_cast<int>(value));
}

template <class Row, size_t N, class E>
const char* ChoiceName(const Row (&table)[N], E value) {
    return ChoiceRow(table, value).name;
}

// For a static_assert beside each table: the table has exactly one named
// row for each of the `count` values first, first + 1, ...; with N == count
// this ties the table's size to the enum's.
template <class Row, size_t N>
constexpr bool ListsEachValueOnce(const Row (&table)[N], int first, size_t count) {
    if (N != count) return false;
    for (size_t v = 0; v < count; ++v) {
        size_t rows = 0;
        for (const Row& row : table)
            if (static_cast<int>(row.value) == first + static_cast<int>(v) && row.name) ++rows;
        if (rows != 1) return false;
    }
    return true;
}

// The shape of a named-choice table and the lookups every such table uses.
//
// A named choice (a mask method, a colour-difference method, ...) is an enum
// with one table: per value the name used in messages, reports and help, and
// the words the command line accepts for it. Parsing, reports and help all
// read the same rows, so a name cannot be spelled differently in two places.
// Layer: core/, the bottom; includes nothing of the program above it.
#pragma once

#include <strings.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <string>

// Up to this many accepted words per value.
constexpr size_t MaxSpellings = 6;

template <class E>
struct NamedChoice {
    E value;
    const char* name;                                // in messages, reports and help
    std::array<const char*, MaxSpellings> spellings;  // accepted words; unused entries are null
};

enum class LetterCase { Exact, Ignore };

// The first row one of whose spellings equals `word`; nullptr when none does.
template <class E, size_t N>
const NamedChoice<E>* FindChoice(const NamedChoice<E> (&table)[N], const std::string& word, LetterCase letterCase) {
    for (const NamedChoice<E>& row : table)
        for (const char* spelling : row.spellings) {
            if (!spelling) break;
            const bool same = letterCase == LetterCase::Exact ? word == spelling
                                                              : strcasecmp(word.c_str(), spelling) == 0;
            if (same) return &row;
        }
    return nullptr;
}

// The name of `value`, or "?" for a value the table does not list.
template <class E, size_t N>
const char* ChoiceName(const NamedChoice<E> (&table)[N], E value) {
    for (const NamedChoice<E>& row : table)
        if (row.value == value) return row.name;
    return "?";
}

// For the tables of a short letter and a long name per row (pixel methods,
// quantization methods): the first row whose `letter` equals the word
// exactly, else the first whose `name` equals it ignoring case; nullptr when
// none does.
template <typename Row, size_t N>
const Row* FindByLetterThenName(const Row (&table)[N], const std::string& word) {
    for (const Row& row : table)
        if (word == row.letter) return &row;
    for (const Row& row : table)
        if (strcasecmp(word.c_str(), row.name) == 0) return &row;
    return nullptr;
}

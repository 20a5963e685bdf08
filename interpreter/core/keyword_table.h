// The KeywordTable: the 200 keywords of the language with their TokenCodes,
// grouped by first letter and sorted within each letter, and the first-letter
// index through which a name is found by a binary search of its group.
#pragma once

#include <cstdint>
#include <string_view>

namespace zantic {

struct KeywordEntry {
  const char* rest;  // the keyword after its first letter, in lower case
  uint8_t code;      // its TokenCode
};

constexpr int kKeywordCount = 200;
constexpr int kKeywordIndexSize = 27;

// Keywords beginning with the k-th letter occupy entries index[k-1] .. index[k]-1.
extern const uint8_t kKeywordIndex[kKeywordIndexSize];
extern const KeywordEntry kKeywords[kKeywordCount];

// The keyword search: the TokenCode of the name `text` (any case), or 0.
uint8_t LookupKeyword(const char* text, int length);

// The full text of keyword entry i in upper case ("LEFT$("), for listings and tests.
int KeywordText(int entry, char* out, int capacity);

}  // namespace zantic

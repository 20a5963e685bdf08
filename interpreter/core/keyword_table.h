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

// A keyword table with its first-letter index: the 200 keywords above, or
// the trace build's 184.
struct KeywordSet {
  const uint8_t* index;  // kKeywordIndexSize entries
  const KeywordEntry* entries;
  int count;
};
extern const KeywordSet kFullKeywords;
// Without CHARPTR CMODE CWD$ ENDIF EXISTS( EXITCMD EXITCODE FILESIZE
// FINDFILE$( FINDNEXT$ GLOCATE GPRINT INSTAT ISALTR ISRUN, and with one REG
// (184, a Function) in place of the statement REG and the function REG(.
extern const KeywordSet kTraceKeywords;
constexpr int kTraceKeywordCount = 184;
uint8_t LookupKeyword(const KeywordSet& set, const char* text, int length);

// The full text of keyword entry i in upper case ("LEFT$("), for listings and tests.
int KeywordText(int entry, char* out, int capacity);
int KeywordText(const KeywordSet& set, int entry, char* out, int capacity);

}  // namespace zantic

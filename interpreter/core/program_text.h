// Program loading and program text: the loader of plain, scrambled and
// compressed program files, the LabelTable of numbered lines and DATA lines,
// and the line lookups of the jumps and the DATA reader.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "interpreter/core/limits.h"

namespace zantic {

struct Interpreter;

// Positions are offsets in the data segment; 0 is never inside the text
// (the heap begins above it), so it stands for "none".
constexpr uint16_t kNoPosition = 0;

struct LabelEntry {
  uint16_t lineNumber = 0;  // 1..65535; 0 marks a free entry
  uint16_t linePosition = kNoPosition;
  uint16_t dataPosition = kNoPosition;
};

struct ProgramText {
  uint16_t start = kNoPosition;  // the program start
  uint32_t length = 0;
  std::array<LabelEntry, kLabelCount> labels{};
  uint16_t firstData = kNoPosition;
  uint16_t readPointer = kNoPosition;
  std::string fileName;  // as CHAIN, RUN or the command line gave it
  std::vector<std::string> notedFiles;  // the files whose early end was noted
};

// The scrambled program file: the running key starts at the file's second
// byte plus this addend. Whatever writes such files uses the same value.
constexpr uint8_t kScrambleAddend = 0x5A;

// The first bytes of the two coded file forms.
constexpr uint8_t kCompressedMark = 0xFD;
constexpr uint8_t kScrambledMark = 0xFE;

// ".BAS" is appended when the name has no "." anywhere.
std::string CompleteFileName(const std::string& name);

// Reads the program file into a new block of the AllocationChain and sets the
// program start and TextPosition. False when the file cannot be opened.
bool LoadProgram(Interpreter& z, const char* name);
// Loads from an open file (the caller closes it); raises error 7.
void LoadProgramFrom(Interpreter& z, std::FILE* file);

// Builds the LabelTable and FirstData; raises 37, 8, 34, 33.
void ScanLineNumbers(Interpreter& z);

// LinePosition of line n, or kNoPosition; n = 0 raises error 8.
uint16_t FindLine(Interpreter& z, uint16_t n);
// DataPosition of the entry of line n, or kNoPosition.
uint16_t FindDataOfLine(const Interpreter& z, uint16_t n);
// The DataPosition of the first entry whose DataPosition lies after p;
// raises error 4 "Out of DATA" when there is none.
uint16_t NextDataAfter(Interpreter& z, uint16_t p);

// CHAIN file$ and RUN file$.
void ExecChain(Interpreter& z);
void ExecRun(Interpreter& z);

}  // namespace zantic

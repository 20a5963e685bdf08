#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "interpreter/core/program_text.h"
#include "interpreter/core/reentry.h"
#include "test_interpreter.h"

namespace zantic {
namespace {

// Loads `bytes` as a program file; the error number raised, or 0.
int LoadBytes(testing::TestInterpreter& t, const std::string& bytes) {
  std::FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  if (bytes.empty()) file = std::tmpfile();
  int raised = 0;
  try {
    LoadProgramFrom(t.z, file);
  } catch (const ProcessExit&) {
    raised = t.z.error.number;
  }
  std::fclose(file);
  return raised;
}

std::string Text(testing::TestInterpreter& t) {
  return std::string(reinterpret_cast<const char*>(t.z.ds + t.z.program.start), t.z.program.length);
}

TEST(Loader, PlainTextIsKeptByteForByteWithTwoZerosAfterIt) {
  testing::TestInterpreter t;
  ASSERT_EQ(LoadBytes(t, "10 PRINT\r\n20 END\n\x1A"), 0);
  EXPECT_EQ(Text(t), "10 PRINT\r\n20 END\n\x1A");
  EXPECT_EQ(t.z.ds[t.z.program.start + t.z.program.length], 0);
  EXPECT_EQ(t.z.ds[t.z.program.start + t.z.program.length + 1], 0);
}

TEST(Loader, LinuxTextWithoutAnyCrGetsCrBeforeEachLf) {
  testing::TestInterpreter t;
  ASSERT_EQ(LoadBytes(t, "10 A=1\n20 END\n"), 0);
  EXPECT_EQ(Text(t), "10 A=1\r\n20 END\r\n");
}

TEST(Loader, ScrambledFileDecodesWithTheRunningKey) {
  // The key starts at the second byte plus the addend and grows by one a byte;
  // each byte also carries the previous decoded byte.
  std::string plain = "10 END\r\n";
  std::string file = "\xFE\x33";
  uint8_t key = uint8_t(0x33 + kScrambleAddend), previous = 0;
  for (char c : plain) {
    file += char(uint8_t(uint8_t(c) + previous + key));
    previous = uint8_t(c);
    ++key;
  }
  testing::TestInterpreter t;
  t.z.run.traceSwitch = true;
  ASSERT_EQ(LoadBytes(t, file), 0);
  EXPECT_EQ(Text(t), plain);
  EXPECT_FALSE(t.z.run.traceSwitch);
}

TEST(Loader, TextsBeyondTheHeapOrTheLimitAreOutOfMemory) {
  // The heap of the data segment holds 57344 bytes: a text of n bytes takes
  // n + 5 and the block's header 2.
  struct Case {
    std::string bytes;
    int error;
  } cases[] = {
      {std::string(57337, 'A'), 0},                 // exactly the whole heap
      {std::string(57338, 'A'), 7},                 // one byte more
      {std::string(65530, 'A'), 7},                 // fits 16 bits, not the heap
      {std::string(65531, 'A'), 7},                 // beyond the limit itself
      {std::string("\xFD\xFF\xFF\xFF\xFF", 5), 7},  // a header claiming 4 GiB
      {std::string("\xFD\xFB\xFF\x00\x00", 5), 7},  // 65531 bytes claimed
      {std::string(28000, '\n'), 0},                // LF to CR LF: 56000 bytes
      {std::string(29000, '\n'), 7},                // 58000 bytes after the growth
  };
  for (const Case& c : cases) {
    testing::TestInterpreter t;
    EXPECT_EQ(LoadBytes(t, c.bytes), c.error) << c.bytes.size();
  }
}

TEST(Loader, TheLineNumberScanIndexesLinesAndData) {
  testing::TestInterpreter t;
  ASSERT_EQ(LoadBytes(t, "DATA 0\r\n10 A=1\r\nDATA 1\r\nDATA 2\r\nDATA 3\r\n20 30 END\r\n"), 0);
  ScanLineNumbers(t.z);
  const ProgramText& p = t.z.program;
  EXPECT_EQ(p.labels[0].lineNumber, 10);
  EXPECT_EQ(p.labels[1].lineNumber, 20);
  EXPECT_EQ(p.labels[2].lineNumber, 30);
  EXPECT_EQ(p.labels[3].lineNumber, 0);
  // FirstData is the DATA before any numbered line; line 10 records the last
  // of its three DATA lines.
  EXPECT_EQ(p.firstData - p.start, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.z.ds + p.labels[0].dataPosition), 2), " 3");
  EXPECT_EQ(p.labels[1].dataPosition, kNoPosition);
  EXPECT_EQ(p.readPointer, p.firstData);
  // The second number's entry continues after the second number.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.z.ds + p.labels[2].linePosition), 4), " END");
}

// A compressed program file of literals only: after the header, groups of a
// flag byte (one bit set for each literal) and up to eight bytes.
std::string CompressedOfLiterals(const std::string& text) {
  std::string file = "\xFD";
  for (int i = 0; i < 4; ++i) file += char((text.size() >> (8 * i)) & 0xFF);
  for (size_t at = 0; at < text.size(); at += 8) {
    size_t n = std::min<size_t>(8, text.size() - at);
    file += char((1 << n) - 1);
    file += text.substr(at, n);
  }
  return file;
}

TEST(Loader, TheTextRulesForFilesWrittenOnLinuxAndTheirNotes) {
  struct Case {
    const char* name;
    std::string file;
    std::string text;   // the program text as loaded
    std::string notes;  // each note ended by "|"
  };
  const Case kCases[] = {
      {"a Linux text gets CR before each LF", "A=1\nB=2\n", "A=1\r\nB=2\r\n", ""},
      {"a compressed Linux text too", CompressedOfLiterals("A=1\nB=2\n"), "A=1\r\nB=2\r\n", ""},
      {"a text with a CR is kept byte for byte", "A=1\r\nB=2\n", "A=1\r\nB=2\n", ""},
      {"the byte-order mark is dropped", "\xEF\xBB\xBF" "A=1\n", "A=1\r\n", ""},
      {"a #! line reads as a comment", "#!/usr/bin/env zantic\nA=1\n", "'!/usr/bin/env zantic\r\nA=1\r\n", ""},
      {"UTF-8 becomes code page 437", "PRINT \"\xC3\xA9\xE2\x95\x94\"\n", "PRINT \"\x82\xC9\"\r\n", ""},
      {"a character code page 437 lacks is ? with a note", "A=1\nPRINT \"\xE2\x82\xAC\"\n", "A=1\r\nPRINT \"?\"\r\n",
       "P.BAS: line 2: U+20AC has no form in code page 437 and reads as \"?\"|"},
      {"no valid UTF-8: the bytes as they are", "PRINT \"\xE9\"\n", "PRINT \"\xE9\"\r\n", ""},
      {"an early end is noted at its byte in the file", "A=1\r\nB=2\nC=3\r\n", "A=1\r\nB=2\nC=3\r\n",
       "P.BAS: the program text ends at byte 8 (a line feed without carriage return); the rest of the file is not run|"},
      {"the byte of an early end counts the file's bytes, not the text's", "\xEF\xBB\xBF" "A=1\n\x01" "B=2\n",
       "A=1\r\n\x01" "B=2\r\n",
       "P.BAS: the program text ends at byte 7 (the control character 01h); the rest of the file is not run|"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::TestInterpreter t;
    std::string notes;
    t.z.host.note = [&notes](const std::string& text) { notes += text + "|"; };
    t.z.program.fileName = "P.BAS";
    ASSERT_EQ(LoadBytes(t, c.file), 0);
    EXPECT_EQ(Text(t), c.text);
    EXPECT_EQ(notes, c.notes);
  }
}

}  // namespace
}  // namespace zantic

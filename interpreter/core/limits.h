// The interpreter's fixed sizes, each with the reason for its value.
#pragma once

#include <cstdint>

namespace zantic {

// Strings: SSIZE starts at 256 and may be set from 1 to 350; every operand is
// built in a working buffer of 350 characters, the terminator and one spare.
constexpr int kDefaultStringSize = 256;
constexpr int kMaxStringSize = 350;
constexpr int kStringWorkingSize = 352;

// A token's text is read where it stands in the program, whatever its
// length; where a copy of it is made (a number's digits, a DATA string), at
// most this many characters are taken: the longest string that can be stored.
constexpr int kTokenTextCapacity = kStringWorkingSize;

// Program text: its length plus 5 must fit in 16 bits.
constexpr uint32_t kMaxProgramLength = 65530;

// The LabelTable indexes at most 100 numbered lines.
constexpr int kLabelCount = 100;
// Line numbers have at most 5 digits and lie in 1..65535.
constexpr int kMaxLineNumberDigits = 5;

// The VariableTable: 131 entries, five slots a first letter (26 x 5 = 130)
// and one more; names of at most 8 characters, suffixes included.
constexpr int kVariableCount = 131;
constexpr int kSlotsPerLetter = 5;
constexpr int kMaxNameLength = 8;

// Control stacks: 11 FOR records (not 10), 10 GOSUB, WHILE and REPEAT entries.
constexpr int kForDepth = 11;
constexpr int kGosubDepth = 10;
constexpr int kWhileDepth = 10;
constexpr int kRepeatDepth = 10;

// Ten file numbers, 1 to 10.
constexpr int kFileCount = 10;
// A line typed for a read from the CON device: the DOS buffered input's
// 254 characters before the Enter key, and its line feed.
constexpr int kDeviceLineSize = 256;

// NUMFMT's format text holds at most 20 characters.
constexpr int kMaxNumberFormatLength = 20;

// The program file name holds at most 89 characters, as the DOS path did.
constexpr int kMaxProgramNameLength = 89;

// The break query runs once every 64 passes of the main loop.
constexpr int kBreakCheckInterval = 64;

// The interpreter's version, for the banner and ZTVER.
constexpr const char* kVersionText = "4.91";

}  // namespace zantic

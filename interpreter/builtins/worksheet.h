// The Lotus worksheet reader behind WKSREAD$(, WKSREAD( and WKSTYPE(: one pass
// over a worksheet's records from its start until the cell asked for, the end
// record or the end of the file. It knows nothing of the program text: the
// caller reads the arguments, opens the file, raises the error the result names
// and closes the file again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace zantic {

// Record types the reader understands; every other type is stepped over by its
// length.
constexpr uint16_t kWorksheetStartRecord = 0;
constexpr uint16_t kWorksheetEndRecord = 1;
constexpr uint16_t kWorksheetBlankRecord = 12;
constexpr uint16_t kWorksheetIntegerRecord = 13;
constexpr uint16_t kWorksheetNumberRecord = 14;
constexpr uint16_t kWorksheetLabelRecord = 15;
constexpr uint16_t kWorksheetFormulaRecord = 16;

// The reader's fixed buffers hold a label of up to 255 characters and a formula
// of up to 255 bytes; longer ones raise "String Too Long".
constexpr int kWorksheetLabelLimit = 255;
constexpr int kWorksheetFormulaLimit = 255;
// A label record's body is the 5-byte cell header, the text and its zero byte,
// so the longest label record that fits the label buffer is 5 + 255 + 1 bytes.
constexpr int kWorksheetCellHeaderSize = 5;
constexpr int kWorksheetLabelRecordLimit = kWorksheetCellHeaderSize + kWorksheetLabelLimit + 1;

// How the reader took the last record it read.
enum class WorksheetRecordClass : uint8_t {
  kStart = 0,    // start of file: the version word
  kEnd = 1,      // end of file
  kBlank = 2,    // cell header only
  kInteger = 3,  // cell header, signed 16-bit value
  kNumber = 4,   // cell header, double
  kLabel = 5,    // cell header, text
  kFormula = 6,  // cell header, double, formula length and bytes
  kOther = 7,    // stepped over: an unknown type, or a body too short for its fields
};

// The BASIC error a read ends in; the values are the error numbers.
enum class WorksheetError : uint8_t {
  kNone = 0,
  kStringTooLong = 15,  // a label record above 261 bytes or a formula above 255
  kNotALotusFile = 40,  // the file does not begin with a complete start record
};

struct WorksheetResult {
  uint16_t recordType = 0;  // the last record's type: WKSTYPE(
  WorksheetRecordClass recordClass = WorksheetRecordClass::kOther;
  float value = 0;          // by the last record's class: WKSREAD(
  std::string label;        // the label text, class kLabel only: WKSREAD$(
  WorksheetError error = WorksheetError::kNone;  // when set, the fields above are empty
};

// Reads records from the file's current position (just opened, binary mode)
// until the cell at row, column (both from 0) with a non-zero format byte, the
// end record or the end of the file. A negative row or column names no cell.
// The file is left open.
WorksheetResult ReadWorksheetCell(std::FILE* file, int row, int column);

// The same over a worksheet held in memory.
WorksheetResult ReadWorksheetCell(std::span<const uint8_t> bytes, int row, int column);

// The file name as WKSREAD$(, WKSREAD( and WKSTYPE( open it: ".WKS" appended
// when the name holds no "." anywhere (a dot in a directory part counts).
std::string CompleteWorksheetName(std::string_view name);

}  // namespace zantic

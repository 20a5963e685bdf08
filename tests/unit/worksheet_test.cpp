/*
 * Builds worksheet files byte by byte, looks up single cells in them and checks the record type,
 * class, value, label and error that come back. Sheet strings records together, and Read runs the
 * bytes through both the memory and the FILE entry point and compares the two answers before
 * ExpectResult or ExpectError judges one of them. The cases rest on a forward search: it opens
 * with a start record, stops at the first record of the cell or at the end record, and otherwise
 * reports the last record it took. Further tests cover length limits, cut and malformed records,
 * and sample files on disk, where the position left in the file is checked too.
 */
#include "interpreter/builtins/worksheet.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace zantic {
namespace {

using Bytes = std::vector<uint8_t>;
using Class = WorksheetRecordClass;

// Bit patterns of the doubles the tests store, little end last.
constexpr uint64_t kOnePointFive = 0x3FF8000000000000;  // 1.5
constexpr uint64_t kEighteen = 0x4032000000000000;      // 18.0
// The sign bit and exponent 0x400 give -2, and the fraction 0x2 in the top digit is 2/16: -2 *
// 1.125 = -2.25, which a float holds exactly.
constexpr uint64_t kMinusTwoQuarter = 0xC002000000000000;  // -2.25
constexpr uint64_t kTwoPointFive = 0x4004000000000000;  // 2.5
// A tenth has no exact binary form, so this value is rounded once more on its way to a float and
// is expected to equal 0.1f.
constexpr uint64_t kOneTenth = 0x3FB999999999999A;      // 0.1, nearest double
// The largest float is about 3.4e38, so the value comes back as infinity, without an error.
constexpr uint64_t kTenTo300 = 0x7E37E43C8800759C;      // 1e300, beyond a Real

// The fields stand in the order of the record: format byte, column word, row word, five bytes in
// all.
struct Cell {
  uint8_t format;
  uint16_t column;
  uint16_t row;
};

// Column comes first here, as in the file, while Read and the case tables take the row first.
// At(1, 0) is B1, and the same cell is looked up with Read(sheet, 0, 1).
constexpr Cell At(uint16_t column, uint16_t row, uint8_t format = 0xFF) {
  return Cell{format, column, row};
}

// Words are stored low byte first: 300 is 0x012C and goes out as 2C 01.
void Append16(Bytes& out, uint16_t value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t(value >> 8));
}

// Shifting the bits out gives the low byte first whatever the byte order of the host.
void Append64(Bytes& out, uint64_t bits) {
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(bits >> (8 * i)));
}

// The header that opens a cell record's body: B1 with the default format is FF 01 00 00 00.
Bytes CellBody(Cell cell) {
  Bytes body{cell.format};
  Append16(body, cell.column);
  Append16(body, cell.row);
  return body;
}

// The left side is taken by value, so it can be extended and returned without touching the
// caller's bytes.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// No zero byte is added. The view's own length counts, so text with zero bytes inside is kept
// whole.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A worksheet built record by record; the length word is the body's size
// unless one is given.
class Sheet {
 public:
  Sheet& Record(uint16_t type, const Bytes& body) { return Record(type, uint16_t(body.size()), body); }
  // The length word need not match the body. Tests use this to announce more bytes than follow, as
  // in a file that was cut off.
  Sheet& Record(uint16_t type, uint16_t length, const Bytes& body) {
    Append16(bytes_, type);
    Append16(bytes_, length);
    return Raw(body);
  }
  // Appends bytes with no header of their own, for tails, padding and half headers. It returns the
  // sheet itself, as the other builders do, so calls can be chained.
  Sheet& Raw(const Bytes& raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
  }
  // The version is the start record's whole body, and the reader gives it back as the value:
  // 0x0404 reads as 1028.
  Sheet& Start(uint16_t version = 0x0404) {
    Bytes body;
    Append16(body, version);
    return Record(kWorksheetStartRecord, body);
  }
  Sheet& End() { return Record(kWorksheetEndRecord, {}); }
  Sheet& Blank(Cell cell) { return Record(kWorksheetBlankRecord, CellBody(cell)); }
  // A negative value is stored as its two's complement word: -5 is 0xFFFB, bytes FB FF. The body
  // is 5 + 2 = 7 bytes.
  Sheet& Integer(Cell cell, int16_t value) {
    Bytes body = CellBody(cell);
    Append16(body, uint16_t(value));
    return Record(kWorksheetIntegerRecord, body);
  }
  Sheet& Number(Cell cell, uint64_t bits) {
    Bytes body = CellBody(cell);
    Append64(body, bits);
    return Record(kWorksheetNumberRecord, body);
  }
  // The body is 5 bytes of header, the text and a closing zero: "'Hello" makes 12. The leading
  // apostrophe is part of the stored text, and the reader hands it back.
  Sheet& Label(Cell cell, std::string_view text) {
    return Record(kWorksheetLabelRecord, CellBody(cell) + Text(text) + Bytes{0});
  }
  // After the cell header come the eight bytes of the result, a word with the size of the code,
  // and the code. Without code that is 15 bytes, the least a formula record can be.
  Sheet& Formula(Cell cell, uint64_t bits, const Bytes& code) {
    Bytes body = CellBody(cell);
    Append64(body, bits);
    Append16(body, uint16_t(code.size()));
    return Record(kWorksheetFormulaRecord, body + code);
  }
  // A reference into the sheet. With a chain built on a temporary Sheet, the bytes have to be
  // copied or used up within the same statement, as the tests do.
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The value is shown by its bits, so that two equal NaN results compare equal, which they would
// not as floats. One string for all fields also lets a failed comparison print both results whole.
std::string Describe(const WorksheetResult& result) {
  return "type " + std::to_string(result.recordType) + " class " +
         std::to_string(int(result.recordClass)) + " value bits " +
         std::to_string(std::bit_cast<uint32_t>(result.value)) + " label \"" + result.label +
         "\" error " + std::to_string(int(result.error));
}

// Reads through both entry points, from memory and from a file, which must agree.
WorksheetResult Read(const Bytes& bytes, int row, int column) {
  WorksheetResult fromMemory = ReadWorksheetCell(std::span<const uint8_t>(bytes), row, column);
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  // A function that returns a value cannot use ASSERT, so after the recorded failure it goes on
  // with the answer from memory.
  if (file == nullptr) return fromMemory;
  // The data pointer of an empty vector may be null, so nothing is written and the file stays
  // empty.
  if (!bytes.empty()) {
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  }
  // The reader starts at the file's current position, which stands at the end after writing. C
  // also demands a reposition between writing and reading the same stream.
  std::rewind(file);
  WorksheetResult fromFile = ReadWorksheetCell(file, row, column);
  std::fclose(file);
  EXPECT_EQ(Describe(fromMemory), Describe(fromFile));
  return fromMemory;
}

struct Expected {
  uint16_t type;
  Class recordClass;
  float value;
  std::string label;
};

void ExpectResult(const WorksheetResult& result, const Expected& expected) {
  EXPECT_EQ(result.error, WorksheetError::kNone);
  EXPECT_EQ(result.recordType, expected.type);
  EXPECT_EQ(result.recordClass, expected.recordClass);
  // NaN is not equal to itself, so it needs its own check; a string formula in the samples gives
  // one.
  if (std::isnan(expected.value)) {
    EXPECT_TRUE(std::isnan(result.value)) << result.value;
  } else {
    EXPECT_EQ(result.value, expected.value);
  }
  EXPECT_EQ(result.label, expected.label);
}

// An error must come with the other fields cleared: type 0, value 0 and no label. The record class
// is not looked at.
void ExpectError(const WorksheetResult& result, WorksheetError error) {
  EXPECT_EQ(result.error, error);
  EXPECT_EQ(result.recordType, 0);
  EXPECT_EQ(result.value, 0.0f);
  EXPECT_EQ(result.label, "");
}

// A cell that is not in the sheet is no error: the search ends on the end record and reports that,
// with value 0 and an empty label.
const Expected kEndReached{kWorksheetEndRecord, Class::kEnd, 0, ""};

TEST(WorksheetName, WksIsAppendedOnlyWhenTheNameHasNoDot) {
  struct Case {
    const char* name;
    const char* opened;
  } const cases[] = {
      {"SHEET", "SHEET.WKS"},
      {"sheet", "sheet.WKS"},
      {"BUDGET.WK1", "BUDGET.WK1"},
      {"A.", "A."},
      {"C:\\DATA.OLD\\SHEET", "C:\\DATA.OLD\\SHEET"},  // a dot anywhere counts
      {"C:\\WORK\\SHEET", "C:\\WORK\\SHEET.WKS"},
      {"", ".WKS"},
  };
  // The name is compared exactly, so its case must be left as it was given: "sheet" becomes
  // "sheet.WKS".
  for (const Case& c : cases) EXPECT_EQ(CompleteWorksheetName(c.name), c.opened) << c.name;
}

// One sheet with a cell of every kind among records the reader steps over.
Bytes EveryKindSheet() {
  // The records from A1 to IV8192 give nearly every kind of cell a place of its own, so a test can
  // find each by position. The table range and the empty record among them must be passed over by
  // their length words alone. The bytes after the end record would start another record if the
  // reader went past it.
  return Sheet()
      .Start()
      .Record(0x02, {0xFF})                  // calculation mode
      .Record(0x18, Bytes(25, 0xFF))         // a table range
      .Record(0x5401, {})                    // an empty record of a type no one reads
      .Blank(At(0, 0))                       // A1
      .Integer(At(1, 0), -5)                 // B1
      .Number(At(2, 0), kOnePointFive)       // C1
      .Label(At(0, 1), "'Hello")             // A2
      .Formula(At(1, 1), kEighteen, {0x01, 0xFE, 0x80, 0x00, 0x80, 0x01, 0xFF, 0x80, 0x00, 0x80, 0x0B, 0x03})
      .Label(At(2, 1, 0x00), "'hidden")      // C2, format byte 0
      .Integer(At(3, 1, 0xF1), 300)          // D2
      .Number(At(0, 2, 0x80), kOneTenth)     // A3
      .Label(At(1, 2, 0x82), "")             // B3, a label of no text
      .Number(At(2, 2), kMinusTwoQuarter)    // C3
      .Record(0x33, Text("abc") + Bytes{0})  // a string record after it
      .Number(At(3, 2), kTenTo300)           // D3
      .Integer(At(255, 8191), 32767)         // IV8192
      .End()
      .Raw({0x1A, 0x00, 0x00, 0x00, 0x0F, 0x00})  // padding after the end record
      .bytes();
}

// The format byte varies among the cells and, apart from 0, must not change what is found: 0x80,
// 0x82 and 0xF1 read like 0xFF.
TEST(WorksheetCells, EachCellGivesItsTypeValueAndLabel) {
  const Bytes sheet = EveryKindSheet();
  struct Case {
    // Row 65536 would become row 0 if cut to 16 bits and would then find A1; the table expects it
    // to name no cell. The same goes for -1, which must not turn into a large row or column.
    int row, column;
    Expected expected;
  } const cases[] = {
      {0, 0, {12, Class::kBlank, 0, ""}},
      {0, 1, {13, Class::kInteger, -5, ""}},
      {0, 2, {14, Class::kNumber, 1.5f, ""}},
      {1, 0, {15, Class::kLabel, 0, "'Hello"}},
      {1, 1, {16, Class::kFormula, 18.0f, ""}},
      {1, 3, {13, Class::kInteger, 300, ""}},
      {2, 0, {14, Class::kNumber, 0.1f, ""}},  // the double rounded to a Real
      {2, 1, {15, Class::kLabel, 0, ""}},
      {2, 2, {14, Class::kNumber, -2.25f, ""}},
      {2, 3, {14, Class::kNumber, std::numeric_limits<float>::infinity(), ""}},
      {8191, 255, {13, Class::kInteger, 32767, ""}},
      // a format byte of 0 hides the cell: the search runs on to the end
      {1, 2, kEndReached},
      // missing cells, row and column not swapped, negative ones naming nothing
      {3, 1, kEndReached},
      {5, 5, kEndReached},
      {-1, 0, kEndReached},
      {0, -1, kEndReached},
      {65536, 0, kEndReached},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
    ExpectResult(Read(sheet, c.row, c.column), c.expected);
  }
}

TEST(WorksheetCells, TheSearchStopsAtTheFirstRecordOfTheCell) {
  // After A1 comes a label record too long to read: reaching it is an error.
  const Bytes sheet = Sheet()
                          .Start()
                          .Integer(At(0, 0), 1)
                          .Integer(At(0, 0), 2)
                          .Record(kWorksheetLabelRecord, CellBody(At(1, 0)) + Bytes(300, 'x'))
                          .Integer(At(2, 0), 3)
                          .End()
                          .bytes();
  // A1 stands in the sheet twice and the first, 1, is the answer. That there is no error shows
  // that the search did not go on to the label.
  ExpectResult(Read(sheet, 0, 0), {13, Class::kInteger, 1, ""});
  // C1 lies behind the label of 5 + 300 = 305 bytes, over the limit of 261, so the search fails
  // there and never gets to the 3.
  ExpectError(Read(sheet, 0, 2), WorksheetError::kStringTooLong);
}

// Row 9, column 9 is in none of these sheets, so the search runs out of records. The result then
// describes the last one taken, and nothing is left over from those before: an unknown record
// after the integer 7 gives value 0, not 7.
TEST(WorksheetCells, WithoutAnEndRecordTheLastRecordReadGivesTheResult) {
  struct Case {
    const char* what;
    Bytes sheet;
    Expected expected;
  } const cases[] = {
      {"start record only", Sheet().Start(0x0404).bytes(), {0, Class::kStart, 1028, ""}},
      {"version is an unsigned word", Sheet().Start(0x8001).bytes(), {0, Class::kStart, 32769, ""}},
      {"integer last", Sheet().Start().Integer(At(0, 0), 7).bytes(), {13, Class::kInteger, 7, ""}},
      {"label last", Sheet().Start().Label(At(0, 0), "'x").bytes(), {15, Class::kLabel, 0, "'x"}},
      {"formula last", Sheet().Start().Formula(At(0, 0), kTwoPointFive, {0x03}).bytes(),
       {16, Class::kFormula, 2.5f, ""}},
      {"unknown record last", Sheet().Start().Integer(At(0, 0), 7).Record(0x24, {0}).bytes(),
       {0x24, Class::kOther, 0, ""}},
      {"a start record later on", Sheet().Start().Integer(At(0, 0), 7).Start(0x0406).bytes(),
       {0, Class::kStart, 1030, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectResult(Read(c.sheet, 9, 9), c.expected);
  }
}

TEST(WorksheetLimits, LabelRecordsUpTo261BytesAndFormulasUpTo255) {
  // The limit is on the record's body: 5 bytes of header, 255 characters and the closing zero make
  // 261. One more character makes 262.
  const std::string longest = "'" + std::string(254, 'L');  // 255 characters, record 261
  const Bytes longestLabel = Sheet().Start().Label(At(0, 0), longest).End().bytes();
  ExpectResult(Read(longestLabel, 0, 0), {15, Class::kLabel, 0, longest});

  const Bytes tooLongLabel =
      Sheet().Start().Label(At(0, 0), longest + "L").Integer(At(1, 0), 4).End().bytes();
  ExpectError(Read(tooLongLabel, 0, 0), WorksheetError::kStringTooLong);
  // The sought cell is B1, and the label in A1 still raises the error: the length is checked for
  // records on the way too, not just for the one that matches.
  ExpectError(Read(tooLongLabel, 0, 1), WorksheetError::kStringTooLong);

  // For formulas the limit is on the code's length word, not on the record, whose body here is 15
  // + 255 = 270 bytes.
  const Bytes longestFormula =
      Sheet().Start().Formula(At(0, 0), kEighteen, Bytes(255, 0x03)).Integer(At(1, 0), 4).End().bytes();
  ExpectResult(Read(longestFormula, 0, 0), {16, Class::kFormula, 18, ""});
  ExpectResult(Read(longestFormula, 0, 1), {13, Class::kInteger, 4, ""});

  // One byte of code more, 256, raises the error whether the formula is the sought cell or is
  // merely passed on the way to B1.
  const Bytes tooLongFormula =
      Sheet().Start().Formula(At(0, 0), kEighteen, Bytes(256, 0x03)).Integer(At(1, 0), 4).End().bytes();
  ExpectError(Read(tooLongFormula, 0, 0), WorksheetError::kStringTooLong);
  ExpectError(Read(tooLongFormula, 0, 1), WorksheetError::kStringTooLong);

  // Limits past the sought cell are never reached.
  const Bytes limitsAfter = Sheet()
                                .Start()
                                .Integer(At(0, 0), 4)
                                .Label(At(1, 0), longest + "L")
                                .Formula(At(2, 0), kEighteen, Bytes(256, 0x03))
                                .End()
                                .bytes();
  ExpectResult(Read(limitsAfter, 0, 0), {13, Class::kInteger, 4, ""});
}

TEST(WorksheetLimits, TheLengthsAreCheckedBeforeTheRestOfTheRecordIsThere) {
  // The label's length word alone raises the error; the file ends after it.
  ExpectError(Read(Sheet().Start().Record(kWorksheetLabelRecord, 262, {}).bytes(), 0, 0),
              WorksheetError::kStringTooLong);
  // A formula length word of 300 in a record that ends right after it.
  Bytes formula = CellBody(At(0, 0));
  Append64(formula, kEighteen);
  // The body is now a complete 15 byte formula header whose last word announces 300 bytes of code,
  // more than the 255 allowed.
  Append16(formula, 300);
  // The record claims 400 bytes and the file ends after 15. The limit is met before the cut is
  // noticed, or the result would be the start record, without an error.
  ExpectError(Read(Sheet().Start().Record(kWorksheetFormulaRecord, 400, formula).bytes(), 0, 0),
              WorksheetError::kStringTooLong);
  // The record length is honest this time and the end record follows, yet the length word of 300
  // is refused all the same.
  ExpectError(Read(Sheet().Start().Record(kWorksheetFormulaRecord, formula).End().bytes(), 0, 0),
              WorksheetError::kStringTooLong);
}

// The first record must be of type 0 and lie whole within the file. Types are read low byte first,
// so a file that begins 00 01 has type 256 and fails, although its first byte is 0.
TEST(WorksheetErrors, AFileNotBeginningWithACompleteStartRecordIsNotALotusFile) {
  struct Case {
    const char* what;
    Bytes file;
  } const cases[] = {
      {"empty file", {}},
      {"one byte", {0x00}},
      {"three bytes", {0x00, 0x00, 0x02}},
      {"start record cut in its version", {0x00, 0x00, 0x02, 0x00, 0x04}},
      {"start record longer than the file", Sheet().Record(0, 400, {0x04, 0x04}).bytes()},
      {"type 256, high byte first in the file", {0x00, 0x01, 0x02, 0x00, 0x04, 0x04}},
      {"end record first", Sheet().End().bytes()},
      {"label first", Sheet().Label(At(0, 0), "'x").Start().End().bytes()},
      {"integer first", Sheet().Integer(At(0, 0), 1).End().bytes()},
      {"text file", Text("10 PRINT \"HELLO\"\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectError(Read(c.file, 0, 0), WorksheetError::kNotALotusFile);
  }
}

TEST(WorksheetErrors, AStartRecordTooShortForItsVersionStillOpensTheFile) {
  // The type alone opens the file. With no room for a version the record counts as class other
  // with value 0, and not as a start record with version 0.
  ExpectResult(Read(Sheet().Record(0, {}).bytes(), 0, 0), {0, Class::kOther, 0, ""});
  // One byte of version is too few as well, but the search carries on behind the record and finds
  // A1.
  ExpectResult(Read(Sheet().Record(0, {0x04}).Integer(At(0, 0), 6).End().bytes(), 0, 0),
               {13, Class::kInteger, 6, ""});
}

// Each tail follows a start record and the integer A1 = 3, then the search
// asks for B1: a tail the reader cannot take leaves A1's integer as the result.
const Expected kA1Integer{13, Class::kInteger, 3, ""};

TEST(WorksheetMalformed, RecordsCutByTheEndOfTheFileAreNotTaken) {
  // A full and valid B1 of 42. The cases below cut it short or announce more than it holds, so a
  // 42 in the result would mean that a cut record had been taken.
  Bytes b1Integer = CellBody(At(1, 0));
  Append16(b1Integer, 42);
  struct Case {
    const char* what;
    Sheet tail;
    // Rows that give no expectation of their own get A1's integer; the end record's row is the
    // exception.
    Expected expected = kA1Integer;
  } const cases[] = {
      {"one byte of a header", Sheet().Raw({0x0D})},
      {"three bytes of a header", Sheet().Raw({0x0D, 0x00, 0x07})},
      {"unknown record longer than the file", Sheet().Record(0x18, 100, Bytes(10, 0xFF))},
      {"integer cut in its cell header", Sheet().Record(13, 7, {0xFF, 0x01, 0x00})},
      {"integer cut in its value", Sheet().Record(13, 7, Bytes(b1Integer.begin(), b1Integer.end() - 1))},
      {"integer cut in the bytes after its value", Sheet().Record(13, 9, b1Integer + Bytes{0})},
      {"label cut in its text", Sheet().Record(15, 10, CellBody(At(1, 0)) + Text("'ab"))},
      {"label cut before its zero byte", Sheet().Record(15, 9, CellBody(At(1, 0)) + Text("'ab"))},
      {"number cut in its value", Sheet().Record(14, 13, CellBody(At(1, 0)) + Bytes{0, 0, 0, 0})},
      {"formula cut before its length", Sheet().Record(16, 27, CellBody(At(1, 0)) + Bytes(8, 0))},
      {"formula cut in its code", Sheet().Record(16, 27, CellBody(At(1, 0)) + Bytes(8, 0) + Bytes{12, 0, 1, 2})},
      // the end record is taken from its header alone: none of its body is read
      {"end record longer than the file", Sheet().Raw({0x01, 0x00, 0x04, 0x00}), kEndReached},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tail is appended raw and no end record follows, so the file ends exactly where the tail
    // does.
    const Bytes sheet = Sheet().Start().Integer(At(0, 0), 3).Raw(c.tail.bytes()).bytes();
    ExpectResult(Read(sheet, 0, 1), c.expected);
  }
}

// The least body sizes are 5 for a blank, 6 for a label, 7 for an integer, 13 for a number and 15
// for a formula. The bodies here fall short of those, and a record without its fields must not
// pass for B1 even where its cell header is complete.
TEST(WorksheetMalformed, CellRecordsTooShortForTheirFieldsAreSteppedOver) {
  // Each record would be B1; C1 after it proves the records keep their framing.
  struct Case {
    const char* what;
    uint16_t type;
    Bytes body;
  } const cases[] = {
      {"blank of 3 bytes", 12, {0xFF, 0x01, 0x00}},
      {"blank of 0 bytes", 12, {}},
      {"integer of 6 bytes", 13, CellBody(At(1, 0)) + Bytes{0x2A}},
      {"number of 12 bytes", 14, CellBody(At(1, 0)) + Bytes(7, 0)},
      {"label without room for its zero byte", 15, CellBody(At(1, 0))},
      {"label of 2 bytes", 15, {0xFF, 0x01}},
      {"formula without its length word", 16, CellBody(At(1, 0)) + Bytes(8, 0)},
      {"formula with half its length word", 16, CellBody(At(1, 0)) + Bytes(9, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes sheet =
        Sheet().Start().Record(c.type, c.body).Integer(At(2, 0), 9).End().bytes();
    ExpectResult(Read(sheet, 0, 1), kEndReached);
    ExpectResult(Read(sheet, 0, 2), {13, Class::kInteger, 9, ""});
    // Ending the file right after it: its type is the last read, its class other.
    const Bytes cut = Sheet().Start().Record(c.type, c.body).bytes();
    // Unlike a record cut by the end of the file, a short one does count as read: its type is
    // reported, but with class other and no value.
    ExpectResult(Read(cut, 0, 1), {c.type, Class::kOther, 0, ""});
  }
}

TEST(WorksheetMalformed, TheRecordLengthFramesEveryRecord) {
  Bytes shortFormula = CellBody(At(1, 0));
  Append64(shortFormula, kTwoPointFive);
  // Twelve is within the limit of 255, so this is no error, unlike the 300 above. The formula is
  // found with its value 2.5, and the next record is sought where the record length says.
  Append16(shortFormula, 12);  // twelve bytes of code said, none there
  Bytes longInteger = CellBody(At(1, 0));
  // The case adds 0D 00 07 00 behind this value, which looks like the header of an integer record.
  // A reader going by the size of the value would take it for one and miss C1.
  Append16(longInteger, 0xFFFE);  // -2
  struct Case {
    const char* what;
    uint16_t type;
    Bytes body;
    Expected b1;
  } const cases[] = {
      {"formula length beyond its record", 16, shortFormula, {16, Class::kFormula, 2.5f, ""}},
      {"integer with bytes after its value", 13, longInteger + Bytes{0x0D, 0x00, 0x07, 0x00},
       {13, Class::kInteger, -2, ""}},
      {"blank with bytes after its header", 12, CellBody(At(1, 0)) + Bytes(20, 0x01), {12, Class::kBlank, 0, ""}},
      {"label whose last byte is not zero", 15, CellBody(At(1, 0)) + Text("'ABC"), {15, Class::kLabel, 0, "'AB"}},
      {"label holding a zero byte", 15, CellBody(At(1, 0)) + Text(std::string_view("'A\0B\0", 5)),
       {15, Class::kLabel, 0, std::string("'A\0B", 4)}},
      {"label holding a record header", 15, CellBody(At(1, 0)) + Bytes{0x01, 0x00, 0x00, 0x00, 0x00},
       {15, Class::kLabel, 0, std::string("\x01\0\0\0", 4)}},
  };
  // The label rows show that the text runs from the cell header to one byte before the record's
  // end. The last byte is dropped whatever it is, so "'ABC" gives "'AB", and a zero byte inside
  // does not end the text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes sheet =
        Sheet().Start().Record(c.type, c.body).Integer(At(2, 0), 9).End().bytes();
    ExpectResult(Read(sheet, 0, 1), c.b1);
    // C1 must be found behind every one of these records, which proves that the reader moved on by
    // the record length and not by the sizes inside the body.
    ExpectResult(Read(sheet, 0, 2), {13, Class::kInteger, 9, ""});
  }
}

std::filesystem::path SampleDirectory() {
  // Goes from this source file up to tests/unit, then to tests, and down to data/wks. The path is
  // the one given to the compiler, so if that was relative the tests must run from a matching
  // directory.
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "wks";
}

Bytes LoadSample(const char* name) {
  // Binary mode keeps the carriage returns and line feeds of the labels as they are. A file that
  // does not open is recorded as a failure and gives no bytes.
  std::ifstream in(SampleDirectory() / name, std::ios::binary);
  EXPECT_TRUE(in.good()) << (SampleDirectory() / name);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Expected cells from the dumps beside the files (NAME.cells.txt).
TEST(WorksheetSamples, CellsOfWorksheetsWrittenByOtherPrograms) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    const char* file;
    // The cell's usual name serves the failure message; the lookup goes by row and column, both
    // counted from 0, so O99 is row 98, column 14.
    const char* cell;
    int row, column;
    Expected expected;
  } const cases[] = {
      {"testLotus123.wks", "A1", 0, 0, {15, Class::kLabel, 0, "'X"}},
      {"testLotus123.wks", "C2", 1, 2, {16, Class::kFormula, 10, ""}},
      {"testLotus123.wks", "B11", 10, 1, {13, Class::kInteger, 1, ""}},
      {"testLotus123.wks", "C11", 10, 2, {16, Class::kFormula, 10, ""}},
      {"testLotus123.wks", "D1", 0, 3, kEndReached},
      {"crlfq9.wks", "B2", 1, 1, {15, Class::kLabel, 0, "'abc\r\ndef"}},
      {"crlfq9.wks", "B3", 2, 1, {12, Class::kBlank, 0, ""}},
      {"crlfq9.wks", "B32", 31, 1, {12, Class::kBlank, 0, ""}},
      {"crlfq9.wks", "A4", 3, 0, kEndReached},
      {"CRLFR9.WK1", "B1", 0, 1, {15, Class::kLabel, 0, "'abcdef"}},
      {"CRLFR9.WK1", "B2", 1, 1, {16, Class::kFormula, nan, ""}},  // a string formula
      {"write_L1.wks", "A1", 0, 0, {13, Class::kInteger, 1, ""}},
      {"write_L1.wks", "A2", 1, 0, {16, Class::kFormula, 1, ""}},
      {"write_L1.wks", "D2", 1, 3, {15, Class::kLabel, 0, "'sheetjs"}},
      {"write_L1.wks", "C3", 2, 2, {14, Class::kNumber, 41689, ""}},
      {"write_L1.wks", "D3", 2, 3, {14, Class::kNumber, 0.3f, ""}},
      {"write_L1.wks", "C4", 3, 2, {15, Class::kLabel, 0, "'qux"}},
      {"crlfw4_2.wks", "B1", 0, 1, {15, Class::kLabel, 0, "'abc\r\ndef"}},
      {"crlfw4_2.wks", "A2", 1, 0, {15, Class::kLabel, 0, "'Formula"}},
      {"crlfw4_2.wks", "B2", 1, 1, kEndReached},
      {"PF.WK1", "A2", 1, 0, {13, Class::kInteger, 6001, ""}},
      {"PF.WK1", "D2", 1, 3, {14, Class::kNumber, 295.077f, ""}},
      {"PF.WK1", "O99", 98, 14, {14, Class::kNumber, 95.291f, ""}},
      {"PF.WK1", "P99", 98, 15, kEndReached},
      {"KSBASE.WK1", "G36", 35, 6, {14, Class::kNumber, infinity, ""}},  // shown as ERR
      {"KSBASE.WK1", "O3", 2, 14, {16, Class::kFormula, 0.25153768659966846f, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " " << c.cell);
    const Bytes bytes = LoadSample(c.file);
    // Stops at a sample that could not be loaded, which would otherwise fail again as a file that
    // is not a Lotus file.
    ASSERT_FALSE(bytes.empty());
    ExpectResult(Read(bytes, c.row, c.column), c.expected);
  }
}

TEST(WorksheetSamples, TheFileIsReadFromItsCurrentPositionAndLeftOpen) {
  std::FILE* file = std::fopen((SampleDirectory() / "testLotus123.wks").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // Calls the FILE entry point directly, since Read works on a temporary file of its own and
  // closes it, leaving no position to check.
  ExpectResult(ReadWorksheetCell(file, 1, 2), {16, Class::kFormula, 10, ""});
  // C2 ends at 0x154 + 4 + 27 bytes: the file stands just after its record.
  EXPECT_EQ(std::ftell(file), 0x154 + 4 + 27);
  // The reader leaves the stream to its caller, so the test closes what it opened.
  std::fclose(file);
}

}  // namespace
}  // namespace zantic

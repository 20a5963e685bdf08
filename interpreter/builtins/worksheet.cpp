#include "interpreter/builtins/worksheet.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

namespace zantic {
namespace {

// A worksheet is untrusted input. Every record is framed by its own length
// word, so a record whose fields disagree with its length never shifts the
// records after it:
// - a cell record whose body is too short for its cell header and value (a
//   label without room for its zero byte, a formula without its length word)
//   holds no cell: it is stepped over like an unknown record;
// - bytes of a body beyond the fields read are stepped over, and a formula
//   length running past its record's end cuts nothing, since the formula's
//   bytes are never used;
// - a record cut short by the end of the file (in its header or its body) is
//   not taken: the search ends with the state the last complete record left.
// The length checks of labels and formulas come first: an over-long label
// record raises "String Too Long" as soon as its header is read, an over-long
// formula as soon as its length word is, whether or not the rest is there.

constexpr int kRecordHeaderSize = 4;  // type word, length word
constexpr int kFormulaLengthOffset = kWorksheetCellHeaderSize + 8;  // after header and value

struct RecordLayout {
  uint16_t type;
  WorksheetRecordClass recordClass;
  uint16_t minimumBody;  // the bytes its fields need
};

constexpr RecordLayout kRecordLayouts[] = {
    {kWorksheetStartRecord, WorksheetRecordClass::kStart, 2},
    {kWorksheetEndRecord, WorksheetRecordClass::kEnd, 0},
    {kWorksheetBlankRecord, WorksheetRecordClass::kBlank, kWorksheetCellHeaderSize},
    {kWorksheetIntegerRecord, WorksheetRecordClass::kInteger, kWorksheetCellHeaderSize + 2},
    {kWorksheetNumberRecord, WorksheetRecordClass::kNumber, kWorksheetCellHeaderSize + 8},
    // the text may be empty, its zero byte may not
    {kWorksheetLabelRecord, WorksheetRecordClass::kLabel, kWorksheetCellHeaderSize + 1},
    {kWorksheetFormulaRecord, WorksheetRecordClass::kFormula, kFormulaLengthOffset + 2},
};

// The body buffer holds the longest body whose bytes are kept: a label record.
constexpr int kBodyBufferSize = kWorksheetLabelRecordLimit;
static_assert(kFormulaLengthOffset + 2 <= kBodyBufferSize);

// Rounding a double to a Real is IEEE rounding: values beyond the Real's
// range become infinities, as the language's arithmetic gives them.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

const RecordLayout* FindLayout(uint16_t type) {
  for (const RecordLayout& layout : kRecordLayouts) {
    if (layout.type == type) return &layout;
  }
  return nullptr;
}

uint16_t Word(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

double Double(const uint8_t* bytes) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[i];
  return std::bit_cast<double>(bits);
}

struct CellHeader {
  uint8_t format = 0;  // 0 until a cell is read: such a cell is never found
  uint16_t column = 0;
  uint16_t row = 0;
};

// Everything one call knows; nothing survives the call.
struct ReaderState {
  uint16_t type = 0;
  WorksheetRecordClass recordClass = WorksheetRecordClass::kOther;
  uint16_t length = 0;
  CellHeader cell;
  uint16_t version = 0;
  int16_t integer = 0;
  double number = 0;
  double formulaValue = 0;
  std::string label;
  bool end = false;
};

enum class RecordOutcome : uint8_t { kRead, kFileEnded, kStringTooLong };

// Bytes from an open file.
struct FileSource {
  std::FILE* file;

  bool ReadExactly(uint8_t* out, std::size_t count) {
    return count == 0 || std::fread(out, 1, count, file) == count;
  }
  bool Skip(std::size_t count) {
    std::array<uint8_t, 512> scratch;
    while (count > 0) {
      std::size_t chunk = std::min(count, scratch.size());
      if (std::fread(scratch.data(), 1, chunk, file) != chunk) return false;
      count -= chunk;
    }
    return true;
  }
};

// Bytes held in memory.
struct MemorySource {
  std::span<const uint8_t> bytes;
  std::size_t position = 0;

  bool ReadExactly(uint8_t* out, std::size_t count) {
    if (!Skip(count)) return false;
    std::copy_n(bytes.data() + (position - count), count, out);
    return true;
  }
  bool Skip(std::size_t count) {
    if (bytes.size() - position < count) {
      position = bytes.size();
      return false;
    }
    position += count;
    return true;
  }
};

template <typename Source>
bool ReadRecordHeader(Source& source, uint16_t& type, uint16_t& length) {
  std::array<uint8_t, kRecordHeaderSize> header;
  if (!source.ReadExactly(header.data(), header.size())) return false;
  type = Word(&header[0]);
  length = Word(&header[2]);
  return true;
}

// Takes a complete record's fields into the state.
void TakeRecord(uint16_t type, uint16_t length, const uint8_t* body, ReaderState& state) {
  state.type = type;
  state.length = length;
  const RecordLayout* layout = FindLayout(type);
  if (layout == nullptr || length < layout->minimumBody) {
    state.recordClass = WorksheetRecordClass::kOther;
    return;
  }
  state.recordClass = layout->recordClass;
  if (layout->recordClass == WorksheetRecordClass::kEnd) return;
  if (layout->recordClass == WorksheetRecordClass::kStart) {
    state.version = Word(body);
    return;
  }
  state.cell = CellHeader{body[0], Word(body + 1), Word(body + 3)};
  const uint8_t* value = body + kWorksheetCellHeaderSize;
  switch (layout->recordClass) {
    case WorksheetRecordClass::kInteger:
      state.integer = std::bit_cast<int16_t>(Word(value));
      break;
    case WorksheetRecordClass::kNumber:
      state.number = Double(value);
      break;
    case WorksheetRecordClass::kFormula:
      state.formulaValue = Double(value);
      break;
    case WorksheetRecordClass::kLabel:
      // the text is all but the body's last byte, its zero, which is dropped
      state.label.assign(reinterpret_cast<const char*>(value), length - kWorksheetCellHeaderSize - 1);
      break;
    default:
      break;
  }
}

// Reads the body of a record whose header has been read.
template <typename Source>
RecordOutcome ReadRecordBody(Source& source, uint16_t type, uint16_t length, ReaderState& state) {
  if (type == kWorksheetEndRecord) {  // its body is never read
    TakeRecord(type, length, nullptr, state);
    state.end = true;
    return RecordOutcome::kRead;
  }
  if (type == kWorksheetLabelRecord && length > kWorksheetLabelRecordLimit) {
    return RecordOutcome::kStringTooLong;
  }
  const RecordLayout* layout = FindLayout(type);
  std::size_t kept = 0;
  if (type == kWorksheetLabelRecord) {
    kept = length;
  } else if (layout != nullptr) {
    kept = std::min<std::size_t>(length, layout->minimumBody);
  }
  std::array<uint8_t, kBodyBufferSize> body{};
  if (!source.ReadExactly(body.data(), kept)) return RecordOutcome::kFileEnded;
  if (type == kWorksheetFormulaRecord && kept >= kFormulaLengthOffset + 2 &&
      Word(&body[kFormulaLengthOffset]) > kWorksheetFormulaLimit) {
    return RecordOutcome::kStringTooLong;
  }
  if (!source.Skip(length - kept)) return RecordOutcome::kFileEnded;
  TakeRecord(type, length, body.data(), state);
  return RecordOutcome::kRead;
}

bool IsSoughtCell(const CellHeader& cell, int row, int column) {
  return cell.format != 0 && cell.row == row && cell.column == column;
}

WorksheetResult ErrorResult(WorksheetError error) {
  WorksheetResult result;
  result.error = error;
  return result;
}

WorksheetResult ResultOf(const ReaderState& state) {
  WorksheetResult result;
  result.recordType = state.type;
  result.recordClass = state.recordClass;
  switch (state.recordClass) {
    case WorksheetRecordClass::kStart:
      result.value = float(state.version);
      break;
    case WorksheetRecordClass::kInteger:
      result.value = float(state.integer);
      break;
    case WorksheetRecordClass::kNumber:
      result.value = static_cast<float>(state.number);
      break;
    case WorksheetRecordClass::kFormula:
      result.value = static_cast<float>(state.formulaValue);
      break;
    case WorksheetRecordClass::kLabel:
      result.label = state.label;
      break;
    default:
      break;
  }
  return result;
}

template <typename Source>
WorksheetResult ScanWorksheet(Source& source, int row, int column) {
  ReaderState state;  // the cell header's format byte starts at 0
  uint16_t type = 0;
  uint16_t length = 0;
  if (!ReadRecordHeader(source, type, length) || type != kWorksheetStartRecord ||
      ReadRecordBody(source, type, length, state) != RecordOutcome::kRead) {
    return ErrorResult(WorksheetError::kNotALotusFile);
  }
  while (!state.end && !IsSoughtCell(state.cell, row, column)) {
    if (!ReadRecordHeader(source, type, length)) break;
    RecordOutcome outcome = ReadRecordBody(source, type, length, state);
    if (outcome == RecordOutcome::kFileEnded) break;
    if (outcome == RecordOutcome::kStringTooLong) {
      return ErrorResult(WorksheetError::kStringTooLong);
    }
  }
  return ResultOf(state);
}

}  // namespace

WorksheetResult ReadWorksheetCell(std::FILE* file, int row, int column) {
  FileSource source{file};
  return ScanWorksheet(source, row, column);
}

WorksheetResult ReadWorksheetCell(std::span<const uint8_t> bytes, int row, int column) {
  MemorySource source{bytes};
  return ScanWorksheet(source, row, column);
}

std::string CompleteWorksheetName(std::string_view name) {
  std::string completed(name);
  if (completed.find('.') == std::string::npos) completed += ".WKS";
  return completed;
}

}  // namespace zantic

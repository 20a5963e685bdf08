// Random bytes as a worksheet: the first four give the row and column sought
// (signed, so negative ones come too), the rest is the file. The reader must
// end in a result or one of its errors, the same from memory as from a file.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "interpreter/builtins/worksheet.h"

namespace {

using zantic::WorksheetError;
using zantic::WorksheetRecordClass;
using zantic::WorksheetResult;

bool Same(const WorksheetResult& a, const WorksheetResult& b) {
  return a.recordType == b.recordType && a.recordClass == b.recordClass &&
         std::bit_cast<uint32_t>(a.value) == std::bit_cast<uint32_t>(b.value) && a.label == b.label &&
         a.error == b.error;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckResult(const WorksheetResult& result) {
  Check(result.error == WorksheetError::kNone || result.error == WorksheetError::kStringTooLong ||
        result.error == WorksheetError::kNotALotusFile);
  Check(uint8_t(result.recordClass) <= uint8_t(WorksheetRecordClass::kOther));
  Check(result.label.size() <= std::size_t(zantic::kWorksheetLabelLimit));
  if (result.error != WorksheetError::kNone) {
    Check(result.recordType == 0 && result.value == 0 && result.label.empty());
  }
  if (!result.label.empty()) {
    Check(result.recordClass == WorksheetRecordClass::kLabel &&
          result.recordType == zantic::kWorksheetLabelRecord);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int row = int16_t(data[0] | data[1] << 8);
  const int column = int16_t(data[2] | data[3] << 8);
  std::vector<uint8_t> sheet(data + 4, data + size);

  const WorksheetResult fromMemory = zantic::ReadWorksheetCell(std::span<const uint8_t>(sheet), row, column);
  CheckResult(fromMemory);

  if (!sheet.empty()) {  // a memory stream cannot be of size 0
    std::FILE* file = fmemopen(sheet.data(), sheet.size(), "rb");
    Check(file != nullptr);
    const WorksheetResult fromFile = zantic::ReadWorksheetCell(file, row, column);
    std::fclose(file);
    Check(Same(fromMemory, fromFile));
  }
  return 0;
}

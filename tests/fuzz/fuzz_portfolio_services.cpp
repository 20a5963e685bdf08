// The Portfolio services of 60h and 61h with whatever registers, memory and
// keys a caller can give: the first 16 bytes are AX BX CX DX SI DS (DS:SI and
// the blocks it points to lie in the bytes after them, put at DS:SI), the
// last bytes are the keys. Every call ends, draws only on its screen and
// never reaches outside the machine.
#include <cstdint>
#include <cstring>
#include <deque>

#include "editor/emulation/machine_services.h"
#include "editor/emulation/screen_services.h"
#include "editor/emulation/service_console.h"
#include "platform/host_keyboard.h"

namespace {

using namespace zantic;

class FuzzConsole final : public ServiceConsole {
 public:
  int Rows() const override { return 8; }
  int Columns() const override { return 40; }
  void SetCursor(int row, int column) override {
    row_ = row < 0 ? 0 : row > 7 ? 7 : row;
    column_ = column < 0 ? 0 : column > 39 ? 39 : column;
  }
  int CursorRow() const override { return row_; }
  int CursorColumn() const override { return column_; }
  void SetCursorShape(uint16_t) override {}
  void PutCell(int row, int column, uint8_t character, uint8_t attribute) override {
    if (row < 0 || row >= 8 || column < 0 || column >= 40) return;
    cells_[row][column] = {character, attribute};
  }
  ServiceCell CellAt(int row, int column) const override {
    if (row < 0 || row >= 8 || column < 0 || column >= 40) return {};
    return cells_[row][column];
  }
  uint16_t ReadKey() override {
    if (keys.empty()) throw InputExhausted{};
    uint16_t key = keys.front();
    keys.pop_front();
    return key;
  }
  bool KeyWaiting() override { return !keys.empty(); }
  bool Sound(int hertz, int ms) override {
    if (hertz < 0 || ms < 0 || ms > 65535) __builtin_trap();
    return ++sounds_ < 100000;
  }
  bool TakeBreak() override { return false; }
  ClockReading Now() const override { return {2024, 2, 29, 4, 23, 59, 59, 99}; }
  void Announce(const uint8_t*, size_t length) override {
    if (length > 255) __builtin_trap();
  }

  std::deque<uint16_t> keys;

 private:
  int row_ = 0, column_ = 0;
  long sounds_ = 0;
  ServiceCell cells_[8][40];
};

uint16_t Word(const uint8_t* data) { return uint16_t(data[0] | data[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 13) return 0;
  Machine machine(MachineKind::kPortfolio);
  FuzzConsole console;
  ServiceSettings settings;
  ServiceContext context{machine, console, settings};
  Registers r;
  r.ax = Word(data);
  r.bx = Word(data + 2);
  r.cx = Word(data + 4);
  r.dx = Word(data + 6);
  r.si = Word(data + 8);
  r.ds = Word(data + 10);
  bool machineServices = data[12] & 1;
  size_t keyCount = (data[12] >> 1) % 64;
  const uint8_t* rest = data + 13;
  size_t restSize = size - 13;
  if (keyCount * 2 > restSize) keyCount = restSize / 2;
  for (size_t i = 0; i < keyCount; ++i) {
    const uint8_t* key = rest + restSize - 2 * (i + 1);
    console.keys.push_back(Word(key));
  }
  restSize -= keyCount * 2;
  for (size_t i = 0; i < restSize && i < 0x10000; ++i) machine.Write8(r.ds, uint16_t(r.si + i), rest[i]);
  try {
    if (machineServices) {
      AnswerMachineService(context, r);
    } else {
      AnswerScreenService(context, r);
    }
  } catch (const InputExhausted&) {
  }
  return 0;
}

// The small console the Portfolio services are written over. The handlers of
// interrupts 60h and 61h (screen_services, machine_services) draw, read keys
// and sound only through it, so that any host can answer them: the
// interpreter's own process over its console (in_process_services), or the
// editor over its terminal model.
//
// Rows and columns count from 0; Portfolio row r, column c is the cell (r, c),
// so the Portfolio's 40 x 8 screen is the top-left corner of a larger one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host_clock.h"
#include "platform/machine.h"

namespace zantic {

struct ServiceCell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
};

// A whole screen as SaveScreen took it: the cells row by row and the cursor.
struct SavedScreen {
  int rows = 0;
  int columns = 0;
  std::vector<ServiceCell> cells;
  int cursorRow = 0;
  int cursorColumn = 0;
};

class ServiceConsole {
 public:
  virtual ~ServiceConsole() = default;

  // The size of the screen the services draw on (at least 40 x 8).
  virtual int Rows() const = 0;
  virtual int Columns() const = 0;

  // The cursor; a place outside the screen is brought to its nearest edge.
  virtual void SetCursor(int row, int column) = 0;
  virtual int CursorRow() const = 0;
  virtual int CursorColumn() const = 0;
  // The cursor's shape as the video service's function 01h takes it (CX).
  virtual void SetCursorShape(uint16_t shape) = 0;

  // One cell, written or read where it stands: never a scroll or a wrap, the
  // last cell of the screen included. A cell outside the screen is not
  // written and reads as a blank.
  virtual void PutCell(int row, int column, uint8_t character, uint8_t attribute) = 0;
  virtual ServiceCell CellAt(int row, int column) const = 0;

  // The whole screen and the cursor, and back.
  virtual SavedScreen SaveScreen() const;
  virtual void RestoreScreen(const SavedScreen& saved);

  // Waits for a key and takes it: the character code in the low byte, the
  // scan code in the high byte (an extended key has character 0). A host may
  // throw when no key can come (piped input used up) or on Ctrl-C; the
  // handlers put back what they must and let it pass.
  virtual uint16_t ReadKey() = 0;
  // True when a key is waiting; it stays waiting.
  virtual bool KeyWaiting() = 0;

  // A tone of `hertz` (0: a silence) for `milliseconds`, returning when it has
  // played. False when Ctrl-C cut it short: the caller plays nothing more.
  virtual bool Sound(int hertz, int milliseconds) = 0;

  // Takes a pending Ctrl-C: true when the user asked to break.
  virtual bool TakeBreak() = 0;

  // The machine's date and time.
  virtual ClockReading Now() const = 0;

  // The text of a message window, for a host whose screen nobody sees (on a
  // pipe it is written to standard error as one line).
  virtual void Announce(const uint8_t* text, size_t length) = 0;
};

// The settings the machine services keep between calls, 0 at start.
struct ServiceSettings {
  uint8_t displayMode = 0;  // DisplayModeSetting, 61h/0Eh
  uint16_t tick = 0;        // TickSetting, 61h/1Eh
};

// What a handler works with: the machine's memory (the callers' blocks and
// texts, the BIOS data area), the console and the settings.
struct ServiceContext {
  Machine& machine;
  ServiceConsole& console;
  ServiceSettings& settings;
};

// The attribute the services write with (the kit's current attribute), and
// the inverse one of a menu's selection and a line-edit field.
constexpr uint8_t kServiceAttribute = 0x07;
constexpr uint8_t kServiceInverse = 0x70;

}  // namespace zantic

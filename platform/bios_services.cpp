#include "platform/bios_services.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/printer.h"
#include "platform/serial_port.h"
#include "platform/video_modes.h"

namespace zantic {

namespace {

uint8_t Bcd(int value) { return uint8_t((value / 10) << 4 | (value % 10)); }

// DOS error codes in AX with the carry set.
constexpr uint16_t kDosInvalidHandle = 0x06;
constexpr uint16_t kDosInvalidDrive = 0x0F;
// The current directory of int 21h/47h fills a buffer of 64 bytes, its zero
// included.
constexpr int kDosDirectoryBuffer = 64;

void DosFail(Registers& r, uint16_t code) {
  r.ax = code;
  r.SetCarry(true);
}

bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The dates DOS can hold: 1980-01-01 to 2099-12-31.
bool ValidDosDate(int year, int month, int day) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
  int last = kDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0);
  return day <= last;
}

bool ValidDosTime(int hour, int minute, int second, int hundredths) {
  return hour < 24 && minute < 60 && second < 60 && hundredths < 100;
}

// int 21h/47h: the current directory of drive DL (0 the current one, 1 A:)
// at DS:SI, without the drive and the first "\", zero-terminated, cut to the
// buffer of 64 bytes.
void CurrentDirectory(Machine& machine, const BiosDevices& devices, Registers& r) {
  char drive = devices.dos ? devices.dos->CurrentDrive() : 'C';
  if (r.dl() != 0) {
    if (r.dl() > kDriveCount) {
      DosFail(r, kDosInvalidDrive);
      return;
    }
    drive = char('A' + r.dl() - 1);
  }
  std::string path = drive == 'C' ? "C:\\" : "";
  if (devices.dos) {
    std::optional<std::string> directory = devices.dos->CurrentDirectoryOf(drive);
    path = directory ? *directory : "";
  }
  if (path.size() < 3) {  // no folder for that drive
    DosFail(r, kDosInvalidDrive);
    return;
  }
  size_t length = path.size() - 3;
  if (length > size_t(kDosDirectoryBuffer - 1)) length = kDosDirectoryBuffer - 1;
  for (size_t i = 0; i < length; ++i) machine.Write8(r.ds, uint16_t(r.si + i), uint8_t(path[3 + i]));
  machine.Write8(r.ds, uint16_t(r.si + length), 0);
  r.ax = 0x0100;
  r.SetCarry(false);
}

void VideoService(Machine& machine, Console& console, Registers& r) {
  switch (r.ah()) {
    case 0x00: {  // set mode: records it and clears its screen (not with AL bit 7)
      const VideoModeInfo* mode = SelectVideoMode(machine, r.al());
      if (!mode) break;  // a mode this machine has not: nothing changes
      if (mode->memory == VideoMemory::kText && (r.al() & 0x80) == 0) {
        console.Clear();
      } else {
        machine.SetCursorInBda(0, 0);
        console.presenter().ScreenChanged();
      }
      break;
    }
    case 0x01:  // cursor shape
      machine.Write16(kBiosDataSegment, bda::kCursorShape, r.cx);
      break;
    case 0x02:  // set cursor position of page BH: page 0 is the console's
      if (r.bh() == 0) {
        console.SetCursor(r.dh(), r.dl());
      } else if (r.bh() < 8) {
        machine.Write8(kBiosDataSegment, uint16_t(bda::kCursorPositions + r.bh() * 2), r.dl());
        machine.Write8(kBiosDataSegment, uint16_t(bda::kCursorPositions + r.bh() * 2 + 1), r.dh());
      }
      break;
    case 0x03:  // read cursor position of page BH and the shape
      if (r.bh() == 0) {
        r.set_dh(uint8_t(console.Row()));
        r.set_dl(uint8_t(console.Column()));
      } else {
        uint16_t slot = uint16_t(bda::kCursorPositions + (r.bh() & 7) * 2);
        r.set_dl(machine.Read8(kBiosDataSegment, slot));
        r.set_dh(machine.Read8(kBiosDataSegment, uint16_t(slot + 1)));
      }
      r.cx = machine.Read16(kBiosDataSegment, bda::kCursorShape);
      break;
    case 0x05:  // select page: one page here
      break;
    case 0x06:  // scroll up a window
      console.ScrollUp(r.ch(), r.cl(), r.dh(), r.dl(), r.al(), r.bh());
      console.presenter().ScreenChanged();
      break;
    case 0x08:  // read character and attribute at the cursor
      r.set_al(console.CharAt(console.Row(), console.Column()));
      r.set_ah(console.AttributeAt(console.Row(), console.Column()));
      break;
    case 0x09:    // write character and attribute, CX times, cursor unmoved
    case 0x0A: {  // write character, CX times, attribute kept
      int row = console.Row(), column = console.Column();
      for (int i = 0; i < r.cx && row < console.Rows(); ++i) {
        uint8_t attribute = r.ah() == 0x09 ? r.bl() : console.AttributeAt(row, column);
        console.PutCell(row, column, r.al(), attribute);
        if (++column >= console.Columns()) {
          column = 0;
          ++row;
        }
      }
      console.presenter().ScreenChanged();
      break;
    }
    case 0x0C:  // write pixel: AL colour, CX x, DX y
      WritePixel(machine, r.cx, r.dx, r.al());
      break;
    case 0x0D:  // read pixel into AL
      r.set_al(ReadPixel(machine, r.cx, r.dx));
      break;
    case 0x0E:  // teletype output
      console.Write(r.al());
      break;
    case 0x0F:  // current mode, columns, page
      r.set_al(machine.Read8(kBiosDataSegment, bda::kVideoMode));
      r.set_ah(machine.Read8(kBiosDataSegment, bda::kScreenColumns));
      r.set_bh(0);
      break;
    default:
      break;
  }
}

void KeyboardService(Machine& machine, HostKeyboard& keyboard, Registers& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      r.ax = WaitForKey(machine, keyboard);
      break;
    case 0x01:
    case 0x11: {
      keyboard.Feed(machine, false);
      uint16_t key = 0;
      bool waiting = machine.PeekKey(key);
      r.SetZero(!waiting);
      if (waiting) r.ax = key;
      break;
    }
    case 0x02:
    case 0x12:
      r.set_al(machine.Read8(kBiosDataSegment, bda::kShiftFlags));
      break;
    default:
      break;
  }
}

void TimeService(Machine& machine, const HostClock& clock, Registers& r) {
  (void)machine;
  switch (r.ah()) {
    case 0x00: {
      uint32_t ticks = clock.TicksSinceMidnight();
      r.cx = uint16_t(ticks >> 16);
      r.dx = uint16_t(ticks & 0xFFFF);
      r.set_al(0);
      break;
    }
    case 0x02: {
      ClockReading now = clock.Now();
      r.set_ch(Bcd(now.hour));
      r.set_cl(Bcd(now.minute));
      r.set_dh(Bcd(now.second));
      r.SetCarry(false);
      break;
    }
    case 0x04: {
      ClockReading now = clock.Now();
      r.set_ch(Bcd(now.year / 100));
      r.set_cl(Bcd(now.year % 100));
      r.set_dh(Bcd(now.month));
      r.set_dl(Bcd(now.day));
      r.SetCarry(false);
      break;
    }
    default:
      break;
  }
}

void DosService(Machine& machine, const BiosDevices& devices, Registers& r) {
  Console& console = *devices.console;
  switch (r.ah()) {
    case 0x01: {  // read a character with echo
      uint16_t key = WaitForKey(machine, *devices.keyboard);
      r.set_al(uint8_t(key));
      if (uint8_t(key) != 0) console.Write(uint8_t(key));
      break;
    }
    case 0x02:  // write the character in DL
      console.Write(r.dl());
      break;
    case 0x06:  // direct console input (DL = FFh) or output
      if (r.dl() == 0xFF) {
        devices.keyboard->Feed(machine, false);
        uint16_t key = 0;
        bool waiting = machine.PopKey(key);
        r.SetZero(!waiting);
        r.set_al(waiting ? uint8_t(key) : 0);
      } else {
        console.Write(r.dl());
      }
      break;
    case 0x07:
    case 0x08:  // read a character without echo
      r.set_al(uint8_t(WaitForKey(machine, *devices.keyboard)));
      break;
    case 0x09: {  // write a "$"-terminated string at DS:DX
      uint16_t offset = r.dx;
      for (int i = 0; i < 0x10000; ++i) {
        uint8_t c = machine.Read8(r.ds, offset++);
        if (c == '$') break;
        console.Write(c);
      }
      break;
    }
    case 0x0A: {  // buffered keyboard input at DS:DX
      uint8_t room = machine.Read8(r.ds, r.dx);
      if (room == 0) break;
      char line[256];
      int count = ReadLine(machine, *devices.keyboard, console, line, room - 1);
      for (int i = 0; i < count; ++i) machine.Write8(r.ds, uint16_t(r.dx + 2 + i), uint8_t(line[i]));
      machine.Write8(r.ds, uint16_t(r.dx + 2 + count), '\r');
      machine.Write8(r.ds, uint16_t(r.dx + 1), uint8_t(count));
      console.Write('\r');
      break;
    }
    case 0x0B:  // input status
      devices.keyboard->Feed(machine, false);
      r.set_al(machine.KeyWaiting() ? 0xFF : 0x00);
      break;
    case 0x0C:  // flush the buffer, then a read function
      machine.FlushKeys();
      if (r.al() == 0x01 || r.al() == 0x06 || r.al() == 0x07 || r.al() == 0x08 || r.al() == 0x0A) {
        r.set_ah(r.al());
        DosService(machine, devices, r);
      }
      break;
    case 0x0E:  // select drive DL (0 = A:); AL := the count of drive letters
      if (devices.dos && r.dl() < kDriveCount) devices.dos->SetCurrentDrive(char('A' + r.dl()));
      r.set_al(uint8_t(kDriveCount));
      break;
    case 0x19:  // current drive (0 = A:)
      r.set_al(uint8_t((devices.dos ? devices.dos->CurrentDrive() : 'C') - 'A'));
      break;
    case 0x25:  // set interrupt vector AL to DS:DX
      machine.Write16(0, uint16_t(r.al() * 4), r.dx);
      machine.Write16(0, uint16_t(r.al() * 4 + 2), r.ds);
      break;
    case 0x2A: {  // date
      ClockReading now = devices.clock->Now();
      r.cx = uint16_t(now.year);
      r.set_dh(uint8_t(now.month));
      r.set_dl(uint8_t(now.day));
      r.set_al(uint8_t(now.weekday));
      break;
    }
    case 0x2B:  // set date: checked and accepted; the machine's clock runs on unchanged
      r.set_al(ValidDosDate(r.cx, r.dh(), r.dl()) ? 0x00 : 0xFF);
      break;
    case 0x2D:  // set time: the same
      r.set_al(ValidDosTime(r.ch(), r.cl(), r.dh(), r.dl()) ? 0x00 : 0xFF);
      break;
    case 0x2C: {  // time
      ClockReading now = devices.clock->Now();
      r.set_ch(uint8_t(now.hour));
      r.set_cl(uint8_t(now.minute));
      r.set_dh(uint8_t(now.second));
      r.set_dl(uint8_t(now.hundredths));
      break;
    }
    case 0x30:  // version: AL major, AH minor
      r.set_al(devices.dosMajor);
      r.set_ah(devices.dosMinor);
      r.bx = 0;
      r.cx = 0;
      break;
    case 0x35:  // get interrupt vector AL into ES:BX
      r.bx = machine.Read16(0, uint16_t(r.al() * 4));
      r.es = machine.Read16(0, uint16_t(r.al() * 4 + 2));
      break;
    case 0x40:  // write CX bytes from DS:DX to handle BX: the console handles only
      if (r.bx > 2) {
        DosFail(r, kDosInvalidHandle);
        break;
      }
      for (uint16_t i = 0; i < r.cx; ++i) console.Write(machine.Read8(r.ds, uint16_t(r.dx + i)));
      r.ax = r.cx;
      r.SetCarry(false);
      break;
    case 0x47:
      CurrentDirectory(machine, devices, r);
      break;
    case 0x00:  // end the program
      throw ProgramTerminated{0};
    case 0x4C:  // end the program with the exit status AL
      throw ProgramTerminated{r.al()};
    default:
      break;
  }
}

// The print-screen status byte at 0040:0100: 1 while the screen is being
// printed, 0 when it is done.
constexpr uint16_t kPrintScreenStatus = 0x0100;

// As the BIOS printed the screen: a line end first, then each row's
// character cells (a zero as a blank), each row ended by CR LF.
void PrintScreen(Machine& machine, const Console& console, Printer& printer) {
  machine.Write8(kBiosDataSegment, kPrintScreenStatus, 1);
  printer.Write("\r\n", 2);
  for (int row = 0; row < console.Rows(); ++row) {
    for (int column = 0; column < console.Columns(); ++column) {
      uint8_t c = console.CharAt(row, column);
      printer.Write(c == 0 ? uint8_t(' ') : c);
    }
    printer.Write("\r\n", 2);
  }
  printer.Flush();
  machine.Write8(kBiosDataSegment, kPrintScreenStatus, 0);
}

}  // namespace

void InstallPrintScreen(Machine& machine, Console& console, Printer& printer) {
  machine.SetHandler(0x05, [&console, &printer](Machine& m, Registers&) { PrintScreen(m, console, printer); });
}

uint16_t WaitForKey(Machine& machine, HostKeyboard& keyboard) {
  uint16_t key = 0;
  while (!machine.PopKey(key)) {
    switch (keyboard.Feed(machine, true)) {
      case FeedResult::kEnd:
        throw InputExhausted{};
      case FeedResult::kBreak:
        throw BreakWhileWaiting{};
      case FeedResult::kReady:
        break;
    }
  }
  return key;
}

namespace {

// The longest line the buffered input takes: its length is a byte.
constexpr int kMaxLineCharacters = 255;
// The widest echo of one character: a tab to the next stop of 8 columns.
constexpr int kWidestEcho = 8;

// Where the echo of each character of the line began, so that an erase takes
// back what that echo showed: a tab fills up to the next stop, a bell shows
// nothing. An echo that wrapped onto the next row is taken back by one
// column only, as the teletype's backspace does not leave its row.
struct EchoStarts {
  uint8_t row[kMaxLineCharacters];
  uint8_t column[kMaxLineCharacters];

  void Erase(Console& console, int index) const {
    int columns = 1;
    if (console.Row() == row[index]) columns = console.Column() - column[index];
    if (columns < 0 || columns > kWidestEcho) columns = 1;
    for (int i = 0; i < columns; ++i) console.Write("\b \b", 3);
  }
};

}  // namespace

int ReadLine(Machine& machine, HostKeyboard& keyboard, Console& console, char* buffer, int maxCharacters) {
  maxCharacters = std::min(maxCharacters, kMaxLineCharacters);
  EchoStarts starts;
  int count = 0;
  for (;;) {
    console.Flush();
    uint16_t key = 0;
    try {
      key = WaitForKey(machine, keyboard);
    } catch (const InputExhausted&) {
      // A last piped line without a line feed is a line all the same, as
      // the shell's read takes it; the next read at the end is error 62.
      if (count > 0) return count;
      throw;
    }
    uint8_t c = uint8_t(key & 0xFF);
    if (c == '\r') return count;
    // Backspace, and the left arrow, which DOS's line editing takes as one.
    if (c == '\b' || key == 0x4B00) {
      if (count > 0) starts.Erase(console, --count);
      continue;
    }
    if (c == 27) {  // Esc: the line starts over
      while (count > 0) starts.Erase(console, --count);
      continue;
    }
    if (c == 0 || c == '\n') continue;  // extended keys do not edit here
    if (count < maxCharacters) {
      starts.row[count] = uint8_t(console.Row());
      starts.column[count] = uint8_t(console.Column());
      buffer[count++] = char(c);
      console.Write(c);
    }
  }
}

void InstallBiosServices(Machine& machine, const BiosDevices& devices) {
  machine.SetHandler(0x10, [devices](Machine& m, Registers& r) { VideoService(m, *devices.console, r); });
  machine.SetHandler(0x11, [](Machine& m, Registers& r) { r.ax = m.Read16(kBiosDataSegment, bda::kEquipment); });
  machine.SetHandler(0x16, [devices](Machine& m, Registers& r) { KeyboardService(m, *devices.keyboard, r); });
  machine.SetHandler(0x1A, [devices](Machine& m, Registers& r) { TimeService(m, *devices.clock, r); });
  machine.SetHandler(0x20, [](Machine&, Registers&) { throw ProgramTerminated{0}; });
  machine.SetHandler(0x21, [devices](Machine& m, Registers& r) { DosService(m, devices, r); });
  InstallSerialPort(machine, devices.serial);
}

}  // namespace zantic

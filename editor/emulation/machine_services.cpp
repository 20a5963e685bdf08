#include "editor/emulation/machine_services.h"

#include <array>
#include <cstdio>

namespace zantic {

namespace {

// The NoteTable: 25 codes in semitone steps from 622 Hz to 2489 Hz.
struct Note {
  uint8_t code;
  uint16_t hertz;
};
constexpr std::array<Note, 25> kNoteTable = {{
    {0x30, 622},  {0x31, 659},  {0x32, 698},  {0x33, 740},  {0x34, 784},
    {0x35, 830},  {0x36, 880},  {0x37, 932},  {0x38, 987},  {0x39, 1046},
    {0x3A, 1108}, {0x29, 1174}, {0x3B, 1244}, {0x3C, 1318}, {0x3D, 1396},
    {0x0E, 1480}, {0x3E, 1568}, {0x2C, 1661}, {0x3F, 1760}, {0x04, 1864},
    {0x05, 1975}, {0x25, 2093}, {0x2F, 2217}, {0x06, 2349}, {0x07, 2489},
}};
constexpr bool RisesNoteByNote() {
  for (size_t i = 1; i < kNoteTable.size(); ++i) {
    if (kNoteTable[i].hertz <= kNoteTable[i - 1].hertz) return false;
  }
  return true;
}
static_assert(RisesNoteByNote());

// The DTMF pairs of the telephone keypad: the key's row and column tones.
struct DialKey {
  uint8_t key;
  uint16_t rowHertz, columnHertz;
};
constexpr std::array<DialKey, 16> kDialKeys = {{
    {'1', 697, 1209}, {'2', 697, 1336}, {'3', 697, 1477}, {'A', 697, 1633},
    {'4', 770, 1209}, {'5', 770, 1336}, {'6', 770, 1477}, {'B', 770, 1633},
    {'7', 852, 1209}, {'8', 852, 1336}, {'9', 852, 1477}, {'C', 852, 1633},
    {'*', 941, 1209}, {'0', 941, 1336}, {'#', 941, 1477}, {'D', 941, 1633},
}};

// The signals: a click and a beep of 220 Hz; the alarm's cycles.
constexpr int kSignalHertz = 220;
constexpr int kClickMs = 50, kBeepMs = 500;
constexpr int kAlarmCycles = 20, kAlarmToneMs = 500, kAlarmPauseMs = 500;
// A dialled digit sounds this long, then this much silence.
constexpr int kDialToneMs = 150, kDialPauseMs = 100;

// 61h/0Eh: AL 0 reads DisplayModeSetting into DL (DH 0); else sets it from DL.
void DisplayMode(ServiceContext& c, Registers& r) {
  if (r.al() == 0) {
    r.dx = c.settings.displayMode;
  } else {
    c.settings.displayMode = r.dl();
  }
}

// 61h/0Fh: AL 1 sets the cursor shape of mode BL (0 none, 1 and 2 lines),
// AL 2 the full shape; nothing is read back.
void CursorShape(ServiceContext& c, Registers& r) {
  constexpr uint16_t kShapes[] = {0x0807, 0x0607, 0x0007};
  if (r.al() == 1 && r.bl() < 3) c.console.SetCursorShape(kShapes[r.bl()]);
  if (r.al() == 2) c.console.SetCursorShape(0x0007);
}

// 61h/10h: AL 0 reads the cursor into DH, DL; else puts it there.
void CursorPosition(ServiceContext& c, Registers& r) {
  if (r.al() == 0) {
    r.set_dh(uint8_t(c.console.CursorRow()));
    r.set_dl(uint8_t(c.console.CursorColumn()));
  } else {
    c.console.SetCursor(r.dh(), r.dl());
  }
}

// 61h/11h, 12h and 2Dh: the virtual screen, the refresh and the switch-off
// have nothing to do here.
void Nothing(ServiceContext&, Registers&) {}

// Up to 20 cycles of a tone and a pause, ended after a whole cycle by a
// waiting key (which stays for the caller).
void Alarm(ServiceConsole& console) {
  for (int cycle = 0; cycle < kAlarmCycles; ++cycle) {
    if (!console.Sound(kSignalHertz, kAlarmToneMs) || !console.Sound(0, kAlarmPauseMs)) return;
    if (console.KeyWaiting()) return;
  }
}

// 61h/15h: AL 0 a click, 1 a beep, 2 the alarm.
void Signal(ServiceContext& c, Registers& r) {
  switch (r.al()) {
    case 0: c.console.Sound(kSignalHertz, kClickMs); break;
    case 1: c.console.Sound(kSignalHertz, kBeepMs); break;
    case 2: Alarm(c.console); break;
    default: break;
  }
}

// 61h/16h: the note DL for CX tens of milliseconds (the product in 16 bits);
// a code not in the table is a silence of that length.
void PlayNote(ServiceContext& c, Registers& r) {
  c.console.Sound(NoteFrequency(r.dl()), uint16_t(r.cx * 10));
}

// 61h/17h: the CX bytes at DS:SI dialled in turn, a tone and a pause for each
// dialling key, every other byte skipped; SI is left past the bytes read.
void Dial(ServiceContext& c, Registers& r) {
  uint16_t count = r.cx;
  for (uint16_t i = 0; i < count; ++i) {
    int hertz = DialFrequency(c.machine.Read8(r.ds, r.si));
    ++r.si;
    if (hertz == 0) continue;
    if (!c.console.Sound(hertz, kDialToneMs) || !c.console.Sound(0, kDialPauseMs)) return;
  }
}

// 61h/1Eh: AL 0 reads TickSetting into BX; else stores bit 0 of BX.
void Tick(ServiceContext& c, Registers& r) {
  if (r.al() == 0) {
    r.bx = c.settings.tick;
  } else {
    c.settings.tick = r.bx & 1;
  }
}

// 61h/2Eh: at row DH, column DL + 1, the status line (AL 1) or 39 spaces.
void StatusLine(ServiceContext& c, Registers& r) {
  ServiceConsole& console = c.console;
  std::string text = r.al() == 1
                         ? StatusLineText(console.Now(), c.machine.Read8(kBiosDataSegment, bda::kShiftFlags))
                         : std::string(39, ' ');
  int row = r.dh(), column = r.dl() + 1;
  console.SetCursor(row, column);
  for (char character : text) {
    console.PutCell(row, column, uint8_t(character), kServiceAttribute);
    console.SetCursor(row, ++column);
  }
}

// 61h/2Fh: AL 32 when Ctrl-C was pressed, else 0; a typed key is no break.
void BreakQuery(ServiceContext& c, Registers& r) { r.set_al(c.console.TakeBreak() ? 32 : 0); }

using MachineServiceHandler = void (*)(ServiceContext&, Registers&);
struct MachineServiceEntry {
  uint8_t function;
  MachineServiceHandler handler;
};
constexpr std::array<MachineServiceEntry, 12> kMachineServiceTable = {{
    {0x0E, DisplayMode},
    {0x0F, CursorShape},
    {0x10, CursorPosition},
    {0x11, Nothing},
    {0x12, Nothing},
    {0x15, Signal},
    {0x16, PlayNote},
    {0x17, Dial},
    {0x1E, Tick},
    {0x2D, Nothing},
    {0x2E, StatusLine},
    {0x2F, BreakQuery},
}};

}  // namespace

int NoteFrequency(uint8_t code) {
  for (const Note& note : kNoteTable) {
    if (note.code == code) return note.hertz;
  }
  return 0;
}

int DialFrequency(uint8_t key) {
  for (const DialKey& k : kDialKeys) {
    if (k.key == key) return k.rowHertz / 2 + k.columnHertz / 2;
  }
  return 0;
}

std::string StatusLineText(const ClockReading& now, uint8_t shiftFlags) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct Lock {
    uint8_t bit;
    const char* text;
  };
  static const Lock kLocks[] = {{0x20, "NUM "}, {0x40, "CAP "}, {0x10, "SCR "}, {0x80, "INS "}};
  char text[64];
  std::snprintf(text, sizeof text, "%s %02d %s %d %02d:%02d  ", kDays[unsigned(now.weekday) % 7], now.day % 100,
                kMonths[unsigned(now.month - 1) % 12], now.year - 1900, now.hour % 100, now.minute % 100);
  std::string line = text;
  for (const Lock& lock : kLocks) line += (shiftFlags & lock.bit) ? lock.text : "    ";
  return line;
}

void AnswerMachineService(ServiceContext& context, Registers& registers) {
  for (const MachineServiceEntry& entry : kMachineServiceTable) {
    if (entry.function == registers.ah()) {
      entry.handler(context, registers);
      return;
    }
  }
}

}  // namespace zantic

// The native BIOS and DOS services of the emulated machine: print screen
// (05h), video (10h), equipment (11h), serial port (14h), keyboard (16h), time of day (1Ah),
// program end (20h) and a useful subset of DOS (21h). They answer the
// interpreter's own calls, CALL INTERRUPT and INT instructions of machine
// code alike.
#pragma once

#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/host_clock.h"
#include "platform/host_keyboard.h"
#include "platform/machine.h"

namespace zantic {

class Printer;
class SerialPort;

// Thrown by the services that end the program (int 20h, int 21h functions
// 00h and 4Ch) with its exit status; the CPU passes it on to whoever ran the
// code, and the interpreter ends the process with that status.
struct ProgramTerminated {
  int status;
};

struct BiosDevices {
  Console* console = nullptr;
  HostKeyboard* keyboard = nullptr;
  const HostClock* clock = nullptr;
  // The drives and current directories (int 21h 0Eh, 19h, 47h); without it
  // the current drive is C: and its directory the root.
  DosFileSystem* dos = nullptr;
  // COM1 (int 14h and its UART ports); without it the machine has no serial
  // port.
  SerialPort* serial = nullptr;
  // The DOS version the machine reports (int 21h/30h): 3.30 on a PC, 2.11 on
  // a Portfolio.
  uint8_t dosMajor = 3;
  uint8_t dosMinor = 30;
};

// Registers the handlers on the machine's dispatcher. The devices must
// outlive the machine's use of them.
void InstallBiosServices(Machine& machine, const BiosDevices& devices);

// Print screen (int 05h) onto the printer channel, installed once the printer
// is there: the printer must outlive the machine's use of it.
void InstallPrintScreen(Machine& machine, Console& console, Printer& printer);

// Waits for a key and takes it from the BIOS buffer (int 16h/00h): throws
// InputExhausted at the end of piped input and BreakWhileWaiting on Ctrl-C.
uint16_t WaitForKey(Machine& machine, HostKeyboard& keyboard);

// DOS buffered keyboard input (int 21h/0Ah) into `buffer` (at most
// maxCharacters before Enter), echoed and edited on the console; returns the
// count. The Enter itself is not echoed: the caller writes the line end.
int ReadLine(Machine& machine, HostKeyboard& keyboard, Console& console, char* buffer, int maxCharacters);

}  // namespace zantic

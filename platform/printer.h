// The printer channel on the host. DOS gave a program the printer as standard
// handle 4 and the auxiliary (serial) device as handle 3; here either one is
// a host device named by the `printer` setting:
// - empty (the default): the file ZANTIC.PRN in the folder of drive C:, the
//   folder the interpreter starts in unless --drive-C says otherwise, reached
//   through the DOS name layer like every file of the program: it stays inside
//   the drive (a link out of it is refused) and must be a regular file (a FIFO
//   or a device there is refused at once rather than waited on);
// - "|command": the bytes are piped into the command (run by /bin/sh);
// - anything else: the path of a host file (relative to the start folder).
// A file is opened for appending, and a command started, on the first byte
// written, so a run that prints nothing leaves no file behind. The bytes go
// through unchanged: the program's own "\n\r" and form feeds reach the device
// as written. They are buffered, as the screen's are, and reach the device
// when the interpreter asks (FORMFEED) and when the run ends.
//
// A device that cannot be opened or written is reported once on standard
// error, and the printer output is dropped from then on: a DOS program with
// no printer attached went on running too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/dos_names.h"
#include "platform/machine.h"

namespace zantic {

// The DOS handle the printer output goes to.
enum class PrinterHandle : uint8_t { kAuxiliary = 3, kPrinter = 4 };

// The choice DOS programs made from the BIOS equipment word: the auxiliary
// device when the word reports no parallel printer (bits 14-15) and at least
// one serial port (bits 9-11), the printer otherwise.
constexpr PrinterHandle ChoosePrinterHandle(uint16_t equipment) {
  return (equipment & 0x0E00) > (equipment & 0xC000) ? PrinterHandle::kAuxiliary : PrinterHandle::kPrinter;
}

// The same choice from the machine's equipment service (int 11h).
PrinterHandle ReadPrinterHandle(Machine& machine);

// The DOS name of the default printer file.
extern const char kDefaultPrinterFile[];

class Printer {
 public:
  // `setting` as the printer setting gives it; the default file is opened
  // through `drives`. Both handles lead to the same target: the host has one
  // printer device.
  Printer(std::string setting, const DosFileSystem* drives, PrinterHandle handle);
  ~Printer();  // flushes; closes the file or waits for the command to end
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void Write(const char* bytes, size_t length);
  void Write(uint8_t byte) { Write(reinterpret_cast<const char*>(&byte), 1); }
  // Hands what is buffered to the device.
  void Flush();

  PrinterHandle handle() const { return handle_; }
  const std::string& target() const { return target_; }

 private:
  bool Open();
  void Fail(const char* what, const char* reason = nullptr);

  std::string target_;  // the setting, or the default file's DOS name
  const DosFileSystem* drives_ = nullptr;  // for the default file
  bool isDefault_ = false;
  PrinterHandle handle_;
  std::FILE* stream_ = nullptr;
  bool isCommand_ = false;
  bool failed_ = false;  // reported once; everything after it is dropped
};

}  // namespace zantic

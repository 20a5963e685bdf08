/*
 * Sends the program's printer bytes to a file or a command that is opened on the first write. The
 * constructor only sorts the setting into one of three kinds and fixes target_; Write goes through
 * Open, which picks the matching way to get stream_. The first error passes through Fail, which
 * sets failed_, and from then on Open refuses and Write and Flush do nothing.
 */
#include "platform/printer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace zantic {

namespace {

// The BIOS equipment service.
constexpr uint8_t kEquipmentInterrupt = 0x11;

// A relative file path is taken from the folder the interpreter starts in,
// whatever the process does later.
std::string AbsolutePath(std::string path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  std::string absolute(cwd);
  // The root folder already ends in a slash.
  if (absolute.empty() || absolute.back() != '/') absolute += '/';
  return absolute + path;
}

// Equipment words: one parallel printer; one serial port; both; neither; two
// serial ports; three printers beside seven serial ports.
static_assert(ChoosePrinterHandle(0x4020) == PrinterHandle::kPrinter);
static_assert(ChoosePrinterHandle(0x0220) == PrinterHandle::kAuxiliary);
static_assert(ChoosePrinterHandle(0x4220) == PrinterHandle::kPrinter);
static_assert(ChoosePrinterHandle(0x0020) == PrinterHandle::kPrinter);
static_assert(ChoosePrinterHandle(0x0400) == PrinterHandle::kAuxiliary);
// The fields are compared in place: the largest serial value, 0x0E00, is still below one printer,
// 0x4000, so any printer wins.
static_assert(ChoosePrinterHandle(0xCE00) == PrinterHandle::kPrinter);

}  // namespace

const char kDefaultPrinterFile[] = "C:\\ZANTIC.PRN";

PrinterHandle ReadPrinterHandle(Machine& machine) {
  Registers r;
  machine.Interrupt(kEquipmentInterrupt, r);
  return ChoosePrinterHandle(r.ax);
}

Printer::Printer(std::string setting, const DosFileSystem* drives, PrinterHandle handle)
    : drives_(drives), handle_(handle) {
  isDefault_ = setting.empty();
  isCommand_ = !setting.empty() && setting[0] == '|';
  if (isDefault_) {
    target_ = kDefaultPrinterFile;
  } else {
    // The '|' stays in target_, so messages show the setting as given; Open steps over it.
    target_ = isCommand_ ? std::move(setting) : AbsolutePath(std::move(setting));
  }
}

Printer::~Printer() {
  if (stream_ == nullptr) return;
  // A stream from popen must be closed with pclose, which also waits for the command.
  if (isCommand_) {
    ::pclose(stream_);
  } else {
    std::fclose(stream_);
  }
}

bool Printer::Open() {
  if (failed_) return false;
  if (stream_ != nullptr) return true;
  if (isDefault_) {
    OpenedFile opened;
    if (drives_ != nullptr) opened = drives_->OpenFile(target_, FileMode::kAppend);
    if (!opened.file) {
      const bool special = opened.outcome == DosOutcome::kWrongKind;
      const bool outside = opened.outcome == DosOutcome::kOutsideDrive;
      // Cleared so that Fail does not print an unrelated earlier error; with no reason of its own
      // it then says "failed".
      errno = 0;
      Fail("open", special   ? "it is not a regular file"
                   : outside ? "it is a link that leads out of drive C:"
                             : nullptr);
      return false;
    }
    // The destructor closes the stream from here on.
    stream_ = opened.file.release();
    return true;
  }
  if (isCommand_) {
    stream_ = ::popen(target_.c_str() + 1, "w");
  } else {
    stream_ = std::fopen(target_.c_str(), "ab");
  }
  if (stream_ == nullptr) {
    Fail("open");
    return false;
  }
  return true;
}

void Printer::Fail(const char* what, const char* reason) {
  if (failed_) return;
  failed_ = true;
  // Saved before other library calls can change it.
  int error = errno;
  if (reason == nullptr) reason = error != 0 ? std::strerror(error) : "failed";
  std::fprintf(stderr, "zantic: cannot %s the printer output %s: %s; printer output is dropped\n", what,
               target_.c_str(), reason);
}

void Printer::Write(const char* bytes, size_t length) {
  // An empty write returns before Open, so it creates no file and starts no command.
  if (length == 0 || !Open()) return;
  errno = 0;
  if (std::fwrite(bytes, 1, length, stream_) != length) Fail("write");
}

void Printer::Flush() {
  // Flush does not open the target: with nothing written there is nothing to hand over.
  if (stream_ == nullptr || failed_) return;
  errno = 0;
  if (std::fflush(stream_) != 0) Fail("write");
}

}  // namespace zantic

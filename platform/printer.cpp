#include "platform/printer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace zantic {

namespace {

constexpr char kDefaultPrinterFile[] = "ZANTIC.PRN";
// The BIOS equipment service.
constexpr uint8_t kEquipmentInterrupt = 0x11;

// A relative file path is taken from the folder the interpreter starts in,
// whatever the process does later.
std::string AbsolutePath(std::string path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  std::string absolute(cwd);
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
static_assert(ChoosePrinterHandle(0xCE00) == PrinterHandle::kPrinter);

}  // namespace

PrinterHandle ReadPrinterHandle(Machine& machine) {
  Registers r;
  machine.Interrupt(kEquipmentInterrupt, r);
  return ChoosePrinterHandle(r.ax);
}

std::string PrinterTarget(const std::string& setting, const std::string& driveCFolder) {
  if (!setting.empty()) return setting;
  std::string path = driveCFolder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kDefaultPrinterFile;
}

Printer::Printer(std::string target, PrinterHandle handle) : handle_(handle) {
  isCommand_ = !target.empty() && target[0] == '|';
  target_ = isCommand_ ? std::move(target) : AbsolutePath(std::move(target));
}

Printer::~Printer() {
  if (stream_ == nullptr) return;
  if (isCommand_) {
    ::pclose(stream_);
  } else {
    std::fclose(stream_);
  }
}

bool Printer::Open() {
  if (failed_) return false;
  if (stream_ != nullptr) return true;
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

void Printer::Fail(const char* what) {
  if (failed_) return;
  failed_ = true;
  int error = errno;
  std::fprintf(stderr, "zantic: cannot %s the printer output %s: %s; printer output is dropped\n", what,
               target_.c_str(), error != 0 ? std::strerror(error) : "failed");
}

void Printer::Write(const char* bytes, size_t length) {
  if (length == 0 || !Open()) return;
  errno = 0;
  if (std::fwrite(bytes, 1, length, stream_) != length) Fail("write");
}

void Printer::Flush() {
  if (stream_ == nullptr || failed_) return;
  errno = 0;
  if (std::fflush(stream_) != 0) Fail("write");
}

}  // namespace zantic

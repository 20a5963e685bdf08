/*
 * Gives the emulated machine a UART backed by a host file descriptor. Port accesses arrive through
 * ReadRegister and WriteRegister and int 14h through BiosService; both work on the same register
 * fields, so a program may mix them. Host bytes are fetched only when the guest asks for data or
 * status, one at a time through PollReceive. Changes to the divisor or line control are passed to
 * the host tty by ApplyLineSettings, and the modem outputs by ApplyModemControl. The descriptor
 * must be non-blocking, or a plain register access could stall the machine.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zantic {

namespace {

// The UART's register offsets.
constexpr int kData = 0, kInterruptEnable = 1, kInterruptId = 2, kLineControl = 3;
constexpr int kModemControl = 4, kLineStatus = 5, kModemStatus = 6, kScratch = 7;

// Line control bits.
constexpr uint8_t kDivisorLatch = 0x80;
constexpr uint8_t kParityEnable = 0x08, kEvenParity = 0x10, kStickParity = 0x20;
constexpr uint8_t kTwoStopBits = 0x04;
// Line status bits.
constexpr uint8_t kDataReady = 0x01, kOverrun = 0x02;
constexpr uint8_t kTransmitterEmpty = 0x60;  // holding register and shift register
constexpr uint8_t kLineErrors = 0x1E;        // overrun, parity, framing, break
// Modem control bits.
constexpr uint8_t kDtr = 0x01, kRts = 0x02, kOut1 = 0x04, kOut2 = 0x08, kLoopback = 0x10;
// Modem status bits: the lines in 4-7, their changes in 0-3.
constexpr uint8_t kCts = 0x10, kDsr = 0x20, kRing = 0x40, kCarrier = 0x80;
// A pseudo-terminal has no modem lines: it reads as a connected cable.
constexpr uint8_t kConnectedLines = kCts | kDsr | kCarrier;
constexpr uint8_t kNoInterruptPending = 0x01;

// The UART's clock divided by 16: the speed of divisor 1.
constexpr int kDivisorClock = 115200;
// The BIOS initialisation's speeds, by bits 7-5 of its parameter byte:
// 110, 150, 300, 600, 1200, 2400, 4800 and 9600 bits per second.
constexpr uint16_t kBiosDivisors[8] = {1047, 768, 384, 192, 96, 48, 24, 12};

// Pairs the plain number, needed for comparing ratios, with the termios code that stands for it.
struct HostSpeed {
  int bitsPerSecond;
  speed_t code;
};
constexpr HostSpeed kHostSpeeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

// The host speed nearest to the one wanted, by ratio.
speed_t NearestHostSpeed(int wanted) {
  // Raising the wanted speed to at least 1 keeps the divisions below defined.
  const double w = wanted < 1 ? 1.0 : double(wanted);
  speed_t best = kHostSpeeds[0].code;
  double bestRatio = 0;
  for (const HostSpeed& s : kHostSpeeds) {
    // The larger speed goes on top, so the ratio is at least 1 and the 0 in bestRatio can mean
    // "none yet". Divisor 10 asks for 11520: 9600 is off by 1.2 and 19200 by 1.67, so 9600 wins.
    double ratio = s.bitsPerSecond > w ? s.bitsPerSecond / w : w / s.bitsPerSecond;
    if (bestRatio == 0 || ratio < bestRatio) {
      bestRatio = ratio;
      best = s.code;
    }
  }
  return best;
}

void SetCloseOnExec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads errno, so it must be called before any cleanup, such as a close, that could change it.
std::string ErrnoText(const char* what, const std::string& name) {
  return std::string(what) + " " + name + ": " + std::strerror(errno);
}

// The answer for a port that is not there.
void AbsentPortService(Registers& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x02:
    case 0x03:
      r.ax = uint16_t(kSerialTimeout << 8);
      break;
    case 0x01:
      r.set_ah(kSerialTimeout);
      break;
    // Other function numbers leave the registers as they were.
    default:
      break;
  }
}

}  // namespace

SerialPort::SerialPort(int fd, int settingsFd, int peerFd, std::string peerName)
    : fd_(fd), settingsFd_(settingsFd), peerFd_(peerFd), peerName_(std::move(peerName)) {
  // The tty is brought to the register defaults at once. The modem lines are then sampled, so that
  // the first status read does not report lines already up as changes.
  ApplyLineSettings();
  lastModemLines_ = CurrentModemLines();
}

SerialPort::~SerialPort() {
  // settingsFd_ needs no close of its own: it is the same descriptor as fd_ for a device and as
  // peerFd_ for a pseudo-terminal.
  if (peerFd_ >= 0) ::close(peerFd_);
  ::close(fd_);
}

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& setting, std::string* problem) {
  if (setting == "pty") return OpenPseudoTerminal(problem);
  return OpenDevice(setting, problem);
}

std::unique_ptr<SerialPort> SerialPort::OpenDevice(const std::string& path, std::string* problem) {
  // O_NONBLOCK also governs the later reads and writes: PollReceive and Transmit count on
  // returning at once.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (problem) *problem = ErrnoText("cannot open the serial device", path);
    return nullptr;
  }
  return std::unique_ptr<SerialPort>(new SerialPort(fd, fd, -1, std::string()));
}

std::unique_ptr<SerialPort> SerialPort::OpenPseudoTerminal(std::string* problem) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (problem) *problem = ErrnoText("cannot make a pseudo-terminal", "for the serial port");
    if (master >= 0) ::close(master);
    return nullptr;
  }
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) {
    if (problem) *problem = ErrnoText("cannot name the pseudo-terminal", "for the serial port");
    ::close(master);
    return nullptr;
  }
  // The other end stays open here too, so that a terminal program may come
  // and go without the pseudo-terminal hanging up, and the line settings have
  // a tty to go to.
  int peer = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (peer < 0) {
    if (problem) *problem = ErrnoText("cannot open", name);
    ::close(master);
    return nullptr;
  }
  // The master was opened without these two flags, so they are added here, before the object takes
  // ownership of both descriptors.
  SetCloseOnExec(master);
  SetNonBlocking(master);
  return std::unique_ptr<SerialPort>(new SerialPort(master, peer, peer, name));
}

SerialLineSettings SerialPort::LineSettings() const {
  SerialLineSettings s;
  // The division drops the fraction: divisor 12 gives 9600, and divisor 0 gives 115200 / 65536 =
  // 1.
  s.speed = kDivisorClock / (divisor_ == 0 ? 65536 : divisor_);
  s.dataBits = 5 + (lineControl_ & 0x03);
  // The even bit picks the kind within each pair: line control 0Bh is 8O1, 1Bh is 8E1, 2Bh is mark
  // and 3Bh is space.
  if (!(lineControl_ & kParityEnable)) {
    s.parity = 'N';
  } else if (lineControl_ & kStickParity) {
    s.parity = (lineControl_ & kEvenParity) ? 'S' : 'M';
  } else {
    s.parity = (lineControl_ & kEvenParity) ? 'E' : 'O';
  }
  s.stopBits = (lineControl_ & kTwoStopBits) ? 2 : 1;
  return s;
}

void LineToTermios(const SerialLineSettings& line, struct termios& t) {
  ::cfmakeraw(&t);
  // The old bits must go first, because the word size is a field of several bits: on Linux CS6
  // or-ed with CS7 reads as CS8.
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD;
  switch (line.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  switch (line.parity) {
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is constant, and PARODD chooses mark over space.
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (line.stopBits == 2) t.c_cflag |= CSTOPB;
  // With both at zero a read returns at once, even with no byte there.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  const speed_t speed = NearestHostSpeed(line.speed);
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
}

// The host tty takes the UART's settings; a host that refuses (not a tty)
// keeps its own.
void SerialPort::ApplyLineSettings() {
  struct termios t;
  // Starting from the tty's present settings keeps the fields that LineToTermios does not touch.
  if (::tcgetattr(settingsFd_, &t) != 0) return;
  LineToTermios(LineSettings(), t);
  ::tcsetattr(settingsFd_, TCSANOW, &t);
}

// Does nothing while an unread byte is held, which is what keeps host data from overrunning the
// register. In loopback the host's bytes are left in its buffer. A failed or empty read changes
// nothing.
void SerialPort::PollReceive() {
  if (dataReady_ || (modemControl_ & kLoopback)) return;
  uint8_t byte = 0;
  if (::read(fd_, &byte, 1) == 1) {
    receive_ = byte;
    dataReady_ = true;
  }
}

bool SerialPort::WaitReceive(int milliseconds) {
  PollReceive();
  // In loopback no host byte can enter the register, so waiting would be useless.
  if (dataReady_ || (modemControl_ & kLoopback)) return dataReady_;
  // The deadline is fixed once, so interrupted polls do not lengthen the wait. A time of 0 or less
  // amounts to the single poll above.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd p = {fd_, POLLIN, 0};
    int n = ::poll(&p, 1, int(left.count()));
    if (n < 0 && errno != EINTR) return false;
    if (n > 0) {
      // Reading comes before the hang-up test, so bytes sent just before the other end closed are
      // still delivered.
      PollReceive();
      if (dataReady_) return true;
      // A hang-up or an error with nothing to read: nothing will come.
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
    }
  }
}

bool SerialPort::Transmit(uint8_t byte) {
  if (modemControl_ & kLoopback) {
    // The new byte replaces the unread one; the loss shows in the next line status.
    if (dataReady_) overrun_ = true;
    receive_ = byte;
    dataReady_ = true;
    return true;
  }
  return ::write(fd_, &byte, 1) == 1;
}

// Polls first, so a program that loops on the data ready bit makes its own bytes arrive. The
// overrun flag is reported once and then cleared.
uint8_t SerialPort::LineStatus() {
  PollReceive();
  uint8_t status = kTransmitterEmpty;
  if (dataReady_) status |= kDataReady;
  if (overrun_) status |= kOverrun;
  overrun_ = false;
  return status;
}

uint8_t SerialPort::CurrentModemLines() const {
  // Each output feeds one input: modem control 13h (loopback, RTS, DTR) reads as 30h, CTS and DSR.
  if (modemControl_ & kLoopback) {
    uint8_t lines = 0;
    if (modemControl_ & kRts) lines |= kCts;
    if (modemControl_ & kDtr) lines |= kDsr;
    if (modemControl_ & kOut1) lines |= kRing;
    if (modemControl_ & kOut2) lines |= kCarrier;
    return lines;
  }
  int host = 0;
  if (::ioctl(fd_, TIOCMGET, &host) != 0) return kConnectedLines;
  uint8_t lines = 0;
  if (host & TIOCM_CTS) lines |= kCts;
  if (host & TIOCM_DSR) lines |= kDsr;
  if (host & TIOCM_RI) lines |= kRing;
  if (host & TIOCM_CD) lines |= kCarrier;
  return lines;
}

// Compares the lines with those of the previous call and then stores them, so a change is reported
// once. If B0h was stored and CTS has dropped, the answer is A1h and the next one A0h.
uint8_t SerialPort::ModemStatus() {
  const uint8_t lines = CurrentModemLines();
  const uint8_t changed = uint8_t(lines ^ lastModemLines_);
  uint8_t status = lines;
  if (changed & kCts) status |= 0x01;
  if (changed & kDsr) status |= 0x02;
  if ((lastModemLines_ & kRing) && !(lines & kRing)) status |= 0x04;  // the ring's trailing edge
  if (changed & kCarrier) status |= 0x08;
  lastModemLines_ = lines;
  return status;
}

// DTR and RTS reach a host device's lines; loopback keeps them inside.
void SerialPort::ApplyModemControl() {
  // The host's lines keep their last state until this runs with the loopback bit clear.
  if (modemControl_ & kLoopback) return;
  int set = 0, clear = 0;
  ((modemControl_ & kDtr) ? set : clear) |= TIOCM_DTR;
  ((modemControl_ & kRts) ? set : clear) |= TIOCM_RTS;
  ::ioctl(fd_, TIOCMBIS, &set);
  ::ioctl(fd_, TIOCMBIC, &clear);
}

uint8_t SerialPort::ReadRegister(int offset) {
  // While the latch bit is set, offsets 0 and 1 reach the divisor instead of the data and
  // interrupt enable registers.
  const bool latch = lineControl_ & kDivisorLatch;
  switch (offset) {
    case kData: {
      if (latch) return uint8_t(divisor_ & 0xFF);
      // Polling here lets a program read data without asking for the status first.
      PollReceive();
      dataReady_ = false;
      return receive_;
    }
    case kInterruptEnable:
      return latch ? uint8_t(divisor_ >> 8) : interruptEnable_;
    case kInterruptId:
      return kNoInterruptPending;
    case kLineControl:
      return lineControl_;
    case kModemControl:
      return modemControl_;
    case kLineStatus:
      return LineStatus();
    case kModemStatus:
      return ModemStatus();
    case kScratch:
      return scratch_;
    default:
      return 0xFF;
  }
}

void SerialPort::WriteRegister(int offset, uint8_t value) {
  const bool latch = lineControl_ & kDivisorLatch;
  switch (offset) {
    case kData:
      if (latch) {
        // Each half is applied as it is written, so the tty may pass through a speed in between:
        // going from 12 to 384, the low byte 80h first gives 128 (900 bits per second), then the
        // high byte gives 384 (300).
        divisor_ = uint16_t((divisor_ & 0xFF00) | value);
        ApplyLineSettings();
      } else {
        Transmit(value);
      }
      break;
    case kInterruptEnable:
      if (latch) {
        divisor_ = uint16_t((divisor_ & 0x00FF) | (value << 8));
        ApplyLineSettings();
      } else {
        interruptEnable_ = value & 0x0F;
      }
      break;
    case kLineControl:
      // The latch bit lives here too, so opening or closing the latch applies the settings again.
      lineControl_ = value;
      ApplyLineSettings();
      break;
    case kModemControl:
      modemControl_ = value & 0x1F;
      ApplyModemControl();
      break;
    case kScratch:
      scratch_ = value;
      break;
    default:  // FIFO control (none on a 16450), and the status registers
      break;
  }
}

void SerialPort::BiosService(Registers& r) {
  switch (r.ah()) {
    case 0x00:  // initialise: speed in bits 7-5, the line format in bits 4-0
      // AL = E3h takes entry 7, divisor 12, and leaves 03h: 9600 bits per second, 8N1.
      divisor_ = kBiosDivisors[r.al() >> 5];
      // The mask keeps the speed bits out of the stick parity, break and latch bits.
      lineControl_ = r.al() & 0x1F;
      ApplyLineSettings();
      r.set_ah(LineStatus());
      r.set_al(ModemStatus());
      break;
    case 0x01: {  // send AL
      modemControl_ |= kDtr | kRts;
      ApplyModemControl();
      bool sent = Transmit(r.al());
      // The status is read after sending, so in loopback it already shows the returned byte.
      r.set_ah(uint8_t(LineStatus() | (sent ? 0 : kSerialTimeout)));
      break;
    }
    case 0x02: {  // receive into AL, waiting up to the time-out
      modemControl_ |= kDtr;
      ApplyModemControl();
      if (WaitReceive(receiveTimeoutMs_)) {
        // AL must be taken before LineStatus, which polls and may load the next byte into
        // receive_. That byte stays ready for the next call, and the mask hides its data ready
        // bit, so AH is 0 after a clean receive.
        r.set_al(receive_);
        dataReady_ = false;
        r.set_ah(LineStatus() & kLineErrors);
      } else {
        r.set_al(0);
        // A byte that arrives during this last poll is kept for the next call.
        r.set_ah(uint8_t(kSerialTimeout | (LineStatus() & kLineErrors)));
      }
      break;
    }
    case 0x03:  // status: line in AH, modem in AL
      r.set_ah(LineStatus());
      r.set_al(ModemStatus());
      break;
    default:
      break;
  }
}

void InstallSerialPort(Machine& machine, SerialPort* port) {
  constexpr uint16_t kSerialCountBits = 0x0E00;  // equipment word bits 9-11
  uint16_t equipment = machine.Read16(kBiosDataSegment, bda::kEquipment) & ~kSerialCountBits;
  // The count field was cleared above, so this makes it exactly one.
  if (port) equipment |= 1 << 9;
  machine.Write16(kBiosDataSegment, bda::kEquipment, equipment);
  machine.Write16(kBiosDataSegment, bda::kSerialBase, port ? kSerialBase : 0);
  machine.SetHandler(0x14, [port](Machine&, Registers& r) {
    if (port && r.dx == 0) {
      port->BiosService(r);
    } else {
      AbsentPortService(r);
    }
  });
  if (!port) return;
  PortDevice device;
  // The bus gives the full address: 3FBh becomes offset 3, the line control.
  device.in = [port](uint16_t p) { return port->ReadRegister(p - kSerialBase); };
  device.out = [port](uint16_t p, uint8_t value) { port->WriteRegister(p - kSerialBase, value); };
  machine.AttachPorts(kSerialBase, kSerialBase + kSerialRegisterCount - 1, std::move(device));
}

}  // namespace zantic

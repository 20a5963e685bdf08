// COM1 over a pseudo-terminal pair: the serial port stands on the slave side
// (as on a host serial device), the test plays the far end on the master. The
// expected registers and settings are worked out from the UART's register
// layout and the BIOS serial service's parameter byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/printer.h"
#include "platform/serial_port.h"
#include "tests/unit/pty_terminal.h"

namespace zantic {
namespace {

// Drives a serial port from both ends and compares what each end sees. The fixture opens a port on
// the slave by its path name, and each fixture test attaches it to the machine with
// InstallSerialPort before using it. Requests go in through interrupt 14h or the port bus; results
// come back as registers, LineSettings, the slave's termios, or bytes at the master. Reads alter
// state here: taking a data byte, a line status or a modem status changes what the next read
// gives, so the order of the expectations matters.
constexpr uint16_t kData = kSerialBase, kInterruptEnable = kSerialBase + 1, kInterruptId = kSerialBase + 2;
constexpr uint16_t kLineControl = kSerialBase + 3, kModemControl = kSerialBase + 4;
constexpr uint16_t kLineStatus = kSerialBase + 5, kModemStatus = kSerialBase + 6, kScratch = kSerialBase + 7;

// Line status: transmitter empty (holding and shift register), data ready, overrun.
constexpr uint8_t kEmpty = 0x60, kReady = 0x01, kOverrun = 0x02;
// A pseudo-terminal has no modem lines: CTS, DSR and DCD read as on.
constexpr uint8_t kConnected = 0xB0;

// Reads what the port sent, waiting (a bounded while) for `count` bytes.
std::string ReadFar(int fd, size_t count) {
  std::string got;
  // Each turn waits at most 10 ms, so 500 turns bound the wait to about five seconds. If too
  // little arrives, the shorter string makes the caller's comparison fail instead of the test
  // hanging.
  for (int tries = 0; tries < 500 && got.size() < count; ++tries) {
    struct pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    char buffer[512];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, size_t(n));
  }
  return got;
}

// Nothing is waiting to be read at fd right now.
bool NothingWaiting(int fd) {
  int available = -1;
  // A failed ioctl gives false, so an error can't pass for silence on the line.
  return ::ioctl(fd, FIONREAD, &available) == 0 && available == 0;
}

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests may use port without
    // checking it for null.
    ASSERT_TRUE(pty.ok());
    char name[128];
    ASSERT_EQ(::ttyname_r(pty.slave(), name, sizeof name), 0);
    std::string problem;
    port = SerialPort::OpenDevice(name, &problem);
    ASSERT_NE(port, nullptr) << problem;
    // Keeps the wait short when a test receives from an empty line on purpose.
    port->SetReceiveTimeout(50);
  }

  Registers Bios(uint8_t function, uint8_t al = 0, uint16_t dx = 0) {
    Registers r;
    r.set_ah(function);
    r.set_al(al);
    r.dx = dx;
    // DX is the port number counted from 0, so the default reaches COM1. The handler changes r in
    // place, and the caller gets the registers as the service left them.
    machine.Interrupt(0x14, r);
    return r;
  }

  struct termios SlaveTermios() {
    struct termios t {};
    // Line settings belong to the terminal and not to one descriptor, so reading them through
    // pty.slave() shows what the port set through its own opening.
    EXPECT_EQ(::tcgetattr(pty.slave(), &t), 0);
    return t;
  }

  // Members are destroyed in reverse order: first the machine, which was handed a bare pointer to
  // the port, then the port, then the terminal pair under it. Keep this order when adding members.
  ptytest::PtyPair pty;
  std::unique_ptr<SerialPort> port;
  Machine machine{MachineKind::kPc};
};

// ---------------------------------------------------------------------------
// Where the port shows on the machine.

TEST_F(SerialPortTest, APortIsAtItsBaseInTheBiosDataAreaAndTheEquipmentWord) {
  InstallSerialPort(machine, port.get());
  EXPECT_EQ(machine.Read16(kBiosDataSegment, bda::kSerialBase), 0x03F8);
  const uint16_t equipment = machine.Read16(kBiosDataSegment, bda::kEquipment);
  // Bits 11-9 of the equipment word count the serial ports, and bits 15-14 the printers: 0x4000 is
  // 01 in the top two bits, one printer.
  EXPECT_EQ((equipment >> 9) & 7, 1) << "one serial port";
  EXPECT_EQ(equipment & 0xC000, 0x4000) << "the printer stays";
  // One printer and one serial port: LPRINT keeps to the printer.
  EXPECT_EQ(ChoosePrinterHandle(equipment), PrinterHandle::kPrinter);
}

TEST(SerialPortAbsent, NoPortLeavesTheBaseZeroAndEveryFunctionTimesOut) {
  Machine machine(MachineKind::kPc);
  InstallSerialPort(machine, nullptr);
  EXPECT_EQ(machine.Read16(kBiosDataSegment, bda::kSerialBase), 0);
  EXPECT_EQ(machine.Read16(kBiosDataSegment, bda::kEquipment) & 0x0E00, 0);
  for (uint8_t function : {0x00, 0x02, 0x03}) {
    Registers r;
    r.set_ah(function);
    // AL goes in as 0xE3 and the whole of AX must come back as 0x8000, so these functions must
    // clear AL as well as set the time-out bit in AH. Send differs: it keeps its character, giving
    // 0x8058 for 'X'.
    r.set_al(0xE3);
    machine.Interrupt(0x14, r);
    EXPECT_EQ(r.ax, 0x8000) << "function " << int(function);
  }
  Registers send;
  send.set_ah(0x01);
  send.set_al('X');
  machine.Interrupt(0x14, send);
  EXPECT_EQ(send.ax, 0x8000 | 'X');
  for (uint16_t port = kSerialBase; port <= kSerialBase + 7; ++port) EXPECT_EQ(machine.In(port), 0xFF);
}

TEST_F(SerialPortTest, OnlyCom1Exists) {
  InstallSerialPort(machine, port.get());
  // With COM1 installed, a number that was masked or cut short would reach the real port and
  // return its status instead of 0x8000.
  for (uint16_t dx : {1, 2, 3, 4, 0xFFFF}) {
    Registers r = Bios(0x03, 0, dx);
    EXPECT_EQ(r.ax, 0x8000) << "DX " << dx;
  }
}

// ---------------------------------------------------------------------------
// The BIOS serial service.

struct InitCase {
  uint8_t parameter;
  int speed;
  speed_t hostSpeed;
  int dataBits;
  char parity;
  int stopBits;
};

// Bits 7-5 speed (110, 150, 300, 600, 1200, 2400, 4800, 9600), bits 4-3
// parity (x0 none, 01 odd, 11 even), bit 2 two stop bits, bits 1-0 word
// length minus 5.
constexpr InitCase kInitCases[] = {
    {0xE3, 9600, B9600, 8, 'N', 1},  // 111 00 0 11
    {0x83, 1200, B1200, 8, 'N', 1},  // 100 00 0 11
    {0x1A, 110, B110, 7, 'E', 1},    // 000 11 0 10
    {0x4F, 300, B300, 8, 'O', 2},    // 010 01 1 11
    {0xBE, 2400, B2400, 7, 'E', 2},  // 101 11 1 10
    {0x20, 150, B150, 5, 'N', 1},    // 001 00 0 00
    {0xC1, 4800, B4800, 6, 'N', 1},  // 110 00 0 01
    {0x72, 600, B600, 7, 'N', 1},    // 011 10 0 10: bit 4 without bit 3 is no parity
};

TEST_F(SerialPortTest, InitialisationTakesTheParameterByte) {
  InstallSerialPort(machine, port.get());
  // The cases share one port, so each must replace all that the last one set: 0x20 has to undo the
  // two stop bits and even parity left by 0xBE.
  for (const InitCase& c : kInitCases) {
    SCOPED_TRACE(testing::Message() << "parameter " << std::hex << int(c.parameter));
    Registers r = Bios(0x00, c.parameter);
    EXPECT_EQ(r.ah(), kEmpty) << "the line status";
    // The low four bits report line changes since the last read and depend on what went before, so
    // they are masked out.
    EXPECT_EQ(r.al() & 0xF0, kConnected) << "the modem lines";
    SerialLineSettings s = port->LineSettings();
    EXPECT_EQ(s.speed, c.speed);
    EXPECT_EQ(s.dataBits, c.dataBits);
    EXPECT_EQ(s.parity, c.parity);
    EXPECT_EQ(s.stopBits, c.stopBits);
    // The line control register holds bits 4-0 of the parameter, DLAB off.
    EXPECT_EQ(machine.In(kLineControl), c.parameter & 0x1F);
    // A pseudo-terminal keeps the speed and the stop bits (its word size and
    // parity are fixed at 8 bits, none).
    struct termios t = SlaveTermios();
    EXPECT_EQ(cfgetospeed(&t), c.hostSpeed);
    EXPECT_EQ(cfgetispeed(&t), c.hostSpeed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stopBits == 2);
  }
}

TEST(SerialLineSettings, TermiosCarriesWordSizeParityAndStopBits) {
  struct Case {
    SerialLineSettings line;
    tcflag_t size, parity;
    bool twoStopBits;
    speed_t speed;
  };
  // With CMSPAR, PARODD chooses mark parity and its absence space. For 7200 the differences to
  // 4800 and 9600 are both 2400, so only the ratio decides: 9600/7200 is 1.33, 7200/4800 is 1.5,
  // and 9600 wins.
  const Case cases[] = {
      {{9600, 8, 'N', 1}, CS8, 0, false, B9600},
      {{1200, 7, 'E', 1}, CS7, PARENB, false, B1200},
      {{300, 8, 'O', 2}, CS8, PARENB | PARODD, true, B300},
      {{110, 5, 'M', 2}, CS5, PARENB | PARODD | CMSPAR, true, B110},
      {{38400, 6, 'S', 1}, CS6, PARENB | CMSPAR, false, B38400},
      {{115200, 8, 'N', 1}, CS8, 0, false, B115200},
      {{1, 8, 'N', 1}, CS8, 0, false, B50},           // divisor 0: below every host speed
      {{3840, 8, 'N', 1}, CS8, 0, false, B4800},      // divisor 30: nearest by ratio
      {{7200, 8, 'N', 1}, CS8, 0, false, B9600},      // divisor 16: 7200 is nearer 9600 than 4800
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.line.speed << " " << c.line.dataBits << c.line.parity << c.line.stopBits);
    struct termios t {};
    t.c_cflag = CRTSCTS | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;  // everything the line must set anew
    t.c_lflag = ECHO | ICANON;
    t.c_oflag = OPOST;
    LineToTermios(c.line, t);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
    // CRTSCTS would let the host hold output back until CTS comes on. CLOCAL makes it ignore the
    // carrier line, and CREAD turns the receiver on.
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u) << "raw";
    EXPECT_EQ(t.c_oflag & OPOST, 0u) << "raw";
    EXPECT_EQ(cfgetospeed(&t), c.speed);
  }
}

TEST_F(SerialPortTest, SendReachesTheFarEnd) {
  InstallSerialPort(machine, port.get());
  for (char c : std::string("Hi\r\n")) {
    Registers r = Bios(0x01, uint8_t(c));
    EXPECT_EQ(r.ah(), kEmpty);
    EXPECT_EQ(r.al(), uint8_t(c)) << "AL keeps the character";
  }
  // With output processing left on, the line feed could become CR LF and the far end would see an
  // extra carriage return.
  EXPECT_EQ(ReadFar(pty.master(), 4), "Hi\r\n") << "raw: no line end translated";
  EXPECT_EQ(machine.In(kModemControl) & 0x03, 0x03) << "sending raises DTR and RTS";
}

TEST_F(SerialPortTest, ReceiveTakesBytesInOrderThenTimesOut) {
  InstallSerialPort(machine, port.get());
  ASSERT_TRUE(pty.Type("o\r"));
  Registers first = Bios(0x02);
  // Comparing all of AX also checks that AH is 0 after a successful receive.
  EXPECT_EQ(first.ax, 'o');
  Registers second = Bios(0x02);
  EXPECT_EQ(second.ax, '\r') << "raw: CR stays CR";
  Registers none = Bios(0x02, 0x55);
  EXPECT_EQ(none.ax, 0x8000) << "time-out, AL 0";
}

TEST_F(SerialPortTest, StatusShowsDataReadyUntilTheByteIsTaken) {
  InstallSerialPort(machine, port.get());
  EXPECT_EQ(Bios(0x03).ax, (kEmpty << 8) | kConnected);
  ASSERT_TRUE(pty.Type("z"));
  // Asking for the status must leave the byte in place, since the receive that follows still has
  // to find it.
  EXPECT_EQ(Bios(0x03).ah(), kEmpty | kReady);
  EXPECT_EQ(Bios(0x02).al(), 'z');
  EXPECT_EQ(Bios(0x03).ah(), kEmpty);
}

// ---------------------------------------------------------------------------
// The UART's registers on the port bus.

TEST_F(SerialPortTest, TransmitRegisterSendsAtOnce) {
  InstallSerialPort(machine, port.get());
  std::string all;
  // The range includes NUL, 0x03 and the XON and XOFF codes 0x11 and 0x13, which a line not in raw
  // mode could act on or change.
  for (int b = 0; b < 256; ++b) {
    machine.Out(kData, uint8_t(b));
    all += char(b);
  }
  EXPECT_EQ(ReadFar(pty.master(), 256), all) << "every byte value unchanged";
}

TEST_F(SerialPortTest, ReceiveRegisterKeepsTheLastByte) {
  InstallSerialPort(machine, port.get());
  EXPECT_EQ(machine.In(kData), 0) << "nothing received yet";
  ASSERT_TRUE(pty.Type("ab"));
  // Two bytes are waiting, yet no overrun shows: bytes from the host queue up until they are read,
  // unlike those sent in loopback.
  EXPECT_EQ(machine.In(kLineStatus), kEmpty | kReady);
  EXPECT_EQ(machine.In(kData), 'a');
  EXPECT_EQ(machine.In(kData), 'b');
  EXPECT_EQ(machine.In(kLineStatus), kEmpty);
  EXPECT_EQ(machine.In(kData), 'b') << "read again without data ready";
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  ASSERT_TRUE(pty.Type(all));
  for (int b = 0; b < 256; ++b) ASSERT_EQ(machine.In(kData), b) << "byte " << b;
}

struct DivisorCase {
  uint16_t divisor;
  int speed;
  speed_t hostSpeed;
};
// The speed is 115200 divided by the divisor: 115200/1047 is about 110.03, taken as 110. 1047 is
// 0x0417, so it and 0x0180 need the high byte of the latch too.
constexpr DivisorCase kDivisors[] = {
    {1, 115200, B115200}, {2, 57600, B57600}, {3, 38400, B38400}, {6, 19200, B19200},
    {12, 9600, B9600},    {96, 1200, B1200},  {1047, 110, B110},  {0x0180, 300, B300},
};

TEST_F(SerialPortTest, DivisorLatchSetsTheSpeed) {
  InstallSerialPort(machine, port.get());
  for (const DivisorCase& c : kDivisors) {
    SCOPED_TRACE(testing::Message() << "divisor " << c.divisor);
    // Bit 7, DLAB, turns the first two registers into the low and high divisor bytes. While it is
    // on, reading them must return the latch and not received data or the enable bits.
    machine.Out(kLineControl, 0x80);
    machine.Out(kData, uint8_t(c.divisor & 0xFF));
    machine.Out(kInterruptEnable, uint8_t(c.divisor >> 8));
    EXPECT_EQ(machine.In(kData), c.divisor & 0xFF);
    EXPECT_EQ(machine.In(kInterruptEnable), c.divisor >> 8);
    machine.Out(kLineControl, 0x07);  // DLAB off; 8 bits, two stop bits
    EXPECT_EQ(port->LineSettings().speed, c.speed);
    struct termios t = SlaveTermios();
    EXPECT_EQ(cfgetospeed(&t), c.hostSpeed);
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  }
  EXPECT_TRUE(NothingWaiting(pty.master())) << "divisor writes transmit nothing";
}

TEST_F(SerialPortTest, PlainRegisters) {
  InstallSerialPort(machine, port.get());
  machine.Out(kScratch, 0x5A);
  EXPECT_EQ(machine.In(kScratch), 0x5A);
  machine.Out(kInterruptEnable, 0xFF);
  EXPECT_EQ(machine.In(kInterruptEnable), 0x0F) << "four enable bits";
  EXPECT_EQ(machine.In(kInterruptId), 0x01) << "no interrupt pending";
  // Writing this address reaches FIFO control, while reading gives the interrupt identification. A
  // UART with FIFOs would then show them in bits 7-6, so 0x01 must come back unchanged.
  machine.Out(kInterruptId, 0xC7);  // FIFO control: a 16450 has none
  EXPECT_EQ(machine.In(kInterruptId), 0x01);
  machine.Out(kModemControl, 0xFF);
  EXPECT_EQ(machine.In(kModemControl), 0x1F) << "five control bits";
  // The 0xFF before also switched loopback on through bit 4; this write ends it, so the modem
  // status shows the outside lines again.
  machine.Out(kModemControl, 0x03);
  EXPECT_EQ(machine.In(kModemStatus) & 0xF0, kConnected);
}

TEST_F(SerialPortTest, LoopbackReturnsTransmittedBytesAndMirrorsTheModemLines) {
  InstallSerialPort(machine, port.get());
  machine.Out(kModemControl, 0x10);  // loopback, every line off
  // The high half holds the lines and the low half their changes. CTS, DSR and DCD fall, setting
  // bits 0, 1 and 3: 0x0B. Reading clears them, so the second read gives 0x00.
  EXPECT_EQ(machine.In(kModemStatus), 0x0B) << "CTS, DSR and DCD went off";
  EXPECT_EQ(machine.In(kModemStatus), 0x00);
  machine.Out(kModemControl, 0x10 | 0x0F);  // DTR, RTS, OUT1, OUT2
  // Loopback feeds RTS to CTS, DTR to DSR, OUT1 to ring and OUT2 to DCD. All four on is 0xF0, plus
  // changes 0x0B. Bit 2 marks only the end of a ring, so dropping OUT1 gives 0xB0 + 0x04 = 0xB4.
  EXPECT_EQ(machine.In(kModemStatus), 0xFB) << "all four on; a ring coming on is no change";
  machine.Out(kModemControl, 0x10 | 0x0B);  // OUT1 off: the ring ends
  EXPECT_EQ(machine.In(kModemStatus), 0xB4);

  machine.Out(kData, 'L');
  EXPECT_EQ(machine.In(kLineStatus), kEmpty | kReady);
  EXPECT_EQ(machine.In(kData), 'L');
  machine.Out(kData, '1');
  // In loopback there is room for one byte: '2' overwrites the unread '1' and raises the overrun.
  machine.Out(kData, '2');
  EXPECT_EQ(machine.In(kLineStatus), kEmpty | kReady | kOverrun);
  EXPECT_EQ(machine.In(kLineStatus), kEmpty | kReady) << "reading the status clears the overrun";
  EXPECT_EQ(machine.In(kData), '2');
  EXPECT_TRUE(NothingWaiting(pty.master())) << "loopback sends nothing out";

  ASSERT_TRUE(pty.Type("x"));
  EXPECT_EQ(machine.In(kLineStatus), kEmpty) << "loopback hears nothing from outside";
  // The outside byte was held back during loopback, not dropped, and can be read once bit 4 is
  // off.
  machine.Out(kModemControl, 0x03);
  EXPECT_EQ(machine.In(kData), 'x');
}

// ---------------------------------------------------------------------------
// Opening.

TEST(SerialPortOpen, AMissingDeviceIsReported) {
  std::string problem;
  EXPECT_EQ(SerialPort::Open("/nonexistent/ttyS9", &problem), nullptr);
  EXPECT_NE(problem.find("/nonexistent/ttyS9"), std::string::npos) << problem;
}

TEST(SerialPortOpen, APseudoTerminalNamesItsOtherEnd) {
  std::string problem;
  std::unique_ptr<SerialPort> port = SerialPort::Open("pty", &problem);
  ASSERT_NE(port, nullptr) << problem;
  // A search limited to position 0 finds only a prefix, so the result 0 means the name starts with
  // /dev/pts/.
  ASSERT_EQ(port->peerName().rfind("/dev/pts/", 0), 0u) << port->peerName();
  port->SetReceiveTimeout(50);
  Machine machine(MachineKind::kPc);
  InstallSerialPort(machine, port.get());

  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
  int far = ::open(port->peerName().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(far, 0);
  Registers init;
  init.set_ah(0x00);
  init.set_al(0xA3);  // 2400 bits per second, 8N1
  machine.Interrupt(0x14, init);
  struct termios t {};
  ASSERT_EQ(::tcgetattr(far, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B2400) << "the terminal program sees the speed";
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u) << "and a raw line";

  machine.Out(kData, '\n');
  machine.Out(kData, 'A');
  EXPECT_EQ(ReadFar(far, 2), "\nA");
  ASSERT_EQ(::write(far, "\rq", 2), 2);
  Registers receive;
  receive.set_ah(0x02);
  machine.Interrupt(0x14, receive);
  EXPECT_EQ(receive.ax, '\r');
  // The first receive left AX as 0x000D, so AH must be set again; with AH 0 the next interrupt
  // would initialise the port instead.
  receive.set_ah(0x02);
  machine.Interrupt(0x14, receive);
  EXPECT_EQ(receive.ax, 'q');

  // The terminal program may leave and come back: the line stays up.
  ::close(far);
  // Sent while the test has no descriptor open on the other end; the byte must wait there until it
  // is opened again.
  machine.Out(kData, 'B');
  far = ::open(port->peerName().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(far, 0);
  EXPECT_EQ(ReadFar(far, 1), "B");
  ::close(far);
}

}  // namespace
}  // namespace zantic

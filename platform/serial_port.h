// The first serial port, COM1: a 16450 UART at I/O address 3F8h on the
// machine's port bus and the BIOS serial service (int 14h) over it, mapped by
// the host setting `serial` to a host serial device or to a pseudo-terminal.
//
// The UART registers at the base:
//   +0 receive buffer (read) / transmit holding (write); divisor low with DLAB
//   +1 interrupt enable; divisor high with DLAB
//   +2 interrupt identification (read; always "none pending") / FIFO control
//      (write; ignored, a 16450 has no FIFO)
//   +3 line control: word length bits 0-1, stop bits bit 2, parity bits 3-5,
//      break bit 6, DLAB bit 7
//   +4 modem control: DTR, RTS, OUT1, OUT2, loopback (bit 4)
//   +5 line status: data ready, overrun, transmitter empty (always: a byte
//      written is handed to the host at once)
//   +6 modem status: CTS, DSR, RI, DCD and their changes since the last read
//   +7 scratch
// Writing the divisor or the line control sets the host device's speed,
// word size, parity and stop bits (termios). A byte written to the transmit
// register goes to the host without waiting; when the host cannot take it
// (a full pseudo-terminal nobody reads) it is lost, as a byte written to a
// busy UART was. Received bytes wait in the host's buffer and enter the
// receive register one at a time, when the register has been read: no byte
// is ever overrun. The receive register keeps the last byte received (0
// before the first), so reading it without data ready gives that byte again.
// In loopback mode the transmitted byte comes back in the receive register
// and the modem status follows the modem control lines, as on the chip.
//
// Without a mapping there is no serial port: the BIOS data area's serial base
// (0040:0000) is 0, the equipment word reports no serial port, the ports of
// 3F8h-3FFh are unknown (they read FFh) and every int 14h function answers
// AH = 80h (time-out) with AL = 0, the character of function 01h kept in AL.
// The same answer is given for the ports COM2 to COM4 (DX 1 to 3 and above),
// which never exist.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine.h"

struct termios;

namespace zantic {

// The I/O base of COM1 and its eight registers.
constexpr uint16_t kSerialBase = 0x03F8;
constexpr int kSerialRegisterCount = 8;

// The BIOS receive (int 14h/02h) waits this long for a byte: about the second
// that the BIOS's time-out count gave on a PC.
constexpr int kSerialReceiveTimeoutMs = 1000;

// The answer of the BIOS for a port that is not there: time-out.
constexpr uint8_t kSerialTimeout = 0x80;

// The line settings as the UART's registers give them (for the tests and the
// host device).
struct SerialLineSettings {
  int speed = 0;       // bits per second: 115200 / divisor (divisor 0 counts as 65536)
  int dataBits = 8;    // 5..8
  char parity = 'N';   // N, O, E, M (mark), S (space)
  int stopBits = 1;    // 1 or 2 (1.5 for five-bit words counts as 2)
};

// A host tty's termios for the line settings: raw (every byte passes
// unchanged both ways), the receiver on, no modem lines needed, the host
// speed nearest to the UART's.
void LineToTermios(const SerialLineSettings& line, struct termios& t);

class SerialPort {
 public:
  // The `serial` setting: "pty" makes a pseudo-terminal, anything else is the
  // path of a host serial device. nullptr with a line for the user in
  // *problem when it cannot be opened.
  static std::unique_ptr<SerialPort> Open(const std::string& setting, std::string* problem);
  // A host serial device (a tty), opened without becoming its controlling
  // terminal and without waiting for carrier.
  static std::unique_ptr<SerialPort> OpenDevice(const std::string& path, std::string* problem);
  // A new pseudo-terminal: COM1 is its master side; the other end, for a
  // terminal program, is peerName().
  static std::unique_ptr<SerialPort> OpenPseudoTerminal(std::string* problem);

  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // The device name of the pseudo-terminal's other end ("/dev/pts/N"); empty
  // for a host device.
  const std::string& peerName() const { return peerName_; }

  // The UART registers, offset 0..7 from the base (others read FFh).
  uint8_t ReadRegister(int offset);
  void WriteRegister(int offset, uint8_t value);

  // The BIOS serial service for this port (int 14h with DX 0).
  void BiosService(Registers& r);

  SerialLineSettings LineSettings() const;
  // How long int 14h/02h waits for a byte (milliseconds).
  void SetReceiveTimeout(int milliseconds) { receiveTimeoutMs_ = milliseconds; }

 private:
  SerialPort(int fd, int settingsFd, int peerFd, std::string peerName);

  void ApplyLineSettings();
  void PollReceive();                 // moves one host byte into the receive register
  bool WaitReceive(int milliseconds); // the same, waiting up to the time given
  bool Transmit(uint8_t byte);        // false when the byte was lost
  uint8_t LineStatus();               // reading clears the overrun bit
  uint8_t ModemStatus();              // reading clears the change bits
  uint8_t CurrentModemLines() const;  // CTS, DSR, RI and DCD in bits 4-7
  void ApplyModemControl();

  int fd_;          // read and written
  int settingsFd_;  // the tty whose termios the line settings go to
  int peerFd_;      // a pseudo-terminal's other end, held open; -1 for a device
  std::string peerName_;
  int receiveTimeoutMs_ = kSerialReceiveTimeoutMs;

  uint8_t receive_ = 0;  // the receive buffer register
  bool dataReady_ = false;
  bool overrun_ = false;  // only loopback can overrun
  uint8_t interruptEnable_ = 0;
  uint8_t lineControl_ = 0x03;  // 8 bits, no parity, 1 stop bit
  uint8_t modemControl_ = 0;
  uint8_t scratch_ = 0;
  uint16_t divisor_ = 12;  // 9600 bits per second
  uint8_t lastModemLines_ = 0;
};

// Puts COM1 on the machine: int 14h, the UART ports, the serial base in the
// BIOS data area and the count of serial ports in the equipment word (bits
// 9-11). With nullptr the port is absent (see above). The port must outlive
// the machine's use of it.
void InstallSerialPort(Machine& machine, SerialPort* port);

}  // namespace zantic

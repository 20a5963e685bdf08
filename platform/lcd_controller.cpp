#include "platform/lcd_controller.h"

#include <memory>

#include "platform/video_modes.h"

namespace zantic {

namespace {

struct LcdState {
  uint8_t instruction = 0;
  uint16_t address = 0;
};

void LcdData(Machine& machine, LcdState& lcd, uint8_t value) {
  switch (lcd.instruction) {
    case lcd::kAddressLow:
      lcd.address = uint16_t((lcd.address & 0xFF00) | value);
      break;
    case lcd::kAddressHigh:
      lcd.address = uint16_t((lcd.address & 0x00FF) | (value << 8));
      break;
    case lcd::kWriteData:
      if (lcd.address < kPortfolioGraphicsBytes) {
        machine.Write8(kPortfolioGraphicsSegment, lcd.address, BitReverse[value]);
      }
      ++lcd.address;
      break;
    default:
      break;  // mode, pitch and cursor instructions change nothing shown here
  }
}

}  // namespace

void InstallLcdController(Machine& machine) {
  auto lcd = std::make_shared<LcdState>();
  PortDevice device;
  // The controller is never busy: a program that polls the busy flag (bit 7
  // of the instruction port) goes straight on.
  device.in = [](uint16_t) -> uint8_t { return 0x00; };
  device.out = [&machine, lcd](uint16_t port, uint8_t value) {
    if (port == kLcdInstructionPort) {
      lcd->instruction = value;
    } else {
      LcdData(machine, *lcd, value);
    }
  };
  machine.AttachPorts(kLcdDataPort, kLcdInstructionPort, std::move(device));
}

}  // namespace zantic

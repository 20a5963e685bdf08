// PortfolioServices: the Portfolio's BIOS extension services on interrupts
// 60h (screen and dialogs) and 61h (machine). The interpreter calls them only
// in Portfolio mode; whoever answers them (the in-process handlers, the
// editor's channel) is chosen by the program's main.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace zantic {

struct Interpreter;

constexpr uint8_t kScreenServices = 0x60;
constexpr uint8_t kMachineServices = 0x61;
constexpr uint8_t kPictureService = 0x62;

// Raises error 39 "Portfolio Only" when Portfolio mode is off.
void RequirePortfolio(Interpreter& z);

// Calls service `vector`/function AH with the registers given; DS is the
// interpreter's data segment unless set.
void CallService(Interpreter& z, uint8_t vector, Registers& registers);

// The texts the interpreter hands to a service lie in the data segment, at
// the bottom of the stack area: nothing else uses it while a service runs,
// since every service is answered synchronously.
constexpr uint16_t kServiceTextArea = 0xF000;

// 60h/14h: a message window at row, column (from 0) with the text.
void ShowMessageWindow(Interpreter& z, int row, int column, const char* text, int length);
// 61h/2Fh: true when the user asked to break (AL = 32).
bool BreakRequested(Interpreter& z);
// 61h/2Dh: the switch-off request.
void RequestSwitchOff(Interpreter& z);

}  // namespace zantic

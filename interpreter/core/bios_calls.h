// The BIOS and DOS services the interpreter calls for itself, each one
// software interrupt on the machine's dispatcher.
#pragma once

#include <cstdint>

namespace zantic {

struct Interpreter;

// Video service (int 10h): the current mode (function 0Fh) and setting it
// (function 00h, which clears the screen).
uint8_t VideoMode(Interpreter& z);
void SetVideoMode(Interpreter& z, uint8_t mode);
// Sets the saved start-up mode again when the program changed it.
void RestoreVideoMode(Interpreter& z);
// Cursor of page 0 (function 02h), rows and columns from 0.
void SetCursorPosition(Interpreter& z, int row, int column);

// Keyboard service (int 16h): reads one key, waiting (function 00h); the key
// code has the scan code in the high byte. Raises error 62 at the end of
// piped input.
uint16_t ReadKey(Interpreter& z);
// The same, but the end of piped input is no error: false, and *key is
// left alone.
bool ReadKeyUnlessEnded(Interpreter& z, uint16_t* key);
// A key is waiting (function 01h); the key stays.
bool KeyAvailable(Interpreter& z);
// The same, as the program asks it with INKEY$ and INSTAT: a loop that does
// nothing but poll waits for a key without using the CPU, and after piped
// input has ended it gets error 62 once it has polled for a second.
bool ProgramKeyAvailable(Interpreter& z);
// Empties the BIOS keyboard buffer (tail := head).
void FlushKeyboard(Interpreter& z);

}  // namespace zantic

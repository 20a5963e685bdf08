// The Portfolio's machine services, interrupt 61h: the display mode and the
// cursor, the signals, notes and dialling tones, the tick setting, the status
// line and the break query, written over the service console.
#pragma once

#include <cstdint>
#include <string>

#include "editor/emulation/service_console.h"
#include "platform/host_clock.h"
#include "platform/machine.h"

namespace zantic {

// 61h: selects on AH; a function not answered returns with nothing changed.
void AnswerMachineService(ServiceContext& context, Registers& registers);

// The tone of a note code of 61h/16h in hertz, 0 for a code not in the
// NoteTable (a silence).
int NoteFrequency(uint8_t code);

// The one tone the speaker plays for a dialling key: half the row frequency
// plus half the column frequency of its DTMF pair; 0 for a byte that is not a
// dialling key (0-9, *, #, A-D).
int DialFrequency(uint8_t key);

// The status line of 61h/2Eh for the clock reading and the BIOS keyboard
// flags (0040:0017): day, date, year - 1900, time and the lock states.
std::string StatusLineText(const ClockReading& now, uint8_t shiftFlags);

}  // namespace zantic

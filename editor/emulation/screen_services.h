// The Portfolio's screen and dialog services, interrupt 60h: the version, the
// line edit, the text screen copy, frames, menus and message windows, written
// over the service console. They know nothing of who calls them: every block
// and text a caller passes is read where its registers point, in the
// machine's memory, and nothing it passes can make them read or write past
// what they are given or wait for ever.
#pragma once

#include <cstdint>

#include "editor/emulation/service_console.h"
#include "platform/machine.h"

namespace zantic {

// VersionText, zero-terminated in the machine's ROM segment, where 60h/00h
// points DS:DX.
constexpr char kVersionText[] = "1.056";
constexpr uint16_t kVersionTextOffset = 0xFFE0;  // F000:FFE0, below the ROM signature
static_assert(kVersionTextOffset + sizeof kVersionText <= kRomSignatureOffset);

// Writes VersionText into the machine's ROM segment; the host does it once.
void PlaceVersionText(Machine& machine);

// 60h: selects on AH; a function not answered returns with nothing changed.
void AnswerScreenService(ServiceContext& context, Registers& registers);

// The frame of 60h/09h (style 0 single lines, any other double lines), drawn
// one character at a time in its fixed order; the inside is not touched.
void BoxDraw(ServiceConsole& console, int top, int left, int bottom, int right, int style);

}  // namespace zantic

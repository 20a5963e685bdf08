// The picture service of interrupt 62h, zte's own: a program run from the
// editor hands it its picture work. The picture is the 240 x 64 pixel area at
// the top-left of the current graphics mode, read and written through the
// machine's pixel functions (those of the video service's 0Ch and 0Dh).
//   AH 01h LoadPicture: DS:DX the name of a PGC file, zero-terminated
//   AH 02h SavePicture: DS:DX the name; the file starts "PC" and 01h
//   AH 03h InvertPicture
// Nothing is returned and no error reported: a file that cannot be opened or
// ends inside a record just ends the work.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace zantic {

void AnswerPictureService(Machine& machine, Registers& registers);

// The zero-terminated name at segment:offset, at most 255 characters.
std::string ReadServiceName(const Machine& machine, uint16_t segment, uint16_t offset);

}  // namespace zantic

// The build profile: the few places where the trace build, zantic-trace,
// behaves differently from zantic. One record, chosen by each program's thin
// main and consulted where the two differ; everything else is shared.
#pragma once

#include <cstdint>

#include "interpreter/core/keyword_table.h"

namespace zantic {

struct Profile {
  const char* banner;       // the banner line, without its line end
  const char* versionText;  // ZTVER
  // The KeywordTable: the 200 keywords, or the trace build's 184, where REG
  // is one Function keyword (184) and no name is looked up again for it.
  const KeywordSet* keywords;
  // A statement beginning with a Function keyword: SHIFT = n exists (190),
  // or REG n, v is reached through 184.
  bool shiftStatement;
  bool regStatementIsFunction;
  // IF: the block form with ENDIF and nested counting, or the one-line form
  // only, the false search ending at the first ELSE.
  bool blockIf;
  // STR$(n): with the NumberFormat, or n truncated to a 32-bit integer.
  bool strFormatted;
  // MSD(: the minutes truncated, or rounded away from zero.
  bool msdRoundedMinutes;
  // MENU(: the string-array form and further texts evaluated and ignored,
  // and the size of the list buffer.
  bool menuArrayForm;
  uint16_t menuListSize;
  // MID$(s$, n [, m]) returning "" past the end, or MID$(s$, n, m) with all
  // three arguments, m from 0, and error 5 past the end.
  bool midOptionalCount;
  // SSIZE: the largest, and whether RUN sets it back to 256.
  int16_t maxStringSize;
  bool runResetsStringSize;
  // CHR$(n): n in 0..255, or in 0..SSIZE taking the low byte.
  bool chrUpToStringSize;
  // COMIN and COMOUT: the serial port's registers directly, or the BIOS
  // serial service (int 14h).
  bool serialThroughBios;
  // SCREEN n: the graphic-text mode, or the video mode alone.
  bool graphicText;
  // The loader: compressed program files (FDh) known, and whether loading a
  // compressed or scrambled file turns the trace switch off.
  bool compressedFiles;
  bool scrambledTurnsTraceOff;
  // The switches -P and -ZTE known (the trace build knows -T and -E only).
  bool switchOffAndEditorSwitches;
  // Numeric expressions: operators and "(" recognised by the first character
  // of any token's text, not only of a Delimiter's.
  bool operatorsByFirstCharacter;
  // The screen panes with the running account of the interpreter's work.
  bool panes;
};

extern const Profile kZanticProfile;
extern const Profile kTraceProfile;

}  // namespace zantic

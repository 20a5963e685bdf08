// The one-line field editor: a prompt and a field that edits a string in
// place, the field scrolling sideways when the text is wider than it.
// Enter keeps the edited text; Escape gives the text back as it was.
#pragma once

#include <string>

#include "editor/editor_keys.h"

namespace zantic {

struct FieldLayout {
  int row = 24, column = 0;  // where the prompt starts (from 0)
  int visibleWidth = 69;     // columns of the field
  size_t maxLength = 128;    // characters the text may hold
  uint8_t promptAttribute = 0x0E;
  uint8_t fieldAttribute = 0x71;
  uint8_t controlAttribute = 0x1F;  // control characters shown in the field
};

enum class FieldEnd { kAccepted, kEscaped, kEndOfKeys };

// Edits `text` (left as it was unless the field ends with Enter).
FieldEnd EditField(EditorTerminal& terminal, const std::string& prompt, std::string& text, const FieldLayout& layout);

}  // namespace zantic

// The editor's text: a gap buffer of bytes with an undo history.
//
// The text is kept byte for byte as it stands on disk: CR LF line ends stay
// CR LF, a file with LF-only lines keeps its LF bytes, and any other byte
// (a NUL, a lone CR, a byte of a binary file) is just a byte of the text.
// A line is the text up to and including its LF; the CR before that LF
// belongs to the line end, not to the line's visible text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zantic {

class TextBuffer {
 public:
  TextBuffer() = default;

  // Makes room for `capacity` bytes at once; false (and nothing changed) when
  // the host cannot hold it.
  bool Reserve(size_t capacity);

  size_t size() const { return bytes_.size() - gapLength(); }
  uint8_t At(size_t offset) const { return offset < gapStart_ ? bytes_[offset] : bytes_[offset + gapLength()]; }
  std::string Text() const;
  std::string Slice(size_t from, size_t to) const;

  // Replaces the whole text and forgets the undo history.
  void Assign(std::string_view text);

  // Edits. Each one is a step of the undo history; typed characters that
  // follow each other make one step.
  void Insert(size_t offset, std::string_view text);
  void Erase(size_t offset, size_t length);
  // Takes back the last step; the offset where it happened, or -1 when there
  // is nothing left to take back.
  long Undo();
  bool CanUndo() const { return !history_.empty(); }

  // Lines: the offset where the line holding `offset` starts, where its
  // visible text ends (before CR LF or LF, or at the end of the text), and
  // where the next line starts (size() for the last line).
  size_t LineStart(size_t offset) const;
  size_t LineEnd(size_t offset) const;
  size_t NextLineStart(size_t offset) const;
  // Line number (from 0) of an offset, and the start of line n (clamped).
  size_t LineOf(size_t offset) const;
  size_t StartOfLine(size_t line) const;
  size_t LineCount() const;

  // Forward search for `needle` from `from`; npos when absent. With
  // ignoreCase, ASCII letters match either case.
  size_t Find(std::string_view needle, size_t from, bool ignoreCase) const;

  // Whether the text has LF bytes and no CR at all: its new lines are then
  // LF alone, as the file came.
  bool LfOnly() const;

 private:
  struct Step {
    bool inserted;  // true: `text` was inserted at `offset`; false: erased from there
    size_t offset;
    std::string text;
  };
  size_t gapLength() const { return gapEnd_ - gapStart_; }
  void MoveGap(size_t offset);
  void Grow(size_t needed);
  void RawInsert(size_t offset, std::string_view text);
  void RawErase(size_t offset, size_t length);

  size_t CountLineEnds(size_t from, size_t to) const;

  std::vector<uint8_t> bytes_;
  size_t gapStart_ = 0, gapEnd_ = 0;
  // A line start and its line number, last found: line lookups walk from
  // there, so that moving and typing in a long text never count from the top.
  mutable size_t hintOffset_ = 0, hintLine_ = 0;
  std::vector<Step> history_;
};

}  // namespace zantic

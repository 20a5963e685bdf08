/*
 * Keeps the text in one array with a gap that moves to the place of each edit, so that edits close
 * together shift few bytes. Insert and Erase clamp their arguments, change the bytes through
 * RawInsert and RawErase and then record a step; Undo uses the same raw calls and so records
 * nothing. The raw calls also keep the line hint valid, and LineOf and StartOfLine walk from that
 * hint and move it, even though they are const.
 */
#include "editor/text_buffer.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <stdexcept>

namespace zantic {

namespace {

// The undo history keeps this many steps; older ones are forgotten.
constexpr size_t kUndoSteps = 1000;

uint8_t Folded(uint8_t byte) { return byte >= 'a' && byte <= 'z' ? uint8_t(byte - 32) : byte; }

}  // namespace

// No editing buffer is ever asked of the host beyond this: a larger request
// cannot be had, which is the answer without trying the allocator.
constexpr size_t kLargestBuffer = size_t(1) << 30;

bool TextBuffer::Reserve(size_t capacity) {
  if (capacity <= bytes_.size()) return true;
  if (capacity > kLargestBuffer) return false;
  try {
    // The request exceeds the array, so the subtraction cannot wrap. Grow allocates before it
    // changes any member, and an exception leaves the text as it was.
    Grow(capacity - size());
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

std::string TextBuffer::Text() const { return Slice(0, size()); }

std::string TextBuffer::Slice(size_t from, size_t to) const {
  to = std::min(to, size());
  std::string text;
  if (from >= to) return text;
  text.reserve(to - from);
  for (size_t i = from; i < to && i < gapStart_; ++i) text += char(bytes_[i]);
  // From the gap on, every byte lies gapLength() further along in the array.
  for (size_t i = std::max(from, gapStart_); i < to; ++i) text += char(bytes_[i + gapLength()]);
  return text;
}

void TextBuffer::Assign(std::string_view text) {
  // The array never shrinks here; what the new text leaves over becomes the gap at its end.
  size_t capacity = std::max(bytes_.size(), text.size());
  bytes_.assign(capacity, 0);
  std::copy(text.begin(), text.end(), bytes_.begin());
  gapStart_ = text.size();
  gapEnd_ = capacity;
  history_.clear();
  hintOffset_ = hintLine_ = 0;
}

void TextBuffer::MoveGap(size_t offset) {
  assert(offset <= size());
  if (offset < gapStart_) {
    // Source and target may overlap when the gap is shorter than the run, hence the copy from the
    // back. With a gap of 3 to 8, moving to 1 shifts two bytes to 6 and 7 and leaves a gap of 1 to
    // 6.
    std::move_backward(bytes_.begin() + long(offset), bytes_.begin() + long(gapStart_), bytes_.begin() + long(gapEnd_));
    gapEnd_ -= gapStart_ - offset;
    gapStart_ = offset;
  } else if (offset > gapStart_) {
    size_t count = offset - gapStart_;
    std::move(bytes_.begin() + long(gapEnd_), bytes_.begin() + long(gapEnd_ + count), bytes_.begin() + long(gapStart_));
    gapStart_ += count;
    gapEnd_ += count;
  }
}

void TextBuffer::Grow(size_t needed) {
  if (gapLength() >= needed) return;
  size_t oldSize = bytes_.size();
  // At least doubling keeps repeated typing cheap. The first byte in an empty buffer gives max(0,
  // 0 + 1 + 256) = 257.
  size_t newSize = std::max(oldSize * 2, size() + needed + 256);
  size_t tail = oldSize - gapEnd_;
  std::vector<uint8_t> grown(newSize);
  std::copy(bytes_.begin(), bytes_.begin() + long(gapStart_), grown.begin());
  std::copy(bytes_.begin() + long(gapEnd_), bytes_.end(), grown.end() - long(tail));
  bytes_.swap(grown);
  gapEnd_ = newSize - tail;
}

void TextBuffer::RawInsert(size_t offset, std::string_view text) {
  // Text put before the hint moves it; the byte before it stays a line end.
  if (offset < hintOffset_) {
    hintOffset_ += text.size();
    hintLine_ += size_t(std::count(text.begin(), text.end(), '\n'));
  }
  Grow(text.size());
  MoveGap(offset);
  std::copy(text.begin(), text.end(), bytes_.begin() + long(gapStart_));
  gapStart_ += text.size();
}

void TextBuffer::RawErase(size_t offset, size_t length) {
  if (offset + length < hintOffset_) {
    hintOffset_ -= length;
    // Counted before the gap moves over the bytes, while they can still be read as text.
    hintLine_ -= CountLineEnds(offset, offset + length);
  } else if (offset < hintOffset_) {
    hintOffset_ = hintLine_ = 0;  // the line end before the hint may go
  }
  MoveGap(offset);
  gapEnd_ += length;
}

void TextBuffer::Insert(size_t offset, std::string_view text) {
  if (text.empty()) return;
  offset = std::min(offset, size());
  RawInsert(offset, text);
  // A run of single characters typed one after another is one step.
  if (text.size() == 1 && !history_.empty()) {
    Step& last = history_.back();
    // A line feed starts a step of its own, but characters typed after it join that step. A step
    // stops taking characters at 80 bytes.
    if (last.inserted && last.offset + last.text.size() == offset && last.text.size() < 80 && text[0] != '\n') {
      last.text += text;
      return;
    }
  }
  if (history_.size() == kUndoSteps) history_.erase(history_.begin());
  history_.push_back(Step{true, offset, std::string(text)});
}

void TextBuffer::Erase(size_t offset, size_t length) {
  if (offset >= size()) return;
  length = std::min(length, size() - offset);
  if (length == 0) return;
  // Copied first, because the erased bytes become part of the gap and the step needs them for
  // Undo.
  std::string removed = Slice(offset, offset + length);
  RawErase(offset, length);
  if (history_.size() == kUndoSteps) history_.erase(history_.begin());
  history_.push_back(Step{false, offset, std::move(removed)});
}

long TextBuffer::Undo() {
  if (history_.empty()) return -1;
  Step step = std::move(history_.back());
  history_.pop_back();
  if (step.inserted) {
    RawErase(step.offset, step.text.size());
    return long(step.offset);
  }
  RawInsert(step.offset, step.text);
  // The offset after the restored text; an undone insertion gives the place where it began.
  return long(step.offset + step.text.size());
}

size_t TextBuffer::LineStart(size_t offset) const {
  offset = std::min(offset, size());
  while (offset > 0 && At(offset - 1) != '\n') --offset;
  return offset;
}

size_t TextBuffer::NextLineStart(size_t offset) const {
  size_t n = size();
  while (offset < n && At(offset) != '\n') ++offset;
  return offset < n ? offset + 1 : n;
}

size_t TextBuffer::LineEnd(size_t offset) const {
  size_t n = size();
  while (offset < n && At(offset) != '\n') ++offset;
  // A CR at the very end of the text has no LF after it and stays visible. In "a\r\n" the end is
  // 1, also when asked from offset 2, the LF.
  if (offset < n && offset > 0 && At(offset - 1) == '\r') --offset;
  return offset;
}

size_t TextBuffer::CountLineEnds(size_t from, size_t to) const {
  size_t count = 0;
  for (size_t i = from; i < to; ++i) count += At(i) == '\n';
  return count;
}

size_t TextBuffer::LineOf(size_t offset) const {
  offset = std::min(offset, size());
  size_t line = offset >= hintOffset_ ? hintLine_ + CountLineEnds(hintOffset_, offset)
                                      : hintLine_ - CountLineEnds(offset, hintOffset_);
  // The hint must be a line start, so the start of the line found is kept, not the offset itself.
  hintOffset_ = LineStart(offset);
  hintLine_ = line;
  return line;
}

size_t TextBuffer::StartOfLine(size_t line) const {
  size_t offset = hintOffset_, at = hintLine_;
  if (line < at) {
    while (at > line && offset > 0) {
      // offset - 1 is the LF that ends the line before, so this finds that line's start.
      offset = LineStart(offset - 1);
      --at;
    }
  } else {
    for (size_t n = size(); at < line && offset < n; ++at) {
      size_t next = NextLineStart(offset);
      if (next == n && (n == 0 || At(n - 1) != '\n')) break;  // the last line has no successor
      offset = next;
    }
  }
  hintOffset_ = offset;
  hintLine_ = at;
  return offset;
}

size_t TextBuffer::LineCount() const { return LineOf(size()) + 1; }

size_t TextBuffer::Find(std::string_view needle, size_t from, bool ignoreCase) const {
  size_t n = size();
  if (needle.empty() || needle.size() > n) return std::string::npos;
  for (size_t i = from; i + needle.size() <= n; ++i) {
    size_t j = 0;
    for (; j < needle.size(); ++j) {
      // Both sides are compared as unsigned bytes, so values above 127 match whether or not char
      // is signed.
      uint8_t a = At(i + j), b = uint8_t(needle[j]);
      if (ignoreCase ? Folded(a) != Folded(b) : a != b) break;
    }
    if (j == needle.size()) return i;
  }
  return std::string::npos;
}

bool TextBuffer::LfOnly() const {
  bool lf = false;
  for (size_t i = 0, n = size(); i < n; ++i) {
    uint8_t byte = At(i);
    if (byte == '\r') return false;
    lf |= byte == '\n';
  }
  // Text without any line end gives false too.
  return lf;
}

}  // namespace zantic

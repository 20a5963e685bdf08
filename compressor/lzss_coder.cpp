#include "compressor/lzss_coder.h"

#include <cassert>
#include <sys/stat.h>

namespace zantic {
namespace {

constexpr std::size_t kRingMask = kLzssRingSize - 1;
static_assert((kLzssRingSize & kRingMask) == 0, "ring positions wrap by masking");
static_assert(kLzssRingSize <= 0xFFFF - kLzssTreeCount, "links are 16 bits");
static_assert(kLzssMaxMatch - (kLzssLiteralLimit + 1) <= 0x0F, "length has 4 bits");

std::size_t Advance(std::size_t position) { return (position + 1) & kRingMask; }

// Puts position r into the tree of its first byte and records the longest
// earlier string equal to r's (the first one met on the search path among
// equals). When all 18 bytes are equal, r takes the older node's place, so
// later matches point to the most recent occurrence.
void InsertNode(LzssCoderState& state, std::size_t r) {
  auto& ring = state.ring;
  auto& parent = state.parent;
  auto& left = state.left;
  auto& right = state.right;
  int comparison = 1;
  std::size_t p = kLzssFirstRoot + ring[r];
  left[r] = kLzssNil;
  right[r] = kLzssNil;
  state.matchLength = 0;
  for (;;) {
    if (comparison >= 0) {
      if (right[p] == kLzssNil) {
        right[p] = static_cast<std::uint16_t>(r);
        parent[r] = static_cast<std::uint16_t>(p);
        return;
      }
      p = right[p];
    } else {
      if (left[p] == kLzssNil) {
        left[p] = static_cast<std::uint16_t>(r);
        parent[r] = static_cast<std::uint16_t>(p);
        return;
      }
      p = left[p];
    }
    // The first bytes are equal by the tree; the mirror lets r + i and p + i
    // run up to 4112 without wrapping.
    std::size_t i = 1;
    for (; i < kLzssMaxMatch; ++i) {
      comparison = int{ring[r + i]} - int{ring[p + i]};
      if (comparison != 0) break;
    }
    if (i > state.matchLength) {
      state.matchPosition = static_cast<std::uint16_t>(p);
      state.matchLength = static_cast<std::uint16_t>(i);
      if (i >= kLzssMaxMatch) break;
    }
  }
  // r replaces p, which leaves its tree.
  parent[r] = parent[p];
  left[r] = left[p];
  right[r] = right[p];
  parent[left[p]] = static_cast<std::uint16_t>(r);   // NIL slot when p had none
  parent[right[p]] = static_cast<std::uint16_t>(r);
  std::size_t up = parent[p];
  if (right[up] == p) {
    right[up] = static_cast<std::uint16_t>(r);
  } else {
    assert(up < left.size());  // a root holds its tree on its right link only
    left[up] = static_cast<std::uint16_t>(r);
  }
  parent[p] = kLzssNil;
}

// Takes position p out of its tree, if it is in one.
void DeleteNode(LzssCoderState& state, std::size_t p) {
  auto& parent = state.parent;
  auto& left = state.left;
  auto& right = state.right;
  if (parent[p] == kLzssNil) return;
  std::size_t q;
  if (right[p] == kLzssNil) {
    q = left[p];
  } else if (left[p] == kLzssNil) {
    q = right[p];
  } else {
    // Two children: the right-most node of the left subtree takes p's place.
    q = left[p];
    if (right[q] != kLzssNil) {
      do {
        q = right[q];
      } while (right[q] != kLzssNil);
      right[parent[q]] = left[q];
      parent[left[q]] = parent[q];
      left[q] = left[p];
      parent[left[p]] = static_cast<std::uint16_t>(q);
    }
    right[q] = right[p];
    parent[right[p]] = static_cast<std::uint16_t>(q);
  }
  parent[q] = parent[p];  // NIL slot when p had no child
  std::size_t up = parent[p];
  if (right[up] == p) {
    right[up] = static_cast<std::uint16_t>(q);
  } else {
    assert(up < left.size());
    left[up] = static_cast<std::uint16_t>(q);
  }
  parent[p] = kLzssNil;
}

void StoreByte(LzssCoderState& state, std::size_t position, std::uint8_t value) {
  state.ring[position] = value;
  if (position < kLzssMirrorSize) state.ring[position + kLzssRingSize] = value;
}

void EmptyGroup(LzssCoderState& state) {
  state.group[0] = 0;
  state.groupMask = 1;
  state.groupCount = 1;
}

void FlushGroup(LzssCoderState& state, LzssCoderIo& io, LzssCounts& counts) {
  io.WriteBytes(state.group.data(), state.groupCount);
  counts.streamBytes += state.groupCount;
  EmptyGroup(state);
}

void AppendItem(LzssCoderState& state, std::size_t codingPosition) {
  auto& group = state.group;
  if (state.matchLength <= kLzssLiteralLimit) {
    state.matchLength = 1;
    group[0] |= state.groupMask;
    group[state.groupCount++] = state.ring[codingPosition];
  } else {
    const unsigned position = state.matchPosition;
    const unsigned lengthCode = state.matchLength - (kLzssLiteralLimit + 1);
    group[state.groupCount++] = static_cast<std::uint8_t>(position & 0xFF);
    group[state.groupCount++] =
        static_cast<std::uint8_t>(((position >> 4) & 0xF0) | lengthCode);
  }
}

void ResetState(LzssCoderState& state) {
  for (std::size_t i = 0; i < kLzssRingSize; ++i) state.parent[i] = kLzssNil;
  for (std::size_t i = kLzssFirstRoot; i < state.right.size(); ++i) state.right[i] = kLzssNil;
  EmptyGroup(state);
  for (std::size_t i = 0; i < kLzssStartPosition; ++i) state.ring[i] = ' ';
  // The look-ahead and the mirror start as zeros: what a short text leaves
  // there takes part in comparisons (beyond the text's end), so it must not
  // depend on what an earlier text left in this state.
  for (std::size_t i = kLzssStartPosition; i < state.ring.size(); ++i) state.ring[i] = 0;
  state.matchPosition = 0;
  state.matchLength = 0;
}

}  // namespace

LzssCounts LzssCode(LzssCoderState& state, LzssCoderIo& io) {
  LzssCounts counts;
  ResetState(state);
  std::size_t replacement = 0;
  std::size_t coding = kLzssStartPosition;

  std::size_t lookAhead = 0;
  for (; lookAhead < kLzssMaxMatch; ++lookAhead) {
    const int c = io.ReadByte();
    if (c < 0) break;
    state.ring[coding + lookAhead] = static_cast<std::uint8_t>(c);
  }
  counts.bytesRead = static_cast<std::uint32_t>(lookAhead);
  if (lookAhead == 0) return counts;

  // The strings before the coding position (all spaces but for their tails
  // in the look-ahead), nearest first, then the coding position itself.
  for (std::size_t i = 1; i <= kLzssMaxMatch; ++i) InsertNode(state, coding - i);
  InsertNode(state, coding);

  std::uint32_t progressThreshold = 0;
  while (lookAhead > 0) {
    if (state.matchLength > lookAhead) state.matchLength = static_cast<std::uint16_t>(lookAhead);
    AppendItem(state, coding);
    state.groupMask = static_cast<std::uint8_t>(state.groupMask << 1);
    if (state.groupMask == 0) FlushGroup(state, io, counts);

    const std::size_t itemLength = state.matchLength;
    std::size_t read = 0;
    for (; read < itemLength; ++read) {
      const int c = io.ReadByte();
      if (c < 0) break;
      DeleteNode(state, replacement);
      StoreByte(state, replacement, static_cast<std::uint8_t>(c));
      replacement = Advance(replacement);
      coding = Advance(coding);
      InsertNode(state, coding);
    }
    counts.bytesRead += static_cast<std::uint32_t>(read);
    if (counts.bytesRead > progressThreshold) {
      io.ShowProgress(counts.bytesRead);
      progressThreshold += kLzssProgressStep;
    }
    // At the end of the input the look-ahead drains without new bytes.
    for (; read < itemLength; ++read) {
      DeleteNode(state, replacement);
      replacement = Advance(replacement);
      coding = Advance(coding);
      if (--lookAhead > 0) InsertNode(state, coding);
    }
  }
  if (state.groupCount > 1) FlushGroup(state, io, counts);
  return counts;
}

std::array<std::uint8_t, kCompressedFileHeaderSize> CompressedHeader(std::uint32_t textLength) {
  return {kCompressedFileMark, static_cast<std::uint8_t>(textLength & 0xFF),
          static_cast<std::uint8_t>((textLength >> 8) & 0xFF),
          static_cast<std::uint8_t>((textLength >> 16) & 0xFF),
          static_cast<std::uint8_t>((textLength >> 24) & 0xFF)};
}

namespace {

class SpanCoderIo final : public LzssCoderIo {
 public:
  SpanCoderIo(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& out,
              const LzssProgressFn& progress)
      : text_(text), out_(out), progress_(progress) {}
  int ReadByte() override { return next_ < text_.size() ? text_[next_++] : -1; }
  void WriteBytes(const std::uint8_t* bytes, std::size_t count) override {
    out_.insert(out_.end(), bytes, bytes + count);
  }
  void ShowProgress(std::uint32_t bytesRead) override {
    if (progress_) progress_(bytesRead);
  }

 private:
  std::span<const std::uint8_t> text_;
  std::size_t next_ = 0;
  std::vector<std::uint8_t>& out_;
  const LzssProgressFn& progress_;
};

class FileCoderIo final : public LzssCoderIo {
 public:
  FileCoderIo(std::FILE* input, std::FILE* output, const LzssProgressFn& progress)
      : input_(input), output_(output), progress_(progress) {}
  int ReadByte() override {
    const int c = std::getc(input_);
    return c == EOF ? -1 : c;  // a read error ends the input as well
  }
  void WriteBytes(const std::uint8_t* bytes, std::size_t count) override {
    std::fwrite(bytes, 1, count, output_);
  }
  void ShowProgress(std::uint32_t bytesRead) override {
    if (progress_) progress_(bytesRead);
  }

 private:
  std::FILE* input_;
  std::FILE* output_;
  const LzssProgressFn& progress_;
};

}  // namespace

std::vector<std::uint8_t> CompressBytes(std::span<const std::uint8_t> text,
                                        LzssCoderState& state,
                                        const LzssProgressFn& progress) {
  const auto header = CompressedHeader(static_cast<std::uint32_t>(text.size()));
  std::vector<std::uint8_t> out(header.begin(), header.end());
  // A stream is never longer than 9/8 of the text plus one group.
  out.reserve(kCompressedFileHeaderSize + text.size() + text.size() / 8 + kLzssGroupSize);
  SpanCoderIo io(text, out, progress);
  LzssCode(state, io);
  return out;
}

LzssCounts CompressFile(std::FILE* input, std::FILE* output, LzssCoderState& state,
                        const LzssProgressFn& progress) {
  // The header states the length the file system gives for the opened file
  // (32 bits: a longer file's length wraps, as the counts do).
  struct stat info {};
  std::uint32_t length = 0;
  if (fstat(fileno(input), &info) == 0 && info.st_size > 0) {
    length = static_cast<std::uint32_t>(static_cast<std::uint64_t>(info.st_size) & 0xFFFFFFFFu);
  }
  const auto header = CompressedHeader(length);
  std::fwrite(header.data(), 1, header.size(), output);
  FileCoderIo io(input, output, progress);
  return LzssCode(state, io);
}

}  // namespace zantic

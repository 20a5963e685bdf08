// LZSS coder of ZTCOMP: packs a text into the compressed program file that the
// interpreter's loader unpacks (mark FDh, the text length, then the groups).
//
// The coder keeps a ring of the last 4096 bytes and, for each first byte, a
// binary search tree of the 18-byte strings that start in the ring, so that
// every byte costs one deletion and one insertion. All its working data lives
// in LzssCoderState; nothing is allocated while coding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <vector>

namespace zantic {

// The window the decoder keeps: match positions have 12 bits.
inline constexpr std::size_t kLzssRingSize = 4096;
// Longest match: 4 bits of length, counted from 3.
inline constexpr std::size_t kLzssMaxMatch = 18;
// A match this short costs as much as its literals, so it is coded as literals.
inline constexpr std::size_t kLzssLiteralLimit = 2;
// The coding position starts here; the ring below it starts as spaces, which
// the decoder assumes as well.
inline constexpr std::size_t kLzssStartPosition = kLzssRingSize - kLzssMaxMatch;
// Bytes behind the ring that mirror its first 17 positions, so that an
// 18-byte comparison can run past the ring's end without wrapping.
inline constexpr std::size_t kLzssMirrorSize = kLzssMaxMatch - 1;
// The link value for "no node"; also the index of a harmless spare slot.
inline constexpr std::uint16_t kLzssNil = kLzssRingSize;
// One tree per first byte; the root of the tree for byte b is node 4097 + b.
inline constexpr std::size_t kLzssTreeCount = 256;
inline constexpr std::size_t kLzssFirstRoot = kLzssRingSize + 1;
// A group: one flag byte and up to eight items of at most two bytes.
inline constexpr std::size_t kLzssGroupItems = 8;
inline constexpr std::size_t kLzssGroupSize = 1 + 2 * kLzssGroupItems;
// Progress is shown each time the count of bytes read passes a multiple of this.
inline constexpr std::uint32_t kLzssProgressStep = 1024;

// The compressed program file: the mark byte, the text length (32 bits,
// little-endian), then the stream of groups.
inline constexpr std::uint8_t kCompressedFileMark = 0xFD;
inline constexpr std::size_t kCompressedFileHeaderSize = 5;

// The whole working data of the coder. LzssCode sets up every part it reads,
// so one state can code any number of texts one after the other.
struct LzssCoderState {
  std::array<std::uint8_t, kLzssRingSize + kLzssMirrorSize> ring;
  std::array<std::uint16_t, kLzssRingSize + 1> parent;
  std::array<std::uint16_t, kLzssRingSize + 1> left;
  std::array<std::uint16_t, kLzssRingSize + 1 + kLzssTreeCount> right;
  std::uint16_t matchPosition;  // result of the last insertion
  std::uint16_t matchLength;
  std::array<std::uint8_t, kLzssGroupSize> group;  // flag byte, then the items
  std::uint8_t groupMask;                          // flag bit of the next item
  std::uint8_t groupCount;                         // bytes in group, flag included
};

// Where the coder's bytes come from and go to.
class LzssCoderIo {
 public:
  // The next input byte (0 to 255), or -1 at the end of the input.
  virtual int ReadByte() = 0;
  // One finished group of the compressed stream.
  virtual void WriteBytes(const std::uint8_t* bytes, std::size_t count) = 0;
  // The count of bytes read so far, at the moments the progress line is due.
  virtual void ShowProgress(std::uint32_t bytesRead) = 0;

 protected:
  ~LzssCoderIo() = default;
};

// The two counts of the summary; both are 32-bit and wrap as such.
struct LzssCounts {
  std::uint32_t bytesRead = 0;
  std::uint32_t streamBytes = 0;  // the header is not counted
};

// Codes the whole input into the compressed stream (no header).
LzssCounts LzssCode(LzssCoderState& state, LzssCoderIo& io);

// The five header bytes for a text of the given length.
std::array<std::uint8_t, kCompressedFileHeaderSize> CompressedHeader(std::uint32_t textLength);

using LzssProgressFn = std::function<void(std::uint32_t bytesRead)>;

// Codes a text held in memory into a whole compressed program file (header
// with the text's length, then the stream).
std::vector<std::uint8_t> CompressBytes(std::span<const std::uint8_t> text,
                                        LzssCoderState& state,
                                        const LzssProgressFn& progress = nullptr);

// Codes an opened input file into an opened output file: the header with the
// input's length as the file system reports it, then the stream. A read error
// ends the input like its end; write errors are not reported.
LzssCounts CompressFile(std::FILE* input, std::FILE* output, LzssCoderState& state,
                        const LzssProgressFn& progress = nullptr);

}  // namespace zantic

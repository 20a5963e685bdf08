// The compressed program file: the coder of ZTCOMP and the loader's decoder.
//
// Expected files were worked out with tests/tools/lzss_reference.py (a plain
// model of the coder kept apart from the C++ one) and checked by hand: each
// comment gives the items a file holds. For the inputs longer than the ring
// the whole file is pinned by its length and FNV-1a hash, and its last bytes
// (the items that exercise the trees) are given and explained.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compressor/lzss_coder.h"
#include "interpreter/core/lzss_decoder.h"

namespace zantic {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromText(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes FromHex(std::string_view hex) {
  Bytes out;
  int high = -1;
  for (char c : hex) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      continue;  // blanks between bytes
    }
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  return out;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// x := x * 1103515245 + 12345 (32 bits); byte = ((x >> 16) AND 7FFFh) mod m.
// The reference script's lcg_bytes makes the same bytes.
Bytes LcgBytes(std::size_t count, std::uint32_t seed, unsigned modulus) {
  Bytes out;
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < count; ++i) {
    x = x * 1103515245u + 12345u;
    out.push_back(static_cast<std::uint8_t>(((x >> 16) & 0x7FFF) % modulus));
  }
  return out;
}

void Append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Five 18-byte strings of the tree for 'K' (text 0, 18, 36, 54, 72), compared
// from their second byte:  P "KM.." with left child L "KC.." and right child
// R "KT.."; L's right child LR "KG.."; LR's left child LRL "KE..". Dots follow
// until P, the oldest node, leaves the window (when text byte 4096 is read):
// P has two children and the right-most node of its left subtree is LR, not L,
// so LR is cut out (LRL moves up to L's right link) and takes P's place.
// Then strings that the trees must still find.
Bytes TreeDeletionInput() {
  constexpr std::string_view p = "KMbcdefghijklmnopq";
  constexpr std::string_view l = "KCrstuvwxyzBDEFGHI";
  constexpr std::string_view r = "KTJLNOPQRSUVWXYZ#$";
  constexpr std::string_view lr = "KG%&()*+,;<=>?@[]^";
  constexpr std::string_view lrl = "KE_{|}~!\"012345678";
  Bytes text;
  for (std::string_view s : {p, r, l, lr, lrl}) Append(text, s);
  text.resize(4080, '.');
  Append(text, lrl);                // text 4080: found at LRL, position 54
  Append(text, l);                  // text 4098: found at L, position 18
  Append(text, lrl);                // text 4116: found at text 4080, position 4062
  Append(text, l);                  // text 4134: found at text 4098, position 4080
  Append(text, lrl.substr(0, 10));  // text 4152: found at text 4116, position 2
  text.resize(text.size() + 29, '.');  // text 4162: 18 dots, then 11 at the end
  return text;
}

// Full 18-byte matches in the tree for 'A': S2 ("AC..", the left child of S1)
// and then S1 ("AM..", with two children) are replaced by their copies.
Bytes TreeReplacementInput() {
  constexpr std::string_view s1 = "AMbcdefghijklmnopq";
  constexpr std::string_view s2 = "ACrstuvwxyzBDEFGHI";
  constexpr std::string_view s3 = "ATJLNOPQRSUVWXYZ#$";
  Bytes text;
  for (std::string_view s : {s1, std::string_view("0"), s2, std::string_view("1"), s3,
                             std::string_view("2"), s2, std::string_view("3"), s1,
                             std::string_view("4"), s3, std::string_view("5"), s2,
                             std::string_view("6"), s1}) {
    Append(text, s);
  }
  return text;
}

Bytes Compress(std::span<const std::uint8_t> text, const LzssProgressFn& progress = nullptr) {
  auto state = std::make_unique<LzssCoderState>();
  return CompressBytes(text, *state, progress);
}

// Decodes the stream of a compressed file into a buffer of exactly the
// capacity given, so that a write past it is a heap overflow under ASan.
Bytes Decode(std::span<const std::uint8_t> stream, std::size_t capacity) {
  auto buffer = std::make_unique<std::uint8_t[]>(capacity);
  const std::size_t length = LzssDecode(stream.data(), stream.size(), buffer.get(), capacity);
  EXPECT_LE(length, capacity);
  return Bytes(buffer.get(), buffer.get() + std::min(length, capacity));
}

std::span<const std::uint8_t> StreamOf(const Bytes& file) {
  return std::span<const std::uint8_t>(file).subspan(kCompressedFileHeaderSize);
}

// ---------------------------------------------------------------------------
// The coder: whole files for small inputs.

struct FileCase {
  const char* name;
  Bytes input;
  const char* expected;  // the whole file, header included
};

std::vector<FileCase> SmallFileCases() {
  return {
      {"empty input: the header alone", {}, "FD 00 00 00 00"},
      {"one literal", FromText("A"), "FD 01 00 00 00 01 41"},
      {"three literals", FromText("abc"), "FD 03 00 00 00 07 61 62 63"},
      // Three literals, then a match at 4078 of 9 that overlaps its own bytes.
      {"abc four times", FromText("abcabcabcabc"), "FD 0C 00 00 00 07 61 62 63 EE F6"},
      // A match of 18 into the initial spaces at 4060, then two literals: the
      // match of 18 found for the last two bytes is cut to 2.
      {"twenty spaces", Bytes(20, ' '), "FD 14 00 00 00 06 DC FF 20 20"},
      // The same match, then one of 18 at 4085 (the newest full match, whose
      // string reads the mirror) cut to the 7 bytes left.
      {"twenty-five spaces", Bytes(25, ' '), "FD 19 00 00 00 00 DC FF F5 F4"},
      {"eight literals: one full group", FromText("ABCDEFGH"),
       "FD 08 00 00 00 FF 41 42 43 44 45 46 47 48"},
      {"nine literals: a second group", FromText("ABCDEFGHI"),
       "FD 09 00 00 00 FF 41 42 43 44 45 46 47 48 01 49"},
      // Seven literals and a match of 7 at 4078: eight items, one full group.
      {"eight items with a match", FromText("abcdefgabcdefg"),
       "FD 0E 00 00 00 7F 61 62 63 64 65 66 67 EE F4"},
      {"nine items with a match", FromText("abcdefgabcdefgZ"),
       "FD 0F 00 00 00 7F 61 62 63 64 65 66 67 EE F4 01 5A"},
      // abc X, a match of 3 at 4078, Y, and the last abc, a match of 3 at
      // 4078: the zero beyond the text's end is below 'X', so the search
      // turns left at 4078 and never meets 4082.
      {"bytes beyond the end steer the search", FromText("abcXabcYabc"),
       "FD 0B 00 00 00 2F 61 62 63 58 EE F0 59 EE F0"},
      // A literal, then a match of 18 at r - 1 = 4078 (its string runs into
      // the mirror at 4096).
      {"a run of nineteen", Bytes(19, 'x'), "FD 13 00 00 00 01 78 EE FF"},
      // 0123456789 at 4078..4087, then a..r at 4088..4095 and 0..9, so its
      // string reads mirror bytes; '#', and its copy is a match at 4088.
      {"a string across the ring's end", FromText("0123456789abcdefghijklmnopqr#abcdefghijklmnopqr"),
       "FD 2F 00 00 00 FF 30 31 32 33 34 35 36 37 FF 38 39 61 62 63 64 65 66 "
       "FF 67 68 69 6A 6B 6C 6D 6E 1F 6F 70 71 72 23 F8 FF"},
      // 18 + 1 + 18 + 1 + 18 + 1 literals (S1 0 S2 1 S3 2), then the copies:
      // S2 at 1 (its node replaces S2, a left child); S1 at 4078 (replaces S1
      // with its two children); S3 at 20 (still found under the new S1);
      // S2 at 39 and S1 at 58, the newest copies.
      {"full matches replace their nodes", TreeReplacementInput(),
       "FD 97 00 00 00 FF 41 4D 62 63 64 65 66 67 FF 68 69 6A 6B 6C 6D 6E 6F "
       "FF 70 71 30 41 43 72 73 74 FF 75 76 77 78 79 7A 42 44 FF 45 46 47 48 49 31 41 54 "
       "FF 4A 4C 4E 4F 50 51 52 53 FF 55 56 57 58 59 5A 23 24 "
       "55 32 01 0F 33 EE FF 34 14 0F 35 27 0F 01 36 3A 0F"},
  };
}

TEST(LzssCoder, SmallInputsGiveTheirExactFiles) {
  for (const FileCase& c : SmallFileCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToHex(Compress(c.input)), ToHex(FromHex(c.expected)));
  }
}

// ---------------------------------------------------------------------------
// The coder: inputs longer than the ring.

struct LargeCase {
  const char* name;
  Bytes input;
  std::size_t fileSize;
  std::uint64_t fileHash;
  const char* tail;  // the file's last bytes
  std::vector<std::uint32_t> progress;
};

std::vector<LargeCase> LargeFileCases() {
  return {
      // The last group, eight matches: 11 dots at 4044; LRL at 54 (found
      // after P's deletion); L at 18 (L still under LRL's new place); LRL at
      // 4062 and L at 4080 (the copies, whose strings cross the ring's end
      // and read the mirror a second time); 10 bytes at 2; 18 dots at 4044;
      // 11 dots at 65 = r - 1 (18 found, cut to the look-ahead).
      {"tree deletions", TreeDeletionInput(), 594, 0xCB5633041DD45450ull,
       "00 CC F8 36 0F 12 0F DE FF F0 FF 02 07 CC FF 41 08",
       {19, 1027, 2053, 3079, 4098}},
      // Four byte values: every kind of deletion, hundreds of times each.
      {"random, four values", LcgBytes(6000, 12345, 4), 2400, 0x1BB6B13F5F977593ull,
       "56 02 70 92 5E 03 A1 C2 03 00", {19, 1026, 2050, 3077, 4101, 5124}},
      // Mostly literals: the file is longer than the input.
      {"random, all values", LcgBytes(9000, 777, 256), 10127, 0xCCBD9AF39C35B1CCull,
       "0C 03 CC 48", {19, 1025, 2049, 3073, 4097, 5121, 6145, 7169, 8193}},
  };
}

TEST(LzssCoder, LargeInputsGiveTheirExactFiles) {
  for (const LargeCase& c : LargeFileCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> progress;
    const Bytes file = Compress(c.input, [&](std::uint32_t n) { progress.push_back(n); });
    ASSERT_EQ(file.size(), c.fileSize);
    const Bytes tail = FromHex(c.tail);
    EXPECT_EQ(ToHex(std::span(file).last(tail.size())), ToHex(tail));
    EXPECT_EQ(Fnv1a64(file), c.fileHash);
    EXPECT_EQ(progress, c.progress);
  }
}

TEST(LzssCoder, HeaderHoldsTheTextLengthLittleEndian) {
  EXPECT_EQ(ToHex(CompressedHeader(0)), "FD 00 00 00 00");
  EXPECT_EQ(ToHex(CompressedHeader(65530)), "FD FA FF 00 00");
  EXPECT_EQ(ToHex(CompressedHeader(0x12345678u)), "FD 78 56 34 12");
  const Bytes file = Compress(Bytes(70000, 'z'));
  EXPECT_EQ(ToHex(std::span(file).first(5)), "FD 70 11 01 00");
}

// Counts the coder reports for the summary, and the bytes it hands on.
class RecordingIo final : public LzssCoderIo {
 public:
  explicit RecordingIo(Bytes input) : input_(std::move(input)) {}
  int ReadByte() override { return next_ < input_.size() ? input_[next_++] : -1; }
  void WriteBytes(const std::uint8_t* bytes, std::size_t count) override {
    writes.push_back(count);
    stream.insert(stream.end(), bytes, bytes + count);
  }
  void ShowProgress(std::uint32_t bytesRead) override { progress.push_back(bytesRead); }

  std::vector<std::size_t> writes;
  Bytes stream;
  std::vector<std::uint32_t> progress;

 private:
  Bytes input_;
  std::size_t next_ = 0;
};

TEST(LzssCoder, CountsExcludeTheHeaderAndGroupsAreWrittenWhole) {
  struct CountCase {
    Bytes input;
    std::uint32_t streamBytes;
    std::vector<std::size_t> writes;
    std::vector<std::uint32_t> progress;
  };
  const CountCase cases[] = {
      {{}, 0, {}, {}},
      {FromText("A"), 2, {2}, {1}},
      {FromText("ABCDEFGH"), 9, {9}, {8}},
      {FromText("ABCDEFGHI"), 11, {9, 2}, {9}},
      {FromText("abcdefgabcdefg"), 10, {10}, {14}},
      {Bytes(25, ' '), 5, {5}, {25}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(ToHex(c.input));
    RecordingIo io(c.input);
    auto state = std::make_unique<LzssCoderState>();
    const LzssCounts counts = LzssCode(*state, io);
    EXPECT_EQ(counts.bytesRead, c.input.size());
    EXPECT_EQ(counts.streamBytes, c.streamBytes);
    EXPECT_EQ(io.stream.size(), c.streamBytes);
    EXPECT_EQ(io.writes, c.writes);
    EXPECT_EQ(io.progress, c.progress);
  }
}

TEST(LzssCoder, OneStateCodesTextAfterText) {
  // A later text must not see what an earlier one left in the ring beyond its
  // end: the spaces and the short texts are coded against those bytes.
  auto state = std::make_unique<LzssCoderState>();
  // After 18 Y's, a 'Y' left beyond "abcXabcYabc" would make the second
  // candidate of its last abc the longer one.
  const Bytes texts[] = {LcgBytes(5000, 1, 256), Bytes(20, ' '), FromText("abcabcabcabc"),
                         LcgBytes(300, 2, 3), Bytes(25, ' '), {}, FromText("A"),
                         Bytes(18, 'Y'), FromText("abcXabcYabc")};
  for (const Bytes& text : texts) {
    SCOPED_TRACE(text.size());
    EXPECT_EQ(CompressBytes(text, *state), Compress(text));
  }
}

TEST(LzssCoder, FileRoutineWritesHeaderThenStream) {
  const Bytes text = TreeDeletionInput();
  std::FILE* input = std::tmpfile();
  std::FILE* output = std::tmpfile();
  ASSERT_NE(input, nullptr);
  ASSERT_NE(output, nullptr);
  std::fwrite(text.data(), 1, text.size(), input);
  std::fflush(input);
  std::rewind(input);
  std::vector<std::uint32_t> progress;
  auto state = std::make_unique<LzssCoderState>();
  const LzssCounts counts =
      CompressFile(input, output, *state, [&](std::uint32_t n) { progress.push_back(n); });
  std::fflush(output);
  std::rewind(output);
  Bytes written;
  for (int c; (c = std::fgetc(output)) != EOF;) written.push_back(static_cast<std::uint8_t>(c));
  std::fclose(input);
  std::fclose(output);
  EXPECT_EQ(counts.bytesRead, text.size());
  EXPECT_EQ(counts.streamBytes + kCompressedFileHeaderSize, written.size());
  EXPECT_EQ(written, Compress(text));
  EXPECT_EQ(progress, (std::vector<std::uint32_t>{19, 1027, 2053, 3079, 4098}));
}

// ---------------------------------------------------------------------------
// Round trips through the coder and the decoder.

std::vector<std::pair<std::string, Bytes>> RoundTripInputs() {
  std::vector<std::pair<std::string, Bytes>> inputs;
  std::string program;
  for (int line = 10; program.size() < 30000; line += 10) {
    program += std::to_string(line) + " PRINT \"LINE \";" + std::to_string(line * 7 % 13) +
               ": IF X > " + std::to_string(line % 97) + " THEN GOTO " +
               std::to_string(line + 20) + "\r\n";
  }
  inputs.emplace_back("program text", FromText(program));
  Bytes allValues;
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) allValues.push_back(static_cast<std::uint8_t>(b));
    for (int b = 255; b >= 0; --b) allValues.push_back(static_cast<std::uint8_t>(b));
  }
  inputs.emplace_back("all byte values", allValues);
  inputs.emplace_back("run of zeros", Bytes(10000, 0));
  inputs.emplace_back("run of spaces", Bytes(65530, ' '));
  Bytes runs;
  for (int i = 0; i < 200; ++i) runs.insert(runs.end(), static_cast<std::size_t>(i % 37 + 1),
                                            static_cast<std::uint8_t>(i % 5));
  inputs.emplace_back("short runs", runs);
  inputs.emplace_back("tree deletions", TreeDeletionInput());
  inputs.emplace_back("tree replacements", TreeReplacementInput());
  for (std::size_t size : {1, 2, 3, 17, 18, 19, 4077, 4078, 4079, 4095, 4096, 4097, 4113, 4114,
                           8192, 65530, 65531}) {
    inputs.emplace_back("size " + std::to_string(size), LcgBytes(size, 99, 16));
  }
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    for (unsigned modulus : {2u, 3u, 26u, 256u}) {
      inputs.emplace_back("random " + std::to_string(seed) + "/" + std::to_string(modulus),
                          LcgBytes(20000, seed, modulus));
    }
  }
  return inputs;
}

TEST(LzssRoundTrip, DecodingGivesBackEveryText) {
  for (const auto& [name, text] : RoundTripInputs()) {
    SCOPED_TRACE(name);
    const Bytes file = Compress(text);
    ASSERT_GE(file.size(), kCompressedFileHeaderSize);
    // The exact room the loader allocates from the header's length ...
    EXPECT_EQ(Decode(StreamOf(file), text.size()), text);
    // ... and with room to spare the stream still ends where the text does.
    EXPECT_EQ(Decode(StreamOf(file), text.size() + 100).size(), text.size());
  }
}

// ---------------------------------------------------------------------------
// The decoder on its own.

struct DecodeCase {
  const char* name;
  const char* stream;
  std::size_t capacity;
  Bytes expected;
};

std::vector<DecodeCase> DecodeCases() {
  return {
      {"empty stream", "", 10, {}},
      {"a flag byte alone", "FF", 10, {}},
      {"one literal", "01 41", 10, FromText("A")},
      {"a literal cut off", "01", 10, {}},
      {"nine literals over two groups", "FF 41 42 43 44 45 46 47 48 01 49", 20,
       FromText("ABCDEFGHI")},
      {"second group's flag cut off", "FF 41 42 43 44 45 46 47 48", 20, FromText("ABCDEFGH")},
      // Position 0, length 3: the ring starts as spaces below 4078.
      {"a match into the initial spaces", "00 00 00", 10, FromText("   ")},
      // 4075 to 4077 are spaces; from 4078 on the match reads what it wrote.
      {"a match from the last spaces on", "00 EB FF", 30, Bytes(18, ' ')},
      {"a run from r - 1", "01 78 EE FF", 30, Bytes(19, 'x')},
      {"an overlapping match", "07 61 62 63 EE F6", 20, FromText("abcabcabcabc")},
      {"a match without its second byte", "01 41 EE", 10, FromText("A")},
      {"a second match cut off", "00 00 00 00", 10, FromText("   ")},
      // Positions at or above 4078 not yet written read zeros.
      {"a match at a position not yet written", "00 EE F0", 10, Bytes(3, 0)},
      // 4095, then 0 and 1: positions wrap at 4096.
      {"a match across the ring's end", "00 FF F0", 10, FromText(std::string_view("\0  ", 3))},
      {"the capacity cuts a match", "01 78 EE FF", 5, Bytes(5, 'x')},
      {"the capacity cuts literals", "FF 41 42 43", 2, FromText("AB")},
      {"no capacity", "01 41", 0, {}},
      // The flag bits above a short last group are 0: bytes after it would be
      // read as matches, so the coder writes none.
      {"flag bits beyond the items are matches", "01 41 EE F0 EE F0", 20, Bytes(7, 'A')},
  };
}

TEST(LzssDecoder, StreamsDecodeToTheirTexts) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(FromHex(c.stream), c.capacity), c.expected);
  }
}

TEST(LzssDecoder, NeverWritesPastTheCapacity) {
  const Bytes text = TreeReplacementInput();
  const Bytes file = Compress(text);
  constexpr std::size_t kGuard = 32;
  for (std::size_t capacity = 0; capacity <= text.size() + 2; ++capacity) {
    SCOPED_TRACE(capacity);
    Bytes buffer(capacity + kGuard, 0xA5);
    const auto stream = StreamOf(file);
    const std::size_t length = LzssDecode(stream.data(), stream.size(), buffer.data(), capacity);
    ASSERT_EQ(length, std::min(capacity, text.size()));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + length, text.begin()));
    EXPECT_EQ(Bytes(buffer.begin() + capacity, buffer.end()), Bytes(kGuard, 0xA5));
  }
}

TEST(LzssDecoder, CutStreamsEndAtTheLastCompleteItem) {
  // Every prefix of a stream decodes to a prefix of the text, never shorter
  // than a shorter prefix gives; a prefix that ends inside an item drops it.
  const Bytes text = TreeReplacementInput();
  const Bytes file = Compress(text);
  const auto stream = StreamOf(file);
  std::size_t previous = 0;
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    const Bytes decoded = Decode(stream.first(cut), text.size());
    ASSERT_LE(decoded.size(), text.size());
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), text.begin()));
    EXPECT_GE(decoded.size(), previous);
    previous = decoded.size();
  }
  EXPECT_EQ(previous, text.size());
  // The file ends "... 35 27 0F 01 36 3A 0F": without its last byte the match
  // of S1 is dropped; without the last two, too.
  EXPECT_EQ(Decode(stream.first(stream.size() - 1), text.size()).size(), text.size() - 18);
  EXPECT_EQ(Decode(stream.first(stream.size() - 2), text.size()).size(), text.size() - 18);
  EXPECT_EQ(Decode(stream.first(stream.size() - 3), text.size()).size(), text.size() - 19);
}

}  // namespace
}  // namespace zantic

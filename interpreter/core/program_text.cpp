#include "interpreter/core/program_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/keyword_table.h"
#include "interpreter/core/lzss_decoder.h"
#include "platform/terminal_presenter.h"

namespace zantic {

std::string CompleteFileName(const std::string& name) {
  return name.find('.') == std::string::npos ? name + ".BAS" : name;
}

bool LoadProgram(Interpreter& z, const char* name) {
  std::string completed = CompleteFileName(name);
  std::FILE* file = z.host.openProgram ? z.host.openProgram(completed.c_str(), z.run.commandLineFile) : nullptr;
  if (file == nullptr) return false;
  z.program.fileName = completed;
  z.run.commandLineFile = false;
  try {
    LoadProgramFrom(z, file);
  } catch (...) {
    std::fclose(file);
    throw;
  }
  std::fclose(file);
  return true;
}

namespace {

// Everything after the bytes already taken, at most `limit` bytes; reading
// stops at the end of the file or at a read error.
std::vector<uint8_t> ReadRest(std::FILE* file, size_t limit) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  while (bytes.size() < limit) {
    size_t want = std::min(sizeof chunk, limit - bytes.size());
    size_t got = std::fread(chunk, 1, want, file);
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (got < want) break;
  }
  return bytes;
}

uint16_t AllocateText(Interpreter& z, uint32_t length) {
  if (length > kMaxProgramLength) RaiseError(z, err::kOutOfMemory);
  uint16_t block = Allocate(z.heap, length + 5);
  if (block == 0) RaiseError(z, err::kOutOfMemory);
  return block;
}

}  // namespace

namespace {

constexpr uint8_t kCtrlZ = 0x1A;

// A text as the file gave it (decoded for the coded forms), turned into the
// program text by the rules for files written on Linux. sourceOffset[i] is
// where byte i of the text stood in the file's text, for the notes.
struct LoadedText {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> sourceOffset;
};

// The length of the UTF-8 sequence at p and its character, or 0 when the
// bytes there are no valid sequence (overlong forms and surrogates included).
int DecodeUtf8(const uint8_t* p, size_t left, char32_t& character) {
  uint8_t b = p[0];
  int length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || size_t(length) > left) return 0;
  char32_t c = length == 1 ? b : char32_t(b & (0x7F >> length));
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = c << 6 | char32_t(p[i] & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  character = c;
  return length;
}

// Valid UTF-8 with at least one character beyond ASCII.
bool IsUtf8BeyondAscii(const uint8_t* p, size_t length) {
  bool beyond = false;
  for (size_t i = 0; i < length;) {
    char32_t c;
    int n = DecodeUtf8(p + i, length - i, c);
    if (n == 0) return false;
    beyond = beyond || n > 1;
    i += size_t(n);
  }
  return beyond;
}

void Note(Interpreter& z, const std::string& text) {
  if (z.host.note) z.host.note(z.program.fileName + ": " + text);
}

// The rules for program texts written on Linux, applied to every loaded text
// (a decoded one too, so a compressed program runs as its plain text does):
// - a UTF-8 byte-order mark at the start is dropped;
// - a text with no CR at all is a Linux text: each LF is read as CR LF, and
//   when it is valid UTF-8 beyond ASCII its characters are translated to
//   code page 437 (one with no form there becomes "?", with a note);
// - a first line that begins with "#!" is a comment: its "#" reads as an
//   apostrophe, so that a program can be run as a script.
// Any CR in the text and it is taken byte for byte, as the original did.
LoadedText ApplyTextRules(Interpreter& z, const std::vector<uint8_t>& raw) {
  LoadedText out;
  size_t from = raw.size() >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF ? 3 : 0;
  const uint8_t* p = raw.data() + from;
  size_t length = raw.size() - from;
  bool noCr = length > 0 && std::memchr(p, '\r', length) == nullptr;
  bool linuxText = noCr && std::memchr(p, '\n', length) != nullptr;
  bool utf8 = noCr && IsUtf8BeyondAscii(p, length);
  out.bytes.reserve(length + length / 8 + 1);
  out.sourceOffset.reserve(length + length / 8 + 1);
  int line = 1;
  int unmapped = 0;
  constexpr int kShownUnmapped = 10;
  for (size_t i = 0; i < length;) {
    uint32_t offset = uint32_t(from + i);
    uint8_t b = p[i];
    if (utf8 && b >= 0x80) {
      char32_t c = 0;
      int n = DecodeUtf8(p + i, length - i, c);
      int cp437 = UnicodeToCp437(c);
      if (cp437 < 0) {
        if (++unmapped <= kShownUnmapped) {
          char text[96];
          std::snprintf(text, sizeof text, "line %d: U+%04X has no form in code page 437 and reads as \"?\"", line,
                        unsigned(c));
          Note(z, text);
        }
        cp437 = '?';
      }
      out.bytes.push_back(uint8_t(cp437));
      out.sourceOffset.push_back(offset);
      i += size_t(n);
      continue;
    }
    if (b == '\n') {
      ++line;
      if (linuxText) {
        out.bytes.push_back('\r');
        out.sourceOffset.push_back(offset);
      }
    }
    out.bytes.push_back(b);
    out.sourceOffset.push_back(offset);
    ++i;
  }
  if (unmapped > kShownUnmapped) {
    Note(z, std::to_string(unmapped - kShownUnmapped) + " more characters have no form in code page 437");
  }
  if (out.bytes.size() >= 2 && out.bytes[0] == '#' && out.bytes[1] == '!') out.bytes[0] = '\'';
  return out;
}

// Where a run from the start of the text meets its end before the text's last
// byte, as the tokenizer sees it (a bare LF, a zero byte, a Ctrl-Z or a
// character that begins no token where a token begins; comments, DATA lines
// and string literals are stepped over): the position and why, or false.
bool FindEarlyEnd(const std::vector<uint8_t>& t, size_t& at, std::string& reason) {
  auto isLetter = [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto isDigit = [](uint8_t c) { return c >= '0' && c <= '9'; };
  auto isAlnum = [&](uint8_t c) { return isLetter(c) || isDigit(c); };
  size_t n = t.size();
  auto at_ = [&](size_t i) -> uint8_t { return i < n ? t[i] : 0; };
  auto skipLine = [&](size_t i) {
    while (i < n && t[i] != '\n') ++i;
    return i < n ? i + 1 : n;
  };
  size_t p = 0;
  while (p < n) {
    while (p < n && (t[p] == ' ' || t[p] == '\t')) ++p;
    if (p >= n) break;
    uint8_t c = t[p];
    if (isLetter(c)) {
      size_t q = p;
      while (isAlnum(at_(q))) ++q;
      if (at_(q) == '$') ++q;
      uint8_t code = q - p >= 2 && q - p <= 16 ? LookupKeyword(reinterpret_cast<const char*>(&t[p]), int(q - p)) : 0;
      p = code == tc::kRem || code == tc::kData ? skipLine(q) : q;
    } else if (isDigit(c) || c == '.' || c == '&') {
      ++p;
      while (isAlnum(at_(p)) || at_(p) == '.') ++p;
    } else if (c == '\r') {
      p += 2;
    } else if (c == '\'') {
      p = skipLine(p);
    } else if (c == '"') {
      size_t q = p + 1;
      while (q < n && t[q] != '"') {
        if (t[q] == '\r' || t[q] == 0) return false;  // a syntax error when it runs
        ++q;
      }
      p = q + 1;
    } else if (c == '\n' || c == 0 || c == kCtrlZ) {
      at = p;
      reason = c == '\n' ? "a line feed without carriage return" : c == 0 ? "a zero byte" : "a Ctrl-Z";
      return true;
    } else if ((c > 0x20 && c < 0x7F)) {
      ++p;
    } else {
      char text[64];
      std::snprintf(text, sizeof text, c < 0x20 || c == 0x7F ? "the control character %02Xh" : "the byte %02Xh, which begins no token", c);
      at = p;
      reason = text;
      return true;
    }
  }
  return false;
}

// Says once for each file when the text ends before its last byte that
// matters (blanks, line ends, Ctrl-Z and zero bytes after the end are no loss).
void NoteEarlyEnd(Interpreter& z, const LoadedText& text) {
  size_t at = 0;
  std::string reason;
  if (!FindEarlyEnd(text.bytes, at, reason)) return;
  bool lost = false;
  for (size_t i = at; i < text.bytes.size() && !lost; ++i) {
    uint8_t b = text.bytes[i];
    lost = !(b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == kCtrlZ || b == 0);
  }
  if (!lost) return;
  for (const std::string& name : z.program.notedFiles) {
    if (name == z.program.fileName) return;
  }
  z.program.notedFiles.push_back(z.program.fileName);
  Note(z, "the program text ends at byte " + std::to_string(text.sourceOffset[at]) + " (" + reason +
              "); the rest of the file is not run");
}

}  // namespace

void LoadProgramFrom(Interpreter& z, std::FILE* file) {
  // Errors while loading are reported at the start of the (absent) text.
  z.program.start = kNoPosition;
  z.token.start = kNoPosition;
  z.program.length = 0;

  long fileLength = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) fileLength = std::ftell(file);
  std::rewind(file);
  if (fileLength < 0) fileLength = 0;
  int first = std::fgetc(file);

  // The text as the file holds it, and the room the original took for it.
  std::vector<uint8_t> raw;
  uint32_t room;
  // The trace build knows no compressed files: their bytes are plain text.
  if (first == kCompressedMark && z.profile.compressedFiles) {
    uint8_t header[4] = {};
    size_t got = std::fread(header, 1, 4, file);
    uint32_t stated = got == 4 ? uint32_t(header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24) : 0;
    if (stated > kMaxProgramLength) RaiseError(z, err::kOutOfMemory);
    room = stated;
    z.run.traceSwitch = false;
    // The stream is at most what a 65530-byte text can take (9 bytes for 8
    // literals) and more is never read.
    std::vector<uint8_t> stream = ReadRest(file, size_t(stated) * 9 / 8 + 16);
    raw.resize(stated);
    raw.resize(LzssDecode(stream.data(), stream.size(), raw.data(), stated));
  } else if (first == kScrambledMark) {
    room = uint32_t(fileLength);
    if (room > kMaxProgramLength) RaiseError(z, err::kOutOfMemory);
    if (z.profile.scrambledTurnsTraceOff) z.run.traceSwitch = false;
    int seed = std::fgetc(file);
    std::vector<uint8_t> coded = seed == EOF ? std::vector<uint8_t>() : ReadRest(file, room);
    uint8_t key = uint8_t(seed + kScrambleAddend);
    uint8_t previous = 0;
    for (uint8_t b : coded) {
      uint8_t out = uint8_t(b - previous - key);
      raw.push_back(out);
      previous = out;
      ++key;
    }
  } else {
    room = uint32_t(fileLength);
    if (room > kMaxProgramLength) RaiseError(z, err::kOutOfMemory);
    std::rewind(file);
    raw = ReadRest(file, room);
    room = 0;  // the text itself
  }
  LoadedText loaded = ApplyTextRules(z, raw);
  uint32_t length = uint32_t(loaded.bytes.size());
  // A coded file keeps the room it asked for, widened by what the rules added.
  uint32_t size = std::max(length, uint32_t(std::max<int64_t>(0, int64_t(room) + int64_t(length) - int64_t(raw.size()))));
  uint16_t text = AllocateText(z, size);
  if (length > 0) std::memcpy(z.ds + text, loaded.bytes.data(), length);
  z.ds[uint16_t(text + length)] = 0;
  z.ds[uint16_t(text + length + 1)] = 0;
  z.program.start = text;
  z.program.length = length;
  z.textPosition = text;
  ResetTokenCache(z, text, length);
  NoteEarlyEnd(z, loaded);
}

namespace {

uint16_t LeadingDecimal(const Token& t) {
  uint32_t value = 0;
  for (int i = 0; i < t.length && i < kTokenTextCapacity && t.text[i] >= '0' && t.text[i] <= '9'; ++i) {
    value = value * 10 + uint32_t(t.text[i] - '0');
    if (value > 0xFFFFF) break;
  }
  return value > 65535 ? 0 : uint16_t(value);
}

}  // namespace

void ScanLineNumbers(Interpreter& z) {
  for (LabelEntry& e : z.program.labels) e = LabelEntry{};
  z.program.firstData = kNoPosition;
  uint16_t saved = z.textPosition;
  z.textPosition = z.program.start;
  LabelEntry* recent = nullptr;
  for (;;) {
    Scan(z);
    while (z.token.type == TokenType::kNumber) {
      if (z.token.length > kMaxLineNumberDigits) RaiseError(z, err::kNameTooLong);
      uint16_t number = LeadingDecimal(z.token);
      if (number == 0) RaiseError(z, err::kUndefinedLine);
      LabelEntry* slot = nullptr;
      for (LabelEntry& e : z.program.labels) {
        if (e.lineNumber == number) RaiseError(z, err::kDuplicateLine);
        if (e.lineNumber == 0) {
          slot = &e;
          break;
        }
      }
      if (slot == nullptr) RaiseError(z, err::kTooManyLines);
      slot->lineNumber = number;
      slot->linePosition = z.textPosition;
      slot->dataPosition = kNoPosition;
      recent = slot;
      Scan(z);
    }
    if (z.token.type == TokenType::kEndOfText) break;
    if (z.token.code == tc::kData && z.token.type == TokenType::kCommand) {
      if (z.program.firstData == kNoPosition) z.program.firstData = z.textPosition;
      if (recent != nullptr) recent->dataPosition = z.textPosition;
    }
    if (z.token.code != tc::kLineEnd) SkipLine(z);
  }
  z.program.readPointer = z.program.firstData;
  z.textPosition = saved;
}

uint16_t FindLine(Interpreter& z, uint16_t n) {
  if (n == 0) RaiseError(z, err::kUndefinedLine);
  for (const LabelEntry& e : z.program.labels) {
    if (e.lineNumber == n) return e.linePosition;
  }
  return kNoPosition;
}

uint16_t FindDataOfLine(const Interpreter& z, uint16_t n) {
  for (const LabelEntry& e : z.program.labels) {
    if (e.lineNumber == n && n != 0) return e.dataPosition;
  }
  return kNoPosition;
}

uint16_t NextDataAfter(Interpreter& z, uint16_t p) {
  for (const LabelEntry& e : z.program.labels) {
    if (e.dataPosition != kNoPosition && e.dataPosition > p) return e.dataPosition;
  }
  RaiseError(z, err::kOutOfData);
}

}  // namespace zantic

#include "interpreter/core/program_text.h"

#include <cstring>
#include <vector>

#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/lzss_decoder.h"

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

  uint16_t text;
  uint32_t length;
  // The trace build knows no compressed files: their bytes are plain text.
  if (first == kCompressedMark && z.profile.compressedFiles) {
    uint8_t header[4] = {};
    size_t got = std::fread(header, 1, 4, file);
    uint32_t stated = got == 4 ? uint32_t(header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24) : 0;
    text = AllocateText(z, stated);
    z.run.traceSwitch = false;
    // The stream is at most what a 65530-byte text can take (9 bytes for 8
    // literals) and more is never read.
    std::vector<uint8_t> stream = ReadRest(file, size_t(stated) * 9 / 8 + 16);
    length = uint32_t(LzssDecode(stream.data(), stream.size(), z.ds + text, stated));
  } else if (first == kScrambledMark) {
    uint32_t fileSize = uint32_t(fileLength);
    text = AllocateText(z, fileSize);
    if (z.profile.scrambledTurnsTraceOff) z.run.traceSwitch = false;
    int seed = std::fgetc(file);
    std::vector<uint8_t> coded = seed == EOF ? std::vector<uint8_t>() : ReadRest(file, fileSize);
    uint8_t key = uint8_t(seed + kScrambleAddend);
    uint8_t previous = 0;
    length = 0;
    for (uint8_t b : coded) {
      uint8_t out = uint8_t(b - previous - key);
      z.ds[uint16_t(text + length++)] = out;
      previous = out;
      ++key;
    }
  } else {
    uint32_t fileSize = uint32_t(fileLength);
    if (fileSize > kMaxProgramLength) RaiseError(z, err::kOutOfMemory);
    std::rewind(file);
    std::vector<uint8_t> bytes = ReadRest(file, fileSize);
    // A file written by a Linux editor (LF bytes and no CR at all) is taken
    // with each LF read as CR LF, so that it runs as its author meant; any
    // CR in the file and it is taken byte for byte.
    bool linuxText = !bytes.empty() && std::memchr(bytes.data(), '\r', bytes.size()) == nullptr &&
                     std::memchr(bytes.data(), '\n', bytes.size()) != nullptr;
    uint32_t expanded = uint32_t(bytes.size());
    if (linuxText) {
      for (uint8_t b : bytes) expanded += b == '\n';
    }
    text = AllocateText(z, expanded);
    length = 0;
    for (uint8_t b : bytes) {
      if (linuxText && b == '\n') z.ds[uint16_t(text + length++)] = '\r';
      z.ds[uint16_t(text + length++)] = b;
    }
  }
  z.ds[uint16_t(text + length)] = 0;
  z.ds[uint16_t(text + length + 1)] = 0;
  z.program.start = text;
  z.program.length = length;
  z.textPosition = text;
  ResetTokenCache(z, text, length);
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

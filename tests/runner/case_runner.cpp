// The case-table runner: reads FILE.cases tables of BASIC programs with their
// typed keys, files, expected output bytes, exit status and files left behind,
// runs each case as a whole zantic (or ztcomp) process in a fresh folder, and
// reports every difference byte for byte. tests/runner/README.md describes the
// table format.
//
//   case_runner --zantic PATH [--ztcomp PATH] [--filter TEXT] [--verbose]
//               [--keep] FILE.cases...
//   case_runner --write-seeds DIR FILE.cases...
//     writes each case's program, a zero byte, its typed keys and its files
//     to a file of DIR (the seeds of the whole-program fuzz target, see
//     tests/fuzz/program_run.h) and runs nothing.
//   case_runner --write-setup-seeds DIR FILE.cases...
//     the same, each seed led by the byte of the case's machine and switches
//     (the seeds of fuzz_program_portfolio, see tests/fuzz/program_setup.h).
//
// The last line it prints is "N passed, M failed"; the exit status is 0 only
// when at least one case ran and every case passed.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../fuzz/program_setup.h"

// Parses all the tables into Case records first, then gives each record that matches the filter to
// RunCase, which lays out a folder, starts the process through Run and has CheckRun and CheckFiles
// compare what came back. Findings gather as text in one `problems` string: empty means the case
// passed, and neither the compression step nor the run itself starts once it holds something.
// Errors in a table travel as ParseError up to ParseCaseFile, which prints the place and ends the
// runner with status 2. Escape is the counterpart of Unescape, so reports show bytes in the
// notation of the tables. When a seed folder is given, the same parser feeds WriteSeeds instead
// and no process is started.
extern char** environ;

namespace zantic {
namespace {

namespace fs = std::filesystem;

// The banners are compared as the start of the first output line, so the rest of that line may
// vary. RunCase also uses the compressor's banner to judge its compression step.
constexpr std::string_view kInterpreterBanner = "ZANTIC ver 4.91";
constexpr std::string_view kCompressorBanner = "ZANTIC Compress, Version 1.0";
constexpr std::string_view kTraceBanner = "ZANTIC ver 4.6";
constexpr std::string_view kDefaultProgramFile = "PROG.BAS";
// Long enough for a slow machine under a sanitizer; a hang is still caught.
constexpr int kDefaultTimeoutSeconds = 10;
// The largest timeout a case may ask for: beyond it a case is a benchmark.
constexpr int kMaxTimeoutSeconds = 300;
// A runaway PRINT loop is stopped here rather than filling the memory.
constexpr size_t kMaxCaptureBytes = size_t{16} << 20;
// How often the runner looks whether the process has ended while a child of
// it still holds the output pipes open.
constexpr int kPollMilliseconds = 100;
// After its timeout a process has this long to end on SIGTERM before SIGKILL.
constexpr std::chrono::milliseconds kTermGrace{1000};
// How long the output pipes are still read once the process is gone, for
// what a process that left its group may hold open.
constexpr std::chrono::milliseconds kDrainLimit{1000};
// Reports show whole contents up to this size, else a window around the
// first difference.
constexpr size_t kShowWholeBytes = 2048;
constexpr size_t kShowWholeLines = 40;
// These two are counted in lines and kWindowBytes in bytes from the window's start; ShowAround
// stops at whichever limit comes first.
constexpr size_t kWindowLinesBefore = 5;
constexpr size_t kWindowLinesAfter = 15;
constexpr size_t kWindowBytes = 2048;

// ---------------------------------------------------------------------------
// The case table

enum class Tool { kInterpreter, kCompressor, kTrace };

struct FileBlock {
  std::string name;
  std::string bytes;
  int line = 0;
};

// One case as parsed. The optional members keep "not given" apart from "given but empty": without
// stderrText the standard error is not compared, while an empty stderr block demands that nothing
// was written there. Output has no such state: a case without an output block expects empty
// output.
struct Case {
  std::string name;
  std::string source;  // the case file
  int line = 0;        // of its "===" line
  std::optional<std::string> program;
  std::string programFile{kDefaultProgramFile};
  std::optional<std::string> runName;
  bool noProgram = false;
  std::optional<std::string> input;
  std::vector<std::string> args;
  std::vector<std::string> hostArgs;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<FileBlock> files;
  std::vector<std::string> dirs;
  std::string output;
  bool outputGiven = false;
  std::optional<std::string> stderrText;
  bool banner = true;
  // Has no default on purpose of the check in CheckCase, which refuses a case without it; CheckRun
  // relies on that when it dereferences the value.
  std::optional<int> status;
  int timeoutSeconds = kDefaultTimeoutSeconds;
  Tool tool = Tool::kInterpreter;
  std::optional<std::string> compressTo;
  std::vector<FileBlock> expectFiles;
  std::vector<std::string> expectNoFiles;
  std::vector<std::string> expectDirs;
  std::set<std::string> keysSeen;  // for the keys that may appear once
};

enum class KeyKind {
  kBlock,      // content on the following lines, up to the next key line
  kFileBlock,  // a name on the key line, content up to a line "end-file"
  kValue,      // a value on the key line itself
  kFlag,       // the key alone
};

// What joins the lines of a block. The lines "10 CLS" and "20 END" under program: become "10
// CLS\r\n20 END\r\n", under program-raw: "10 CLS\n20 END\n".
enum class LineEnds { kLf, kCrLf };

// One row of the key table. The two line-end members matter for the block kinds alone; rows of
// kind kValue and kFlag carry them just to fill the row.
struct KeySpec {
  std::string_view name;
  KeyKind kind;
  LineEnds lineEnds;
  bool finalLineEnd;  // whether the block's last line keeps its line end
  bool repeatable;
};

// The order of the rows does not matter, although some names begin with others, because
// MatchKeyLine wants the colon right after the name. A new key also needs a branch in ApplyValue,
// which silently ignores a name it does not know, or in CloseBlock, where an unknown name ends up
// in one of the file lists.
constexpr std::array kKeys{
    KeySpec{"program", KeyKind::kBlock, LineEnds::kCrLf, true, false},
    KeySpec{"program-raw", KeyKind::kBlock, LineEnds::kLf, true, false},
    KeySpec{"program-noeol", KeyKind::kBlock, LineEnds::kCrLf, false, false},
    KeySpec{"input", KeyKind::kBlock, LineEnds::kLf, true, false},
    KeySpec{"output", KeyKind::kBlock, LineEnds::kLf, true, false},
    KeySpec{"stderr", KeyKind::kBlock, LineEnds::kLf, true, false},
    KeySpec{"file", KeyKind::kFileBlock, LineEnds::kCrLf, true, true},
    KeySpec{"file-raw", KeyKind::kFileBlock, LineEnds::kLf, true, true},
    KeySpec{"expect-file", KeyKind::kFileBlock, LineEnds::kCrLf, true, true},
    KeySpec{"expect-file-raw", KeyKind::kFileBlock, LineEnds::kLf, true, true},
    KeySpec{"expect-no-file", KeyKind::kValue, LineEnds::kLf, false, true},
    KeySpec{"expect-dir", KeyKind::kValue, LineEnds::kLf, false, true},
    KeySpec{"dir", KeyKind::kValue, LineEnds::kLf, false, true},
    KeySpec{"args", KeyKind::kValue, LineEnds::kLf, false, false},
    KeySpec{"host-args", KeyKind::kValue, LineEnds::kLf, false, false},
    KeySpec{"env", KeyKind::kValue, LineEnds::kLf, false, true},
    KeySpec{"status", KeyKind::kValue, LineEnds::kLf, false, false},
    KeySpec{"timeout", KeyKind::kValue, LineEnds::kLf, false, false},
    KeySpec{"banner", KeyKind::kValue, LineEnds::kLf, false, false},
    KeySpec{"tool", KeyKind::kValue, LineEnds::kLf, false, false},
    KeySpec{"compress", KeyKind::kValue, LineEnds::kLf, false, false},
    KeySpec{"run-name", KeyKind::kValue, LineEnds::kLf, false, false},
    KeySpec{"program-file", KeyKind::kValue, LineEnds::kLf, false, false},
    KeySpec{"no-program", KeyKind::kFlag, LineEnds::kLf, false, false},
};

constexpr std::string_view kCaseMark = "===";
// Compared with the whole line, so "end-file" followed by a blank is still content. A file that
// must hold this very line writes it as "\&end-file", since "\&" resolves to nothing.
constexpr std::string_view kEndFile = "end-file";

// Thrown by the parsing helpers, which do not know the file or line they work on; ParseCaseFile
// adds both when it catches one.
struct ParseError {
  std::string message;
  int line = 0;  // when not the line being read
};

// A key line is "key:" or "key: value" for a key of the table, or the flag
// alone on its line; the case line "=== name" is checked apart.
struct KeyLine {
  const KeySpec* keySpec = nullptr;
  std::string_view value;
};

// Returns the key and the rest of the line after the colon, leading blank included, or nothing.
// The value is a view into `line`, so it lives no longer than the table's text.
std::optional<KeyLine> MatchKeyLine(std::string_view line) {
  for (const KeySpec& keySpec : kKeys) {
    if (!line.starts_with(keySpec.name)) continue;
    std::string_view rest = line.substr(keySpec.name.size());
    // A flag must fill its line exactly: with anything after it, the line is not a key line.
    if (keySpec.kind == KeyKind::kFlag) {
      if (rest.empty()) return KeyLine{&keySpec, {}};
      continue;
    }
    if (rest.empty() || rest[0] != ':') continue;
    rest.remove_prefix(1);
    // The colon must be followed by a blank, a tab or the line's end. So "output:5" is not a key
    // line and may stand as content in a block, while "output: 5" would close the block; such
    // content is written "\&output: 5".
    if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t') continue;
    return KeyLine{&keySpec, rest};
  }
  return std::nullopt;
}

// The bare mark counts too, so a case without a name closes an open block and is reported instead
// of becoming content. "====" or "===x" is no case line.
bool IsCaseLine(std::string_view line) {
  return line == kCaseMark || line.starts_with("=== ");
}

// Strips blanks and tabs, not line ends, and returns a view into the same text. Callers trim
// before they resolve escapes, so a blank written as "\x20" at either end survives.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One line of case text with its escapes resolved. `dropLineEnd` reports a
// final "\c"; where that is not allowed (values) it is null.
std::string Unescape(std::string_view text, bool* dropLineEnd) {
  std::string out;
  // Cleared at the start, so the caller gets a definite answer even for a line without "\c".
  if (dropLineEnd) *dropLineEnd = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 1 >= text.size()) {
      throw ParseError{"a backslash at the end of a line (write a backslash as \\\\, "
                       "a missing line end as \\c)"};
    }
    char e = text[++i];
    switch (e) {
      case '\\': out += '\\'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '&': break;
      case 'x': {
        // A digit beyond the end of the text counts as -1, which turns a cut-off "\x4" into an
        // error instead of a read past the view. For "\x41" the digits 4 and 1 give 4 * 16 + 1 =
        // 65, the letter A; `i` is left on the second digit and the loop steps past it.
        int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) throw ParseError{"\\x needs two hexadecimal digits"};
        out += char(high * 16 + low);
        i += 2;
        break;
      }
      case 'c':
        if (!dropLineEnd) throw ParseError{"\\c (no line end) is only for block lines"};
        // Text after "\c" would contradict its meaning that the line stops here without a line
        // end, so it is an error rather than being dropped.
        if (i + 1 != text.size()) throw ParseError{"\\c must end its line"};
        *dropLineEnd = true;
        break;
      default:
        throw ParseError{std::string("unknown escape \\") + e +
                         " (escapes: \\\\ \\r \\n \\t \\xNN \\& \\c; write a backslash as \\\\)"};
    }
  }
  return out;
}

// A name relative to the case's folder: no absolute path, no "..", no
// empty component, so nothing a case names lies outside its folder.
std::string CheckRelativeName(std::string_view raw) {
  std::string name = Unescape(Trim(raw), nullptr);
  if (name.empty()) throw ParseError{"a file name is missing"};
  // "\x00" can produce a zero byte, and the system calls would end the name there, so the file
  // touched would not be the one checked here.
  if (name.find('\0') != std::string::npos) throw ParseError{"a file name holds a zero byte"};
  if (name.front() == '/') throw ParseError{"file names are relative to the case's folder"};
  size_t start = 0;
  // The comparison includes the size itself so that a trailing slash is caught. For "a/" the first
  // part is "a", then start is 2, equal to the size, and the part is empty: an error. After the
  // last part start is size + 1, which ends the loop.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string_view part(name.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") {
      throw ParseError{"file name '" + name + "' has an empty, '.' or '..' component"};
    }
    start = end + 1;
  }
  return name;
}

// Words separated by blanks, each with its escapes resolved: "\x20" puts a
// blank inside a word, a word "\&" is an empty argument.
std::vector<std::string> SplitWords(std::string_view value) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    if (i >= value.size()) break;
    size_t start = i;
    while (i < value.size() && value[i] != ' ' && value[i] != '\t') ++i;
    // The word is cut from the raw text before its escapes are resolved; the other way round,
    // "\x20" would split it.
    words.push_back(Unescape(value.substr(start, i - start), nullptr));
  }
  return words;
}

int ParseInteger(std::string_view value, int low, int high, const char* what) {
  std::string text(Trim(value));
  // At most nine digits, so std::stoi cannot overflow: 999999999 still fits a 32-bit int. Signs
  // fail the digit test, and leading zeros are accepted within the nine.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw ParseError{std::string(what) + " must be a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high)};
  }
  int number = std::stoi(text);
  if (number < low || number > high) {
    throw ParseError{std::string(what) + " must be from " + std::to_string(low) + " to " +
                     std::to_string(high)};
  }
  return number;
}

// Letters, digits and underscores, with no digit in first place. An empty name is refused, which
// also covers an env: value that begins with '='.
bool IsEnvName(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// The lines of an open block, to be joined when the block ends.
struct OpenBlock {
  // Null means that no block is open; ParseCaseFile tests this to decide how to read a line. It
  // points into kKeys, which lives as long as the program.
  const KeySpec* keySpec = nullptr;
  std::string fileName;
  int line = 0;
  std::string bytes;
  bool pendingLineEnd = false;  // the previous line's end, not yet written
  bool any = false;
};

// Writes the line end of the previous line, not of this one, because only the next line or
// CloseBlock can tell whether it is wanted. The lines "A\c" and "B" give "AB": the first leaves
// nothing pending, the second leaves its own end for CloseBlock.
void AppendBlockLine(OpenBlock& block, std::string_view line) {
  if (block.pendingLineEnd) block.bytes += block.keySpec->lineEnds == LineEnds::kCrLf ? "\r\n" : "\n";
  bool dropLineEnd = false;
  block.bytes += Unescape(line, &dropLineEnd);
  block.pendingLineEnd = !dropLineEnd;
  block.any = true;
}

// Finishes the content and moves it into the member its key stands for. The last line end is
// written just when the key keeps it, which is the one difference between program-noeol: and
// program:.
void CloseBlock(Case& c, OpenBlock& block) {
  if (block.pendingLineEnd && block.keySpec->finalLineEnd) {
    block.bytes += block.keySpec->lineEnds == LineEnds::kCrLf ? "\r\n" : "\n";
  }
  std::string_view key = block.keySpec->name;
  // Covers the three program blocks. program-file: begins the same way but is a value key and goes
  // to ApplyValue.
  if (key.starts_with("program")) {
    c.program = std::move(block.bytes);
  } else if (key == "input") {
    c.input = std::move(block.bytes);
  } else if (key == "output") {
    c.output = std::move(block.bytes);
    c.outputGiven = true;
  } else if (key == "stderr") {
    c.stderrText = std::move(block.bytes);
  } else {
    // Laid-out and expected files are separate lists, so the same name may stand once in each: a
    // file that the program is expected to change or leave alone.
    std::vector<FileBlock>& list = key.starts_with("expect-") ? c.expectFiles : c.files;
    for (const FileBlock& f : list) {
      if (f.name == block.fileName) throw ParseError{"'" + block.fileName + "' is given twice"};
    }
    list.push_back(FileBlock{block.fileName, std::move(block.bytes), block.line});
  }
  // Resetting clears keySpec, which tells ParseCaseFile that the block is closed.
  block = OpenBlock{};
}

// Stores the value of a key written on one line. Blanks around it are gone before any escape is
// resolved. Repeated keys append, the others overwrite; ParseCaseFile has already refused a second
// use of those.
void ApplyValue(Case& c, const KeySpec& keySpec, std::string_view rawValue) {
  std::string_view key = keySpec.name;
  std::string_view value = Trim(rawValue);
  if (key == "args") {
    c.args = SplitWords(value);
  } else if (key == "host-args") {
    c.hostArgs = SplitWords(value);
  } else if (key == "env") {
    std::string text = Unescape(value, nullptr);
    // Split at the first '=', so the value may hold more of them: "A=b=c" sets A to "b=c". "A=" is
    // accepted and sets an empty value.
    size_t equals = text.find('=');
    if (equals == std::string::npos || !IsEnvName(std::string_view(text).substr(0, equals))) {
      throw ParseError{"env: needs NAME=VALUE"};
    }
    c.env.emplace_back(text.substr(0, equals), text.substr(equals + 1));
  } else if (key == "status") {
    // 0 to 255 is the whole range WEXITSTATUS can report, so a larger number could not be met.
    c.status = ParseInteger(value, 0, 255, "status");
  } else if (key == "timeout") {
    c.timeoutSeconds = ParseInteger(value, 1, kMaxTimeoutSeconds, "timeout");
  } else if (key == "banner") {
    if (value != "yes" && value != "no") throw ParseError{"banner: is yes or no"};
    c.banner = value == "yes";
  } else if (key == "tool") {
    if (value == "zantic") {
      c.tool = Tool::kInterpreter;
    } else if (value == "ztcomp") {
      c.tool = Tool::kCompressor;
    } else if (value == "zantic-trace") {
      c.tool = Tool::kTrace;
    } else {
      throw ParseError{"tool: is zantic, zantic-trace or ztcomp"};
    }
  } else if (key == "compress") {
    c.compressTo = CheckRelativeName(value);
  } else if (key == "run-name") {
    // Not put through CheckRelativeName: this text is an argument for the program, not a place the
    // runner writes to, so it may be a name that does not exist or has another form.
    c.runName = Unescape(value, nullptr);
    if (c.runName->empty()) throw ParseError{"run-name: is empty (use no-program for none)"};
  } else if (key == "program-file") {
    c.programFile = CheckRelativeName(value);
  } else if (key == "dir") {
    c.dirs.push_back(CheckRelativeName(value));
  } else if (key == "expect-dir") {
    c.expectDirs.push_back(CheckRelativeName(value));
  } else if (key == "expect-no-file") {
    c.expectNoFiles.push_back(CheckRelativeName(value));
  } else if (key == "no-program") {
    c.noProgram = true;
  }
}

// What a whole case must hold, checked once its last line is read.
void CheckCase(const Case& c) {
  auto fail = [&](std::string message) {
    // Gives the line of the "===" mark, since the check runs when the next case or the end of the
    // text has been reached and the current line belongs to something else.
    throw ParseError{"case '" + c.name + "': " + message, c.line};
  };
  if (!c.status) fail("no status: line");
  if (c.noProgram && (c.runName || c.compressTo)) fail("no-program with run-name: or compress:");
  if (c.compressTo && !c.program) fail("compress: needs a program block");
  for (const FileBlock& f : c.files) {
    // RunCase writes the files first and the program after them, so a file of that name would be
    // overwritten without a word.
    if (c.program && f.name == c.programFile) fail("a file: block in the place of the program");
  }
  if (c.tool == Tool::kCompressor && (c.noProgram || c.runName || c.compressTo)) {
    fail("a ztcomp case takes its whole command line from args:");
  }
}

// Reads a table line by line with one piece of state, the open block. A file block takes
// everything up to its end line, another block everything up to the next key or case line, and
// outside blocks just keys, case lines, comments and blank lines are allowed. It does not return
// on an error but ends the runner.
std::vector<Case> ParseCaseFile(const std::string& path, const std::string& text) {
  std::vector<Case> cases;
  std::set<std::string> names;
  OpenBlock block;
  int lineNumber = 0;
  try {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      start = end + 1;
      ++lineNumber;
      // Refused everywhere, so a table saved with CR LF line ends fails at its first line instead
      // of slipping stray bytes into programs and expected output.
      if (line.find('\r') != std::string_view::npos) {
        throw ParseError{"a carriage return in the case file (write it as \\r)"};
      }
      // Comes before the key and case tests, so a file's content may hold lines such as "=== x" or
      // "input:" unescaped.
      if (block.keySpec && block.keySpec->kind == KeyKind::kFileBlock) {
        if (line == kEndFile) {
          CloseBlock(cases.back(), block);
        } else {
          AppendBlockLine(block, line);
        }
        continue;
      }
      if (block.keySpec) {
        // Blank lines and lines beginning with '#' are content while a block is open. An empty
        // line left between an output block and the next case therefore adds one line end to the
        // expected output.
        if (!IsCaseLine(line) && !MatchKeyLine(line)) {
          AppendBlockLine(block, line);
          continue;
        }
        // A block opens only after the check that a case exists, so cases.back() is valid here.
        // The line that closed the block has not been used yet and is handled below.
        CloseBlock(cases.back(), block);
      }
      if (IsCaseLine(line)) {
        if (!cases.empty()) CheckCase(cases.back());
        Case c;
        c.name = std::string(Trim(line.substr(kCaseMark.size())));
        if (c.name.empty()) throw ParseError{"a case without a name"};
        // Names must be unique within one table; the set starts empty for each file.
        if (!names.insert(c.name).second) throw ParseError{"case '" + c.name + "' twice"};
        c.source = path;
        c.line = lineNumber;
        cases.push_back(std::move(c));
        continue;
      }
      // Outside a block a comment must start in the first column; an indented '#' is reported as
      // an unknown line.
      if (Trim(line).empty() || line.starts_with('#')) continue;
      std::optional<KeyLine> key = MatchKeyLine(line);
      if (!key) throw ParseError{"not a key, a comment or a blank line: '" + std::string(line) + "'"};
      if (cases.empty()) throw ParseError{"a key before the first '=== name' line"};
      Case& c = cases.back();
      const KeySpec& keySpec = *key->keySpec;
      // The program variants are one key: a case has one program.
      std::string once = keySpec.name.starts_with("program") && keySpec.kind == KeyKind::kBlock
                             ? "program"
                             : std::string(keySpec.name);
      // A repeatable key skips the insertion altogether. For the others the set remembers the
      // name, so a second program-raw: after program: is refused because both are recorded as
      // "program".
      if (!keySpec.repeatable && !c.keysSeen.insert(once).second) {
        throw ParseError{once == "program" ? "a second program block in case '" + c.name + "'"
                                           : std::string(keySpec.name) + ": given twice in case '" +
                                                 c.name + "'"};
      }
      switch (keySpec.kind) {
        case KeyKind::kBlock:
          if (!Trim(key->value).empty()) {
            throw ParseError{std::string(keySpec.name) + ": takes its content on the lines below"};
          }
          block = OpenBlock{&keySpec, {}, lineNumber, {}, false, false};
          break;
        case KeyKind::kFileBlock:
          block = OpenBlock{&keySpec, CheckRelativeName(key->value), lineNumber, {}, false, false};
          break;
        case KeyKind::kValue:
        case KeyKind::kFlag:
          ApplyValue(c, keySpec, key->value);
          break;
      }
    }
    if (block.keySpec) {
      if (block.keySpec->kind == KeyKind::kFileBlock) {
        // At the end of the text the current line would be the last one, which says little; the
        // message points to the line that opened the file block.
        lineNumber = block.line;
        throw ParseError{"'" + std::string(block.keySpec->name) + ": " + block.fileName +
                         "' has no end-file line"};
      }
      CloseBlock(cases.back(), block);
    }
    if (!cases.empty()) CheckCase(cases.back());
  } catch (const ParseError& error) {
    std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), error.line ? error.line : lineNumber,
                 error.message.c_str());
    // In a test run Main has all tables parsed before it starts a case, so this ends the runner
    // with nothing half done.
    std::exit(2);
  }
  return cases;
}

// ---------------------------------------------------------------------------
// Running one process

enum class Ending { kExited, kSignaled, kTimedOut, kTooMuchOutput, kNotStarted };

struct RunResult {
  // The starting value serves the early returns of Run: they fill in the errno and leave this as
  // it is. For a timeout `code` holds the seconds that were allowed, which DescribeEnding prints.
  Ending ending = Ending::kNotStarted;
  int code = 0;  // the exit status, the signal, or the errno of a failed start
  std::string out;
  std::string err;
};

// RunCase fills one of these by position for the compression step, so a new or moved member must
// be matched there. argv includes the program's own name as its first entry.
struct RunRequest {
  std::string program;  // the executable
  std::vector<std::string> argv;
  std::vector<std::string> env;  // NAME=VALUE
  std::string directory;
  std::optional<std::string> inputPath;  // else /dev/null
  int timeoutSeconds = kDefaultTimeoutSeconds;
};

// Marks the descriptor as closed, so a second call does nothing. Run also uses the -1 to see that
// a pipe has ended, and poll skips entries with a negative descriptor.
void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads what is there on `fd` into `sink`; false at the end of the stream.
bool Drain(int fd, std::string& sink) {
  // One successful read per call, at most 65536 bytes, so Run gets back to its clock and size
  // checks while a program prints without pause.
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      sink.append(buffer, size_t(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    // EAGAIN means that nothing is there now but the pipe is still open. Other errors count as the
    // end of the stream, so the caller closes the descriptor and does not poll it forever.
    return errno == EAGAIN;
  }
}

// Starts the process in a group of its own with its input from a file and its outputs on two
// pipes, then loops over reading, looking for its end and watching the clock. The pipes must be
// read while it runs: a program that fills one would otherwise block and look like a hang.
RunResult Run(const RunRequest& request) {
  RunResult result;
  // All descriptors here are close-on-exec, so the new program gets just the three that dup2
  // copies to 0, 1 and 2, as the copies do not carry the flag.
  int input = open(request.inputPath ? request.inputPath->c_str() : "/dev/null",
                   O_RDONLY | O_CLOEXEC);
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  int startPipe[2] = {-1, -1};  // carries errno when exec fails
  if (input < 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 ||
      pipe2(startPipe, O_CLOEXEC) != 0) {
    // Saved before the closes below, which may change errno.
    result.code = errno;
    for (int* fd : {&input, &outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &startPipe[0],
                    &startPipe[1]}) {
      CloseIfOpen(*fd);
    }
    return result;
  }

  // Built before the fork because allocating memory in the child is not allowed there. The
  // pointers borrow the strings of `request`, which outlives them.
  std::vector<char*> argv;
  for (const std::string& a : request.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : request.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    setpgid(0, 0);
    int error = 0;
    if (chdir(request.directory.c_str()) != 0 || dup2(input, 0) < 0 || dup2(outPipe[1], 1) < 0 ||
        dup2(errPipe[1], 2) < 0) {
      error = errno;
    } else {
      execve(request.program.c_str(), argv.data(), envp.data());
      error = errno;
    }
    // Reached when a step before exec or exec itself failed. After a successful exec the pipe's
    // end is closed by its flag, and the parent reads an end of stream instead of a number.
    ssize_t ignored = write(startPipe[1], &error, sizeof error);
    (void)ignored;
    // _exit, not exit: the child holds a copy of the runner's unflushed standard output, and exit
    // would print it a second time.
    _exit(127);
  }
  int forkError = errno;
  CloseIfOpen(input);
  // The parent must give up its copies of the writing ends; while one is open, the reads below
  // would never see the end of the stream.
  CloseIfOpen(outPipe[1]);
  CloseIfOpen(errPipe[1]);
  CloseIfOpen(startPipe[1]);
  if (pid < 0) {
    result.code = forkError;
    CloseIfOpen(outPipe[0]);
    CloseIfOpen(errPipe[0]);
    CloseIfOpen(startPipe[0]);
    return result;
  }
  setpgid(pid, pid);  // also here, so the group exists whichever side runs first

  int startError = 0;
  ssize_t got;
  do {
    // Blocks until exec has happened or failed, so the time allowed for the case begins after the
    // start. Exactly one whole int means failure; an end of stream gives 0 and means that the
    // program runs.
    got = read(startPipe[0], &startError, sizeof startError);
  } while (got < 0 && errno == EINTR);
  CloseIfOpen(startPipe[0]);
  bool started = got != ssize_t(sizeof startError);

  // Non-blocking, so that Drain cannot stall the loop that watches the clock.
  fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
  fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::seconds(request.timeoutSeconds);
  constexpr Clock::time_point kNever = Clock::time_point::max();
  Clock::time_point killAt = kNever;    // a hung process had its SIGTERM
  Clock::time_point giveUpAt = kNever;  // the pipes are read no longer
  bool reaped = false;
  int waitStatus = 0;
  std::optional<Ending> stopped;  // set when the runner ended the process
  // Runs until both pipes have ended, not until the process has, because output may still wait in
  // a pipe after its writer is gone.
  while (outPipe[0] >= 0 || errPipe[0] >= 0) {
    auto now = Clock::now();
    if (!reaped && waitpid(pid, &waitStatus, WNOHANG) == pid) {
      reaped = true;
      // Whatever the program left behind in its group would hold the pipes
      // open: it ends with the program.
      kill(-pid, SIGKILL);
      // std::min keeps the earlier of the two limits, so a later event cannot prolong the reading.
      giveUpAt = std::min(giveUpAt, now + kDrainLimit);
    }
    if (now >= deadline && !stopped) {
      // A hang: first the polite signal, so the program can leave its output
      // and the terminal in order, then the one that cannot be caught.
      stopped = Ending::kTimedOut;
      kill(-pid, SIGTERM);
      killAt = now + kTermGrace;
    }
    if (now >= killAt) {
      kill(-pid, SIGKILL);
      killAt = kNever;
      giveUpAt = std::min(giveUpAt, now + kDrainLimit);
    }
    // Something that left the process group may still hold the pipes.
    if (now >= giveUpAt) break;
    // A closed pipe is entered as -1; poll ignores it and leaves its revents at 0, so the reads
    // below skip it.
    std::array<pollfd, 2> fds{pollfd{outPipe[0], POLLIN, 0}, pollfd{errPipe[0], POLLIN, 0}};
    int wait = kPollMilliseconds;
    // The wait is cut short so the deadline is not overslept: with 30 ms left poll waits 30 ms,
    // with 5000 ms left it waits 100 ms. After the process was stopped the plain interval is
    // enough.
    if (!stopped) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      wait = int(std::clamp<long long>(left, 0, kPollMilliseconds));
    }
    int ready = poll(fds.data(), fds.size(), wait);
    if (ready < 0 && errno != EINTR) break;
    // Any event leads to a read, a hang-up included, since data may remain after the writer has
    // closed. The pipe is closed once a read reports the end.
    if (fds[0].revents && !Drain(outPipe[0], result.out)) CloseIfOpen(outPipe[0]);
    if (fds[1].revents && !Drain(errPipe[0], result.err)) CloseIfOpen(errPipe[0]);
    // Both streams count together. The test follows the reads, so the text kept can exceed the
    // 16777216 bytes by at most two buffers, 131072 bytes.
    if (!stopped && result.out.size() + result.err.size() > kMaxCaptureBytes) {
      stopped = Ending::kTooMuchOutput;
      kill(-pid, SIGKILL);
      giveUpAt = std::min(giveUpAt, Clock::now() + kDrainLimit);
    }
  }
  CloseIfOpen(outPipe[0]);
  CloseIfOpen(errPipe[0]);
  if (!reaped) {
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
  }
  // The loop can end with both pipes closed before waitpid has seen the process end; members of
  // the group that are still alive then are ended here, so they cannot touch the folder while it
  // is checked.
  kill(-pid, SIGKILL);

  // The order of these tests matters. A failed start also exits, with 127, and a program that
  // handles SIGTERM may exit with 0 after a timeout; read from the wait status first, both would
  // pass for ordinary exits.
  if (!started) {
    result.ending = Ending::kNotStarted;
    result.code = startError;
  } else if (stopped) {
    result.ending = *stopped;
    result.code = request.timeoutSeconds;
  } else if (WIFEXITED(waitStatus)) {
    result.ending = Ending::kExited;
    result.code = WEXITSTATUS(waitStatus);
  } else {
    result.ending = Ending::kSignaled;
    result.code = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Reports

// Bytes as a case file would write them, on one line.
std::string Escape(std::string_view bytes) {
  std::string out;
  for (char byte : bytes) {
    // Through unsigned char, because a plain char may be signed: 0xFF would become -1 and print as
    // \xFFFFFFFF instead of \xFF.
    unsigned char c = static_cast<unsigned char>(byte);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out += char(c);
        } else {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        }
    }
  }
  return out;
}

// Bytes escaped, each line after `indent` and each line end kept as a real
// line break after its "\n", so the text reads as lines.
std::string Show(std::string_view bytes, std::string_view indent) {
  std::string out;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // The line end stays with its line and is shown as "\n", so a last line without one can be
    // told apart: "A\nB" is shown as "A\n" and, below it, "B".
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    out += std::string(indent) + Escape(bytes.substr(start, end - start)) + "\n";
    start = end;
  }
  return out;
}

std::string DescribeByte(std::string_view bytes, size_t offset) {
  // An offset at the size is a regular input: it arises when one text is the beginning of the
  // other. A carriage return is described as '\r' (0x0D).
  if (offset >= bytes.size()) return "the end";
  std::string shown = Escape(bytes.substr(offset, 1));
  char hex[16];
  std::snprintf(hex, sizeof hex, " (0x%02X)", static_cast<unsigned char>(bytes[offset]));
  return "'" + shown + "'" + hex;
}

// The part of `bytes` a report shows: all of it when short, else a few lines
// before the line that holds `offset` and some more after it.
std::string ShowAround(std::string_view bytes, size_t offset, std::string_view indent) {
  size_t lines = size_t(std::count(bytes.begin(), bytes.end(), '\n'));
  if (bytes.size() <= kShowWholeBytes && lines <= kShowWholeLines) return Show(bytes, indent);
  // The start of the line that holds position `at`. The zero test keeps at - 1 from wrapping
  // round. In "ab\ncd" position 4 finds the line end at 2 and gives 3.
  auto lineStart = [&](size_t at) {
    size_t lineEnd = at == 0 ? std::string_view::npos : bytes.rfind('\n', at - 1);
    return lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
  };
  size_t from = lineStart(std::min(offset, bytes.size()));
  // from - 1 is the line end of the line before, so each turn moves to the start of that line, up
  // to five times or until the text begins.
  for (size_t i = 0; i < kWindowLinesBefore && from > 0; ++i) from = lineStart(from - 1);
  size_t to = std::min(offset, bytes.size());
  // Counting starts at the offset, so the first of the 15 turns finishes the line that holds the
  // difference and the rest add 14 more.
  for (size_t i = 0; i < kWindowLinesAfter && to < bytes.size(); ++i) {
    size_t lineEnd = bytes.find('\n', to);
    to = lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1;
  }
  to = std::min(to, from + kWindowBytes);
  std::string out;
  if (from > 0) out += std::string(indent) + "[... " + std::to_string(from) + " bytes before]\n";
  out += Show(bytes.substr(from, to - from), indent);
  if (to < bytes.size()) {
    out += std::string(indent) + "[... " + std::to_string(bytes.size() - to) + " bytes after]\n";
  }
  return out;
}

// A comparison of expected and actual bytes; empty when they agree.
std::string Compare(std::string_view what, std::string_view expected, std::string_view actual) {
  if (expected == actual) return {};
  size_t offset = 0;
  while (offset < expected.size() && offset < actual.size() && expected[offset] == actual[offset]) {
    ++offset;
  }
  size_t line = 1 + size_t(std::count(expected.begin(), expected.begin() + offset, '\n'));
  size_t previousLineEnd = offset == 0 ? std::string_view::npos : expected.rfind('\n', offset - 1);
  size_t column = previousLineEnd == std::string_view::npos ? offset + 1 : offset - previousLineEnd;
  std::ostringstream report;
  report << "  " << what << " differs at byte " << offset << " (line " << line << ", column "
         << column << "): expected " << DescribeByte(expected, offset) << ", got "
         << DescribeByte(actual, offset) << "\n";
  report << "  --- expected (" << expected.size() << " bytes)\n"
         << ShowAround(expected, offset, "    ");
  report << "  --- actual (" << actual.size() << " bytes)\n" << ShowAround(actual, offset, "    ");
  return report.str();
}

std::string DescribeEnding(const RunResult& r) {
  switch (r.ending) {
    case Ending::kExited: return "exit status " + std::to_string(r.code);
    case Ending::kSignaled: return "killed by signal " + std::to_string(r.code) + " (" +
                                   strsignal(r.code) + ")";
    case Ending::kTimedOut: return "no end within " + std::to_string(r.code) +
                                   " s (a hang): the process group was killed";
    case Ending::kTooMuchOutput: return "more than " + std::to_string(kMaxCaptureBytes) +
                                        " bytes of output: the process group was killed";
    case Ending::kNotStarted: return std::string("could not be started: ") + std::strerror(r.code);
  }
  return {};
}

// ---------------------------------------------------------------------------
// One case

struct Options {
  std::string zantic;
  std::string ztcomp;  // empty: no compressor to hand
  std::string zanticTrace;  // empty: no trace build to hand
  std::string filter;
  bool verbose = false;
  bool keep = false;
  std::string seedFolder;  // --write-seeds
  bool setupSeeds = false;  // --write-setup-seeds
  std::vector<std::string> files;
};

bool WriteBytes(const fs::path& path, std::string_view bytes) {
  std::error_code ignored;
  // The error can be ignored: if the folder is not there, opening the file fails and the stream
  // reports it in the result.
  fs::create_directories(path.parent_path(), ignored);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(file);
}

// Nothing when the file cannot be opened; an empty file gives an empty string, which is a valid
// content to compare.
std::optional<std::string> ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The environment of every run: the runner's own less the host settings it
// may have been given, with a plain terminal type, then the case's settings.
std::vector<std::string> CaseEnvironment(const Case& c) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("ZANTIC_") || entry.starts_with("TERM=")) continue;
    env.emplace_back(entry);
  }
  env.emplace_back("TERM=dumb");
  for (const auto& setting : c.env) {
    const std::string& name = setting.first;
    // Removes an inherited or earlier entry of the same name, so each name stands once and the
    // last setting wins; TERM can be replaced this way too. The '=' test keeps a setting of PATH
    // from removing PATHEXT.
    std::erase_if(env, [&](const std::string& e) {
      return e.size() > name.size() && e.compare(0, name.size(), name) == 0 &&
             e[name.size()] == '=';
    });
    env.push_back(name + "=" + setting.second);
  }
  return env;
}

// Looks in the folder the name should be in for entries that differ in upper and lower case alone,
// such as "out.txt" for "OUT.TXT". If the folder cannot be read the loop has no turns and the hint
// is empty.
std::string NameHint(const fs::path& drive, const std::string& name) {
  fs::path wanted = drive / name;
  std::error_code error;
  std::string hint;
  for (const auto& entry : fs::directory_iterator(wanted.parent_path(), error)) {
    std::string found = entry.path().filename().string();
    std::string target = wanted.filename().string();
    if (found != target && found.size() == target.size() &&
        strcasecmp(found.c_str(), target.c_str()) == 0) {
      hint += " (there is '" + found + "')";
    }
  }
  return hint;
}

// Checks a run's ending, its banner and its output; adds to `problems`.
void CheckRun(const Case& c, const RunResult& r, std::string& problems) {
  if (r.ending == Ending::kNotStarted) {
    problems += "  the process " + DescribeEnding(r) + "\n";
    return;
  }
  // The output was cut off, so comparing it would report a difference that says nothing; the text
  // so far is shown instead.
  if (r.ending == Ending::kTimedOut || r.ending == Ending::kTooMuchOutput) {
    problems += "  the process: " + DescribeEnding(r) + "\n  its output so far (" +
                std::to_string(r.out.size()) + " bytes):\n" + ShowAround(r.out, 0, "    ");
    return;
  }
  // A process killed by a signal is still compared further, as its output shows how far it came.
  if (r.ending != Ending::kExited) {
    problems += "  the process: " + DescribeEnding(r) + "\n";
  } else if (r.code != *c.status) {
    problems += "  exit status " + std::to_string(r.code) + ", expected " +
                std::to_string(*c.status) + "\n";
  }
  std::string_view out = r.out;
  if (c.banner) {
    std::string_view banner = c.tool == Tool::kCompressor ? kCompressorBanner
                              : c.tool == Tool::kTrace    ? kTraceBanner
                                                          : kInterpreterBanner;
    size_t lineEnd = out.find('\n');
    // Without a line end this is the whole output, which the next test refuses even if it begins
    // with the banner.
    std::string_view first = out.substr(0, lineEnd);
    if (!first.starts_with(banner) || lineEnd == std::string_view::npos) {
      problems += "  the output does not begin with a banner line \"" + std::string(banner) +
                  "...\" and its line end; the whole output (" + std::to_string(out.size()) +
                  " bytes):\n" + ShowAround(out, 0, "    ");
      return;
    }
    // From here on the output starts after the banner line, so the byte and line numbers of a
    // report count from there, just as the table's output block does.
    out.remove_prefix(lineEnd + 1);
  }
  problems += Compare(c.banner ? "the output after the banner" : "the output", c.output, out);
  if (c.stderrText) problems += Compare("the standard error", *c.stderrText, r.err);
}

// Looks at the folder after the run. RunCase calls it whatever CheckRun found, so a case that
// failed on its output or timed out also reports its files.
void CheckFiles(const Case& c, const fs::path& drive, std::string& problems) {
  for (const FileBlock& f : c.expectFiles) {
    std::error_code error;
    if (!fs::is_regular_file(drive / f.name, error)) {
      problems += "  the file " + f.name +
                  (fs::exists(drive / f.name, error) ? " is not a regular file\n"
                                                     : " was not left behind" +
                                                           NameHint(drive, f.name) + "\n");
      continue;
    }
    std::optional<std::string> bytes = ReadBytes(drive / f.name);
    if (!bytes) {
      problems += "  the file " + f.name + " cannot be read\n";
      continue;
    }
    problems += Compare("the file " + f.name, f.bytes, *bytes);
  }
  for (const std::string& name : c.expectNoFiles) {
    struct stat info;
    // lstat does not follow links, so a link whose target is gone still counts as something left
    // behind. A directory of that name counts as well.
    if (lstat((drive / name).c_str(), &info) == 0) {
      problems += "  " + name + " exists, expected none\n";
    }
  }
  for (const std::string& name : c.expectDirs) {
    std::error_code error;
    if (!fs::is_directory(drive / name, error)) {
      problems += "  the directory " + name +
                  (fs::exists(drive / name, error) ? " is not a directory\n"
                                                   : " does not exist" + NameHint(drive, name) +
                                                         "\n");
    }
  }
}

// For people to read, not for a shell: words that are empty or hold a blank get quotes to make
// them visible, and bytes are shown escaped.
std::string ShowCommand(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& a : argv) {
    std::string shown = Escape(a);
    line += (line.empty() ? "" : " ") + (a.empty() || a.find(' ') != std::string::npos
                                             ? "'" + shown + "'"
                                             : shown);
  }
  return line;
}

void RemoveTree(const fs::path& root) {
  std::error_code error;
  // A program may leave a directory without write permission behind.
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // The permission is added while the iterator stands on the directory, before the next
    // increment opens it. Links are left out because changing permissions follows them and would
    // reach a directory outside the tree.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::remove_all(root, error);
}

// Runs one case; returns whether it passed.
bool RunCase(const Case& c, const Options& options) {
  std::string problems;
  bool needsCompressor = c.tool == Tool::kCompressor || c.compressTo;
  if (c.tool == Tool::kTrace && options.zanticTrace.empty()) {
    problems += "  this case needs zantic-trace, which the runner does not have (--zantic-trace missing, "
                "empty or not an executable)\n";
  }
  if (needsCompressor && options.ztcomp.empty()) {
    problems += "  this case needs ztcomp, which the runner does not have (--ztcomp missing, "
                "empty or not an executable)\n";
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zantic-case-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so it needs a writable copy that ends in a zero byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  bool haveFolder = false;
  // When a tool is missing no folder is made. `buffer` then still holds the pattern, and
  // haveFolder keeps RemoveTree away from that path.
  if (problems.empty()) {
    haveFolder = mkdtemp(buffer.data()) != nullptr;
    if (!haveFolder) {
      problems += std::string("  cannot make a temporary folder: ") + std::strerror(errno) + "\n";
    }
  }
  fs::path root = buffer.data();
  // The program's drive C: is a folder of its own, so the typed-keys file
  // beside it is never seen by the program's file searches.
  fs::path drive = root / "C";
  std::optional<std::string> inputPath;
  if (problems.empty()) {
    std::error_code error;
    bool written = fs::create_directory(drive, error);
    for (const std::string& d : c.dirs) {
      fs::create_directories(drive / d, error);
      written = written && !error;
    }
    // `written` stays false after the first failure, and the later writes are skipped.
    for (const FileBlock& f : c.files) written = written && WriteBytes(drive / f.name, f.bytes);
    if (c.program) written = written && WriteBytes(drive / c.programFile, *c.program);
    if (c.input) {
      inputPath = (root / "keys").string();
      written = written && WriteBytes(*inputPath, *c.input);
    }
    if (!written) problems += "  cannot lay out the case's folder " + root.string() + "\n";
  }

  std::vector<std::string> env = CaseEnvironment(c);
  if (problems.empty() && c.compressTo) {
    // Runs inside the drive folder, so both names are relative to it, without typed keys and with
    // the case's full timeout to itself. Its exit status and banner are both checked before the
    // result is used.
    RunRequest pack{options.ztcomp, {options.ztcomp, c.programFile, *c.compressTo}, env,
                    drive.string(), std::nullopt, c.timeoutSeconds};
    RunResult packed = Run(pack);
    if (packed.ending != Ending::kExited || packed.code != 0 ||
        !packed.out.starts_with(kCompressorBanner)) {
      problems += "  the compression step (" + ShowCommand(pack.argv) + ") failed: " +
                  DescribeEnding(packed) + "; its output:\n" + ShowAround(packed.out, 0, "    ");
    }
  }

  if (problems.empty()) {
    RunRequest request;
    request.program = c.tool == Tool::kCompressor ? options.ztcomp
                      : c.tool == Tool::kTrace    ? options.zanticTrace
                                                  : options.zantic;
    request.argv.push_back(request.program);
    // The order is the command line the program sees: host settings, then the program's name, then
    // its own arguments.
    request.argv.insert(request.argv.end(), c.hostArgs.begin(), c.hostArgs.end());
    if (c.tool != Tool::kCompressor && !c.noProgram) {
      // An explicit run-name: wins over the compressed file, and that over the program's file.
      // With compress: OUT.BAS and no run-name:, OUT.BAS runs. A name is passed even when the case
      // has no program block, so a case can ask for a file that does not exist.
      request.argv.push_back(c.runName ? *c.runName : c.compressTo ? *c.compressTo : c.programFile);
    }
    request.argv.insert(request.argv.end(), c.args.begin(), c.args.end());
    request.env = env;
    request.directory = drive.string();
    request.inputPath = inputPath;
    request.timeoutSeconds = c.timeoutSeconds;
    if (options.verbose) {
      std::printf("RUN  %s\n     in %s: %s\n", c.name.c_str(), drive.c_str(),
                  ShowCommand(request.argv).c_str());
    }
    RunResult r = Run(request);
    CheckRun(c, r, problems);
    CheckFiles(c, drive, problems);
    // The standard error is added just to a failure found otherwise; by itself it does not fail a
    // case that has no stderr block.
    if (!problems.empty() && !c.stderrText && !r.err.empty()) {
      problems += "  the standard error (not compared):\n" + ShowAround(r.err, 0, "    ");
    }
    if (options.verbose && problems.empty()) {
      std::printf("     %s, %zu bytes of output, %zu of standard error\n",
                  DescribeEnding(r).c_str(), r.out.size(), r.err.size());
    }
  }

  bool passed = problems.empty();
  if (haveFolder) {
    if (options.keep && !passed) {
      problems += "  the case's folder is kept: " + root.string() + "\n";
    } else {
      RemoveTree(root);
    }
  }
  if (passed) {
    if (options.verbose) std::printf("PASS %s\n", c.name.c_str());
  } else {
    std::printf("FAIL %s (%s:%d)\n%s", c.name.c_str(), c.source.c_str(), c.line,
                problems.c_str());
  }
  // Shows each verdict at once, even when the output goes to a pipe or a file and the next case
  // takes long.
  std::fflush(stdout);
  return passed;
}

// An executable's absolute path, since each run starts in its own folder;
// empty when there is no such executable.
std::string ResolveExecutable(const std::string& path) {
  if (path.empty()) return {};
  std::error_code error;
  // The path is taken from the runner's current folder; PATH is not searched.
  fs::path absolute = fs::absolute(path, error).lexically_normal();
  // The directory test is needed because access grants X_OK for directories that may be entered.
  if (error || access(absolute.c_str(), X_OK) != 0 || fs::is_directory(absolute, error)) return {};
  return absolute.string();
}

[[noreturn]] void Usage(int status) {
  std::fprintf(status ? stderr : stdout,
               "usage: case_runner --zantic PATH [--zantic-trace PATH] [--ztcomp PATH] [--filter TEXT]"
               " [--verbose] [--keep] FILE.cases...\n"
               "       case_runner --write-seeds DIR FILE.cases...\n"
               "       case_runner --write-setup-seeds DIR FILE.cases...\n"
               "  --zantic-trace and --ztcomp may be left out or empty: the cases that need\n"
               "  them then fail\n"
               "  --filter runs only the cases whose name holds TEXT\n"
               "  --keep keeps the folder of each failing case\n");
  std::exit(status);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool zanticGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Takes an option as "--name VALUE" or "--name=VALUE" and steps over a separate value by
    // advancing the loop's own `i`. The character after the name must be '=', so
    // "--zantic-trace=P" is not taken for --zantic. The branch for the plain text options is empty
    // because the call has already stored the value.
    auto value = [&](std::string_view name, std::string& target) {
      if (arg == name) {
        if (i + 1 >= argc) Usage(2);
        target = argv[++i];
        return true;
      }
      if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
        target = std::string(arg.substr(name.size() + 1));
        return true;
      }
      return false;
    };
    if (value("--zantic", options.zantic)) {
      zanticGiven = true;
    } else if (value("--ztcomp", options.ztcomp) || value("--zantic-trace", options.zanticTrace) ||
               value("--filter", options.filter) || value("--write-seeds", options.seedFolder)) {
    } else if (value("--write-setup-seeds", options.seedFolder)) {
      options.setupSeeds = true;
    } else if (arg == "--verbose" || arg == "-v") {
      options.verbose = true;
    } else if (arg == "--keep") {
      options.keep = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage(0);
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "case_runner: unknown option %s\n", argv[i]);
      Usage(2);
    } else {
      // Anything that does not begin with two dashes and is not -v or -h is taken as a table, a
      // mistyped "-x" included; reading it fails later.
      options.files.emplace_back(arg);
    }
  }
  // Seeds need no interpreter, so --zantic is required for a test run alone, while tables are
  // required in both modes.
  if ((!zanticGiven && options.seedFolder.empty()) || options.files.empty()) Usage(2);
  return options;
}

// The byte of a setup seed: the case's machine (from its host settings, on
// the command line or in the environment) and its switches.
uint8_t SetupByte(const Case& c) {
  using namespace fuzzing;
  // Starts as a PC without switches. A case with --machine=portfolio and the arguments -E and -T
  // gives 1 + 2 + 4 = 7. Nothing here sets kSetupTerminal.
  uint8_t bits = 0;
  auto setting = [&](std::string_view name, std::string_view value) {
    if (name == "machine" && strcasecmp(std::string(value).c_str(), "portfolio") == 0) bits |= kSetupPortfolio;
    if (name == "launcher" && (value == "1" || value == "yes" || value == "on")) bits |= kSetupLauncher;
  };
  for (const auto& [name, value] : c.env) {
    if (name.starts_with("ZANTIC_")) {
      // 7 is the length of "ZANTIC_". ZANTIC_MACHINE becomes "machine", the same name that
      // --machine= gives, so one helper serves both sources.
      std::string lower = name.substr(7);
      for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      setting(lower, value);
    }
  }
  for (std::string_view arg : c.hostArgs) {
    // For "--machine=portfolio" the '=' is at 9, and 9 - 2 = 7 characters from position 2 are
    // "machine". An option without '=' is passed over.
    size_t equals = arg.find('=');
    if (arg.starts_with("--") && equals != std::string_view::npos) {
      setting(arg.substr(2, equals - 2), arg.substr(equals + 1));
    }
  }
  for (const std::string& arg : c.args) {
    if (strcasecmp(arg.c_str(), "-E") == 0) bits |= kSetupE;
    if (strcasecmp(arg.c_str(), "-T") == 0) bits |= kSetupT;
    if (strcasecmp(arg.c_str(), "-P") == 0) bits |= kSetupP;
    if (strcasecmp(arg.c_str(), "-ZTE") == 0) bits |= kSetupZte;
  }
  if (c.noProgram) bits |= kSetupNoName;
  return bits;
}

// The fuzz seeds of every case that runs a program: program, zero, keys,
// after the setup byte when asked.
int WriteSeeds(const Options& options) {
  int written = 0;
  for (const std::string& path : options.files) {
    std::optional<std::string> text = ReadBytes(path);
    if (!text) {
      std::fprintf(stderr, "case_runner: cannot read %s\n", path.c_str());
      return 2;
    }
    const std::string stem = fs::path(path).stem().string();
    for (const Case& c : ParseCaseFile(path, *text)) {
      // A run of the remembered program (no name given) is a setup seed only.
      if (c.tool != Tool::kInterpreter || !(c.program || (options.setupSeeds && c.noProgram))) continue;
      std::string seed;
      if (options.setupSeeds) seed += char(SetupByte(c));
      // A case that has a program block but gives no name leaves this part empty; its program goes
      // in with the files below, as a file that merely lies in the folder.
      if (c.program && !c.noProgram) seed += *c.program;
      seed += '\0';
      if (c.input) seed += *c.input;
      std::vector<FileBlock> files = c.files;
      if (c.program && c.noProgram) files.push_back({c.programFile, *c.program});
      for (const FileBlock& f : files) {
        // The length is given because the marker begins with a zero byte, at which a plain literal
        // would end: 1 + 1 + 5 = 7. The literal is split since "\xFF" would otherwise take the F
        // of FILE as another hexadecimal digit.
        seed += std::string_view("\0\xFF" "FILE ", 7);  // kFileMarker of tests/fuzz/program_run.h
        seed += f.name + "\n" + f.bytes;
      }
      const fs::path name = fs::path(options.seedFolder) / (stem + "-" + std::to_string(c.line));
      if (!WriteBytes(name, seed)) {
        std::fprintf(stderr, "case_runner: cannot write %s\n", name.c_str());
        return 2;
      }
      ++written;
    }
  }
  std::printf("%d seeds written to %s\n", written, options.seedFolder.c_str());
  return 0;
}

// Ends with 2 when the run could not be set up, 1 when a case failed or none ran, and 0 otherwise.
int Main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  if (!options.seedFolder.empty()) return WriteSeeds(options);
  std::string zantic = ResolveExecutable(options.zantic);
  if (zantic.empty()) {
    std::fprintf(stderr, "case_runner: %s is not an executable\n", options.zantic.c_str());
    return 2;
  }
  options.zantic = zantic;
  // Kept for the note, as the next line replaces the option with an empty string when it does not
  // resolve. This is not fatal: RunCase then fails just the cases that need the tool.
  std::string givenCompressor = options.ztcomp;
  options.ztcomp = ResolveExecutable(options.ztcomp);
  if (!givenCompressor.empty() && options.ztcomp.empty()) {
    std::printf("note: %s is not an executable: the cases that need ztcomp fail\n",
                givenCompressor.c_str());
  }

  std::string givenTrace = options.zanticTrace;
  options.zanticTrace = ResolveExecutable(options.zanticTrace);
  if (!givenTrace.empty() && options.zanticTrace.empty()) {
    std::printf("note: %s is not an executable: the cases that need zantic-trace fail\n", givenTrace.c_str());
  }

  std::vector<Case> cases;
  for (const std::string& path : options.files) {
    std::optional<std::string> text = ReadBytes(path);
    if (!text) {
      std::fprintf(stderr, "case_runner: cannot read %s\n", path.c_str());
      return 2;
    }
    std::vector<Case> more = ParseCaseFile(path, *text);
    // A table that yields no case stops the runner; otherwise an empty or wrong file would go
    // unnoticed among others that pass.
    if (more.empty()) {
      std::fprintf(stderr, "%s: no cases\n", path.c_str());
      return 2;
    }
    for (Case& c : more) {
      // An empty filter is found at position 0 of every name, so without --filter all cases are
      // kept.
      if (c.name.find(options.filter) != std::string::npos) cases.push_back(std::move(c));
    }
  }

  int passed = 0;
  int failed = 0;
  // The conditional picks which counter to raise. Cases run one after another, in the order of the
  // tables on the command line.
  for (const Case& c : cases) (RunCase(c, options) ? passed : failed) += 1;
  if (cases.empty()) std::printf("no case name holds '%s'\n", options.filter.c_str());
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}

}  // namespace
}  // namespace zantic

int main(int argc, char** argv) { return zantic::Main(argc, argv); }

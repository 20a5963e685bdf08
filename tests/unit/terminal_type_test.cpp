// Which terminal types get the screen view: those whose terminfo entry can
// place the cursor. Entries are written here in the compiled terminfo form.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/terminal_presenter.h"

namespace zantic {
namespace {

// A compiled entry (the 16-bit form) with `strings` string capabilities, the
// cursor placement (the eleventh) present or absent.
std::string Entry(const std::string& names, bool cursorAddress, int strings = 20) {
  std::string bytes;
  auto u16 = [&](unsigned v) {
    bytes += char(v & 0xFF);
    bytes += char(v >> 8);
  };
  const std::string table = "\x1b[%i%p1%d;%p2%dH";
  u16(0432);
  u16(unsigned(names.size() + 1));
  u16(1);  // one boolean: names + 1 + 1 is odd or even, padded either way
  u16(1);
  u16(unsigned(strings));
  u16(unsigned(table.size() + 1));
  bytes += names;
  bytes += '\0';
  bytes += '\1';
  if (bytes.size() % 2) bytes += '\0';
  u16(80);
  for (int i = 0; i < strings; ++i) u16(i == 10 && cursorAddress ? 0 : 0xFFFF);
  bytes += table;
  bytes += '\0';
  return bytes;
}

TEST(TerminalType, TheScreenViewNeedsCursorPlacement) {
  char folder[] = "/tmp/zantic-terminfo-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  std::filesystem::create_directories(std::string(folder) + "/p");
  std::filesystem::create_directories(std::string(folder) + "/71");  // the hexadecimal folder form, 'q'
  std::ofstream(std::string(folder) + "/p/placer", std::ios::binary) << Entry("placer|can place", true);
  std::ofstream(std::string(folder) + "/p/printer", std::ios::binary) << Entry("printer|cannot", false);
  std::ofstream(std::string(folder) + "/p/plain", std::ios::binary) << Entry("plain|few strings", true, 5);
  std::ofstream(std::string(folder) + "/71/qplacer", std::ios::binary) << Entry("qplacer", true);
  ::setenv("TERMINFO", folder, 1);
  struct Case {
    const char* term;
    bool placed;
  };
  const Case kCases[] = {
      {"placer", true},   {"printer", false}, {"plain", false}, {"qplacer", true},
      {"dumb", false},    // whatever the entry says
      {nullptr, true},    {"", true},         // unknown: taken as ANSI
      {"no-such-type-here", true}, {"../p/printer", true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(TerminalCanPlaceCursor(c.term), c.placed) << (c.term ? c.term : "(unset)");
  }
  ::unsetenv("TERMINFO");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zantic

// The Portfolio services of interrupts 60h and 61h over a console made for
// the test: every cell written is logged in order, keys come from a list,
// sounds are noted instead of played, and the clock stands still.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "editor/emulation/machine_services.h"
#include "editor/emulation/screen_services.h"
#include "editor/emulation/service_console.h"
#include "platform/host_keyboard.h"

namespace zantic {
namespace {

struct Written {
  int row, column;
  uint8_t character;
  bool operator==(const Written&) const = default;
};

struct Tone {
  int hertz, ms;
  bool operator==(const Tone&) const = default;
};

class TestConsole final : public ServiceConsole {
 public:
  explicit TestConsole(int rows = 8, int columns = 40)
      : rows_(rows), columns_(columns), cells_(size_t(rows * columns)) {}

  int Rows() const override { return rows_; }
  int Columns() const override { return columns_; }
  void SetCursor(int row, int column) override {
    cursorRow = std::clamp(row, 0, rows_ - 1);
    cursorColumn = std::clamp(column, 0, columns_ - 1);
  }
  int CursorRow() const override { return cursorRow; }
  int CursorColumn() const override { return cursorColumn; }
  void SetCursorShape(uint16_t shape) override { shapes.push_back(shape); }
  void PutCell(int row, int column, uint8_t character, uint8_t attribute) override {
    log.push_back({row, column, character});
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
    cells_[size_t(row * columns_ + column)] = {character, attribute};
  }
  ServiceCell CellAt(int row, int column) const override {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return {};
    return cells_[size_t(row * columns_ + column)];
  }
  uint16_t ReadKey() override {
    if (keys.empty()) throw InputExhausted{};
    uint16_t key = keys.front();
    keys.pop_front();
    return key;
  }
  bool KeyWaiting() override { return !keys.empty(); }
  bool Sound(int hertz, int ms) override {
    tones.push_back({hertz, ms});
    return !breakPending;
  }
  bool TakeBreak() override { return std::exchange(breakPending, false); }
  ClockReading Now() const override { return clock; }
  void Announce(const uint8_t* text, size_t length) override {
    announced.emplace_back(reinterpret_cast<const char*>(text), length);
  }

  // The characters of a row from `column`, `count` of them.
  std::string Text(int row, int column, int count) const {
    std::string text;
    for (int i = 0; i < count; ++i) text += char(CellAt(row, column + i).character);
    return text;
  }
  void Type(const std::string& text) {
    for (char c : text) keys.push_back(KeyForByte(uint8_t(c == '\n' ? '\r' : c)));
  }

  int cursorRow = 0, cursorColumn = 0;
  std::vector<Written> log;
  std::vector<uint16_t> shapes;
  std::deque<uint16_t> keys;
  std::vector<Tone> tones;
  std::vector<std::string> announced;
  bool breakPending = false;
  ClockReading clock{1991, 12, 20, 5, 9, 5, 30, 0};

 private:
  int rows_, columns_;
  std::vector<ServiceCell> cells_;
};

constexpr uint16_t kUpKey = 0x4800, kDownKey = 0x5000, kLeftKey = 0x4B00, kRightKey = 0x4D00;
constexpr uint16_t kHomeKey = 0x4700, kEndKey = 0x4F00, kInsertKey = 0x5200, kDeleteKey = 0x5300;
constexpr uint16_t kEscKey = 0x011B, kEnterKey = 0x1C0D;
constexpr uint16_t kBlockSegment = 0x2000;

struct Services {
  Machine machine{MachineKind::kPortfolio};
  TestConsole console;
  ServiceSettings settings;
  ServiceContext context{machine, console, settings};

  Registers Screen(Registers r) {
    AnswerScreenService(context, r);
    return r;
  }
  Registers Machine61(Registers r) {
    AnswerMachineService(context, r);
    return r;
  }
  // Bytes put into the block segment at `offset`.
  void Poke(uint16_t offset, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) machine.Write8(kBlockSegment, uint16_t(offset + i), uint8_t(bytes[i]));
  }
  std::string Peek(uint16_t offset) const {
    std::string text;
    for (uint16_t i = offset; machine.Read8(kBlockSegment, i) != 0; ++i) text += char(machine.Read8(kBlockSegment, i));
    return text;
  }
};

Registers With(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t si = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.si = si;
  r.ds = kBlockSegment;
  return r;
}

bool SameRegisters(const Registers& a, const Registers& b) {
  return a.ax == b.ax && a.bx == b.bx && a.cx == b.cx && a.dx == b.dx && a.si == b.si && a.di == b.di &&
         a.bp == b.bp && a.ds == b.ds && a.es == b.es && a.flags == b.flags;
}

// --- 60h ------------------------------------------------------------------------

TEST(ScreenServices, VersionPointsAtTheVersionText) {
  Services s;
  PlaceVersionText(s.machine);
  Registers r = s.Screen(With(0x0000));
  std::string text;
  for (uint16_t i = r.dx; s.machine.Read8(r.ds, i) != 0; ++i) text += char(s.machine.Read8(r.ds, i));
  EXPECT_EQ(text, "1.056");
}

TEST(ScreenServices, FunctionsNotAnsweredLeaveEveryRegister) {
  Services s;
  for (uint16_t ax : {0x0200, 0x1500, 0xFF00}) {
    Registers before = With(ax, 0x1111, 0x2222, 0x3333, 0x4444);
    EXPECT_TRUE(SameRegisters(s.Screen(before), before)) << ax;
  }
  EXPECT_TRUE(s.console.log.empty());
}

TEST(BoxDrawTest, DrawsInItsFixedOrder) {
  Services s;
  s.Screen(With(0x0900, 0, 0x0305, 0x0102));  // rows 1..3, columns 2..5, single lines
  std::vector<Written> single = {
      {1, 3, 0xC4}, {1, 4, 0xC4}, {1, 5, 0xBF}, {2, 5, 0xB3}, {3, 5, 0xD9},
      {3, 4, 0xC4}, {3, 3, 0xC4}, {3, 2, 0xC0}, {2, 2, 0xB3}, {1, 2, 0xDA},
  };
  EXPECT_EQ(s.console.log, single);
  // Any other style is the double frame, in the same order; the inside stays.
  s.console.log.clear();
  s.console.PutCell(2, 3, 'x', 7);
  s.console.log.clear();
  s.Screen(With(0x0907, 0, 0x0305, 0x0102));
  std::vector<Written> doubled = {
      {1, 3, 0xCD}, {1, 4, 0xCD}, {1, 5, 0xBB}, {2, 5, 0xBA}, {3, 5, 0xBC},
      {3, 4, 0xCD}, {3, 3, 0xCD}, {3, 2, 0xC8}, {2, 2, 0xBA}, {1, 2, 0xC9},
  };
  EXPECT_EQ(s.console.log, doubled);
  EXPECT_EQ(s.console.CellAt(2, 3).character, 'x');
}

TEST(BoxDrawTest, ReachesTheLastCellAndClipsWhatLiesOutside) {
  Services s;
  s.Screen(With(0x0900, 0, 0x0727, 0x0520));  // rows 5..7, columns 32..39
  EXPECT_EQ(s.console.CellAt(7, 39).character, 0xD9);
  EXPECT_EQ(s.console.CellAt(5, 32).character, 0xDA);
  s.Screen(With(0x0900, 0, 0xFFFF, 0x0620));  // to row and column 255: nothing beyond the screen
  EXPECT_EQ(s.console.CellAt(6, 32).character, 0xDA);
  EXPECT_EQ(s.console.CellAt(6, 39).character, 0xC4);
  EXPECT_EQ(s.console.CellAt(7, 32).character, 0xB3);
  EXPECT_EQ(s.console.CellAt(7, 39).character, 0xD9);
}

TEST(ScreenCopyTest, SavesColumnByColumnAndRestoresCharacters) {
  Services s;
  s.console.PutCell(0, 0, 'A', 0x70);
  s.console.PutCell(1, 0, 'B', 7);
  s.console.PutCell(0, 1, 'C', 7);
  s.console.PutCell(7, 39, 'Z', 7);
  s.Screen(With(0x0800, 0, 0x0727, 0, 0x100));
  EXPECT_EQ(s.machine.Read8(kBlockSegment, 0x100), 'A');
  EXPECT_EQ(s.machine.Read8(kBlockSegment, 0x101), 'B');
  EXPECT_EQ(s.machine.Read8(kBlockSegment, 0x108), 'C');
  EXPECT_EQ(s.machine.Read8(kBlockSegment, 0x100 + 319), 'Z');
  EXPECT_EQ(s.machine.Read8(kBlockSegment, 0x100 + 320), 0);
  s.Poke(0x100, "xy");
  s.Screen(With(0x0802, 0, 0x0727, 0, 0x100));
  EXPECT_EQ(s.console.Text(0, 0, 1) + s.console.Text(1, 0, 1), "xy");
  EXPECT_EQ(s.console.CellAt(0, 0).attribute, kServiceAttribute);
  EXPECT_EQ(s.console.CellAt(7, 39).character, 'Z');
  // Other values of AL do nothing.
  s.console.log.clear();
  s.Screen(With(0x0801, 0, 0, 0, 0x100));
  EXPECT_TRUE(s.console.log.empty());
}

// The menu list "Fruit", then the items, then an empty text, at 0x200.
void PokeMenu(Services& s, const std::vector<std::string>& items) {
  std::string list = std::string("Fruit") + '\0';
  for (const std::string& item : items) list += item + '\0';
  list += '\0';
  s.Poke(0x200, list);
}

// 60h/0Fh at row 1, column 2 with `rows` rows (AL = (rows + 2) * 8 + 1, the
// double frame), first item CH and selection CL.
uint16_t Menu(Services& s, int rows, int first, int selected) {
  uint16_t al = uint16_t(((rows + 2) * 8 + 1) & 0xFF);
  return s.Screen(With(uint16_t(0x0F00 | al), 0, uint16_t(first << 8 | selected), 0x0102, 0x200)).ax;
}

TEST(MenuDialogTest, LettersPickStepOrDoNothing) {
  const std::vector<std::string> fruit = {"Apple", "Avocado", "Banana"};
  struct Case {
    const char* keys;
    uint16_t ax;
  } cases[] = {
      {"b", 0x0002},      // one match: chosen, the menu ends
      {"B", 0x0002},      // the key in upper case, the items as written
      {"a\n", 0x0001},    // two matches: the next one after the selection
      {"aa\n", 0x0000},   // none after it: the first from the top
      {"xq\n", 0x0000},   // no match: nothing
      {"\x1b", 0xFFFF},   // Esc
  };
  for (const Case& c : cases) {
    Services s;
    PokeMenu(s, fruit);
    s.console.Type(c.keys);
    EXPECT_EQ(Menu(s, 3, 0, 0), c.ax) << c.keys;
  }
}

TEST(MenuDialogTest, FrameTitleAndItemsStandWhereTheyShould) {
  Services s;
  PokeMenu(s, {"Apple", "Avocado", "Banana"});
  s.console.keys = {kDownKey, kEnterKey};
  EXPECT_EQ(Menu(s, 3, 0, 0), 0x0001);
  // w = 9 (Avocado and two), the frame from column 2 to 12, rows 1 to 5; the
  // title " Fruit " at column 2 + (9 + 2 - 7) div 2.
  EXPECT_EQ(s.console.Text(1, 2, 11), "\xDA\xC4 Fruit \xC4\xBF");
  EXPECT_EQ(s.console.Text(2, 2, 11), "\xB3 Apple   \xB3");
  EXPECT_EQ(s.console.Text(3, 2, 11), "\xB3 Avocado \xB3");
  EXPECT_EQ(s.console.Text(4, 2, 11), "\xB3 Banana  \xB3");
  EXPECT_EQ(s.console.Text(5, 2, 11), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  // Enter with the second item selected while the list starts at the first.
  Services t;
  PokeMenu(t, {"Apple", "Avocado", "Banana"});
  t.console.keys = {kEnterKey};
  EXPECT_EQ(Menu(t, 3, 0, 1), 0x0001);
}

TEST(MenuDialogTest, ScrollsThroughTenItemsThreeAtATime) {
  std::vector<std::string> items;
  for (int i = 0; i < 10; ++i) items.push_back("Item" + std::to_string(i));
  Services s;
  PokeMenu(s, items);
  s.console.keys = {kDownKey, kDownKey, kDownKey, kEnterKey};
  EXPECT_EQ(Menu(s, 3, 0, 0), 0x0103);  // the third Down scrolls by one
  EXPECT_EQ(s.console.Text(2, 4, 5), "Item1");
  EXPECT_EQ(s.console.Text(4, 4, 5), "Item3");
  EXPECT_EQ(s.console.CellAt(5, 2).character, 0xC0);  // three rows: the bottom edge after them

  Services last;
  PokeMenu(last, items);
  last.console.keys = {kDownKey, kDownKey, kUpKey, kEnterKey};
  EXPECT_EQ(Menu(last, 3, 7, 9), 0x0708);  // Down on the last item stays there

  Services top;
  PokeMenu(top, items);
  top.console.keys = {kUpKey, kEnterKey};
  EXPECT_EQ(Menu(top, 3, 0, 0), 0x0000);
  // At most six rows, however many are asked for.
  Services tall;
  PokeMenu(tall, items);
  tall.console.keys = {kEnterKey};
  Menu(tall, 9, 0, 0);
  EXPECT_EQ(tall.console.Text(7, 4, 5), "Item5");
}

TEST(MenuDialogTest, DrawsOnlyItemsThatExistAndNeverHangs) {
  // The first item shown lies past the list's end: blank rows, no item text.
  Services s;
  PokeMenu(s, {"Apple", "Avocado"});
  s.console.keys = {kEnterKey};
  EXPECT_EQ(Menu(s, 2, 200, 0), 0x0000);
  // A list with no end in the whole segment, and one with no items.
  Services endless;
  for (uint32_t i = 0; i < 0x10000; ++i) endless.machine.Write8(kBlockSegment, uint16_t(i), 'A');
  endless.console.keys = {kEscKey};
  EXPECT_EQ(endless.Screen(With(0x0F29, 0, 0, 0, 0)).ax, 0xFFFF);
  Services none;
  PokeMenu(none, {});
  none.console.keys = {kDownKey, kEnterKey};
  EXPECT_EQ(Menu(none, 3, 0, 0), 0x0100);  // no rows: the scroll puts the first item after the selection
  // No key can come: the host's exception passes through.
  Services dry;
  PokeMenu(dry, {"Apple"});
  EXPECT_THROW(Menu(dry, 3, 0, 0), InputExhausted);
}

// An EditBlock at 0x300: the text at 0x400, the title and prompt at 0x500.
void PokeEditBlock(Services& s, const std::string& text, int column, int row, int width, int style,
                   int maxLength = 256, const std::string& title = "Name") {
  std::string block(35, '\0');
  auto word = [&](int at, int value) {
    block[size_t(at)] = char(value & 0xFF);
    block[size_t(at + 1)] = char(value >> 8);
  };
  word(0, 0x400);
  word(2, kBlockSegment);
  word(6, maxLength);
  block[8] = char(column);
  block[9] = char(row);
  word(13, 0x500);
  word(15, kBlockSegment);
  block[25] = char(width);
  block[26] = char(style);
  s.Poke(0x300, block);
  s.Poke(0x400, text + '\0');
  s.Poke(0x500, title + '\0' + " " + '\0');
}

void LineEdit(Services& s) { s.Screen(With(0x0100, 0, 0, 0, 0x300)); }

TEST(LineEditTest, FrameTitleAndFieldStandWhereTheyShould) {
  Services s;
  PokeEditBlock(s, "abc", 2, 1, 20, 1);
  s.console.Type("d\n");
  LineEdit(s);
  EXPECT_EQ(s.Peek(0x400), "abcd");
  // The frame from column 2 to 21, rows 1 to 3, drawn again single; the title
  // " Name " at column 2 + 19 div 2 - 3 = 8; the prompt at row 2, column 3.
  const std::string line = "\xC4";
  EXPECT_EQ(s.console.Text(1, 2, 20), "\xDA" + std::string(5, line[0]) + " Name " + std::string(7, line[0]) + "\xBF");
  EXPECT_EQ(s.console.Text(2, 2, 20), "\xB3 abcd" + std::string(13, ' ') + "\xB3");
  EXPECT_EQ(s.console.Text(3, 2, 20), "\xC0" + std::string(18, line[0]) + "\xD9");
}

TEST(LineEditTest, EditingKeys) {
  struct Case {
    std::vector<uint16_t> keys;
    const char* result;
  } cases[] = {
      {{kHomeKey, kDeleteKey, kRightKey, kInsertKey, 'X', kEndKey, 'Y', kEnterKey}, "bXY"},
      {{kLeftKey, kLeftKey, 0x0E08, kEnterKey}, "bc"},
      {{kHomeKey, 0x0E08, kLeftKey, 'Q', kEnterKey}, "Qabc"},
      {{'Z', kEscKey}, "abc"},
      {{0x0001, 0x2E03, kEnterKey}, "abc"},  // control characters are not typed
  };
  for (const Case& c : cases) {
    Services s;
    PokeEditBlock(s, "abc", 2, 1, 20, 1);
    s.console.keys.assign(c.keys.begin(), c.keys.end());
    LineEdit(s);
    EXPECT_EQ(s.Peek(0x400), c.result);
  }
}

TEST(LineEditTest, TheTextNeverOutgrowsItsBlock) {
  Services s;
  PokeEditBlock(s, "abc", 2, 1, 20, 1, 5);
  s.Poke(0x406, "!");  // the byte after the caller's buffer of 5 and its zero
  s.console.Type("defgh\n");
  LineEdit(s);
  EXPECT_EQ(s.Peek(0x400), "abcde");
  EXPECT_EQ(s.machine.Read8(kBlockSegment, 0x406), '!');
  // At most 128 characters whatever the block says; a field scrolls with them.
  Services wide;
  PokeEditBlock(wide, "", 2, 1, 20, 1, 1000);
  wide.console.Type(std::string(200, 'k') + "\n");
  LineEdit(wide);
  EXPECT_EQ(wide.Peek(0x400), std::string(128, 'k'));
}

TEST(LineEditTest, AnotherStyleDrawsNoFrameAndStartsOneColumnLeft) {
  Services s;
  PokeEditBlock(s, "hi", 5, 4, 10, 2);
  s.console.Type("\n");
  LineEdit(s);
  EXPECT_EQ(s.console.Text(4, 4, 4), " hi ");
  EXPECT_EQ(s.console.CellAt(3, 5).character, ' ');
  EXPECT_EQ(s.console.CellAt(4, 14).character, ' ');
}

TEST(LineEditTest, BlocksPointingAnywhereStayInside) {
  // Every pointer at the end of a segment, texts without an end: nothing
  // breaks, and the edited text wraps within its segment.
  Services s;
  for (uint32_t i = 0; i < 0x10000; ++i) s.machine.Write8(kBlockSegment, uint16_t(i), 0xFF);
  s.console.Type("\n");
  s.Screen(With(0x0100, 0, 0, 0, 0xFFF0));
  Services dry;
  PokeEditBlock(dry, "abc", 2, 1, 20, 1);
  EXPECT_THROW(LineEdit(dry), InputExhausted);
}

TEST(MessageWindowTest, FramesBeepsWaitsAndPutsTheScreenBack) {
  Services s;
  s.console.PutCell(4, 5, 'q', 7);
  s.console.SetCursor(6, 6);
  s.Poke(0x600, std::string("Syntax Error in 2") + '\0');
  // The key that ends the window: the screen shows the window until then.
  s.console.keys = {0x1E61, 0x3062};
  s.console.log.clear();
  s.Screen(With(0x1400, 0, 3, 0x0303, 0x600));
  EXPECT_EQ(s.console.tones, (std::vector<Tone>{{220, 50}}));
  EXPECT_EQ(s.console.keys.size(), 1u);  // one key consumed
  EXPECT_EQ(s.console.announced, (std::vector<std::string>{"Syntax Error in 2"}));
  EXPECT_EQ(s.console.CellAt(4, 5).character, 'q');
  EXPECT_EQ(s.console.CellAt(3, 3).character, ' ');
  EXPECT_EQ(s.console.CursorRow(), 6);
  // What it drew before the key: BoxDraw(3, 3, 5, 3 + 17 + 3, 1) and the text
  // at row 4, column 5, the whole length of the text (CX is not used).
  bool sawText = false;
  for (const Written& w : s.console.log) sawText |= w.row == 4 && w.column == 5 + 16 && w.character == '2';
  EXPECT_TRUE(sawText);
  EXPECT_EQ(s.console.log.front(), (Written{3, 4, 0xCD}));
}

TEST(MessageWindowTest, PutsTheScreenBackWhenNoKeyCanCome) {
  Services s;
  s.console.PutCell(4, 5, 'q', 7);
  s.Poke(0x600, std::string("Out of DATA in 9") + '\0');
  EXPECT_THROW(s.Screen(With(0x1400, 0, 0, 0x0303, 0x600)), InputExhausted);
  EXPECT_EQ(s.console.CellAt(4, 5).character, 'q');
  EXPECT_EQ(s.console.CellAt(3, 3).character, ' ');
  // Ctrl-C during the beep ends the window without waiting for a key.
  Services b;
  b.console.breakPending = true;
  b.Poke(0x600, std::string("x") + '\0');
  b.Screen(With(0x1400, 0, 0, 0x0303, 0x600));
  EXPECT_EQ(b.console.CellAt(3, 3).character, ' ');
}

// --- 61h ------------------------------------------------------------------------

TEST(MachineServices, SettingsCursorAndBreak) {
  Services s;
  EXPECT_EQ(s.Machine61(With(0x0E00, 0, 0, 0xFFFF)).dx, 0);
  s.Machine61(With(0x0E01, 0, 0, 0x0005));
  EXPECT_EQ(s.Machine61(With(0x0E00, 0, 0, 0xFFFF)).dx, 5);

  s.Machine61(With(0x1E01, 0x0003));
  EXPECT_EQ(s.Machine61(With(0x1E00, 0xFFFF)).bx, 1);

  s.Machine61(With(0x1001, 0, 0, 0x0304));
  Registers at = s.Machine61(With(0x1000));
  EXPECT_EQ(at.dh(), 3);
  EXPECT_EQ(at.dl(), 4);

  for (int mode : {0, 1, 2, 3}) s.Machine61(With(0x0F01, uint16_t(mode)));
  s.Machine61(With(0x0F02));
  s.Machine61(With(0x0F00));
  EXPECT_EQ(s.console.shapes, (std::vector<uint16_t>{0x0807, 0x0607, 0x0007, 0x0007}));

  EXPECT_EQ(s.Machine61(With(0x2F00)).al(), 0);
  s.console.breakPending = true;
  EXPECT_EQ(s.Machine61(With(0x2F00)).al(), 32);
  EXPECT_EQ(s.Machine61(With(0x2F00)).al(), 0);

  for (uint16_t ax : {0x1100, 0x1200, 0x2D00, 0x0000, 0x1800, 0xFF00}) {
    Registers before = With(ax, 1, 2, 3, 4);
    EXPECT_TRUE(SameRegisters(s.Machine61(before), before)) << ax;
  }
}

TEST(MachineServices, TheNoteTableAndTheDialTones) {
  EXPECT_EQ(NoteFrequency(0x30), 622);
  EXPECT_EQ(NoteFrequency(0x39), 1046);
  EXPECT_EQ(NoteFrequency(0x29), 1174);
  EXPECT_EQ(NoteFrequency(0x0E), 1480);
  EXPECT_EQ(NoteFrequency(0x07), 2489);
  EXPECT_EQ(NoteFrequency(0x01), 0);
  // Half the row tone plus half the column tone, each rounded down.
  struct Pair {
    char key;
    int hertz;
  } pairs[] = {
      {'1', 348 + 604}, {'2', 348 + 668}, {'3', 348 + 738}, {'A', 348 + 816},
      {'4', 385 + 604}, {'5', 385 + 668}, {'6', 385 + 738}, {'B', 385 + 816},
      {'7', 426 + 604}, {'8', 426 + 668}, {'9', 426 + 738}, {'C', 426 + 816},
      {'*', 470 + 604}, {'0', 470 + 668}, {'#', 470 + 738}, {'D', 470 + 816},
      {'a', 0}, {'-', 0}, {' ', 0}, {'E', 0},
  };
  for (const Pair& p : pairs) EXPECT_EQ(DialFrequency(uint8_t(p.key)), p.hertz) << p.key;
}

TEST(MachineServices, NotesDialsAndSignalsSoundTheirTones) {
  Services s;
  s.Machine61(With(0x1600, 0, 100, 0x0139));  // DL 39h: 1046 Hz for 100 x 10 ms
  s.Machine61(With(0x1600, 0, 100, 0x0001));  // not in the table: a silence
  s.Machine61(With(0x1600, 0, 7000, 0x0030)); // 70000 ms taken to 16 bits
  EXPECT_EQ(s.console.tones, (std::vector<Tone>{{1046, 1000}, {0, 1000}, {622, 4464}}));

  s.console.tones.clear();
  s.Poke(0x700, "1#-");
  Registers r = s.Machine61(With(0x1700, 0, 3, 0, 0x700));
  EXPECT_EQ(s.console.tones, (std::vector<Tone>{{952, 150}, {0, 100}, {1208, 150}, {0, 100}}));
  EXPECT_EQ(r.si, 0x703);
  s.console.tones.clear();
  EXPECT_EQ(s.Machine61(With(0x1700, 0, 0, 0, 0x700)).si, 0x700);
  EXPECT_TRUE(s.console.tones.empty());

  s.Machine61(With(0x1500));
  s.Machine61(With(0x1501));
  s.Machine61(With(0x1503));
  EXPECT_EQ(s.console.tones, (std::vector<Tone>{{220, 50}, {220, 500}}));
}

TEST(MachineServices, TheAlarmRunsTwentyCyclesOrUntilAKeyWaits) {
  Services s;
  s.Machine61(With(0x1502));
  ASSERT_EQ(s.console.tones.size(), 40u);
  EXPECT_EQ(s.console.tones[0], (Tone{220, 500}));
  EXPECT_EQ(s.console.tones[1], (Tone{0, 500}));
  Services keyed;
  keyed.console.Type("x");
  keyed.Machine61(With(0x1502));
  EXPECT_EQ(keyed.console.tones.size(), 2u);
  EXPECT_EQ(keyed.console.keys.size(), 1u);  // the key stays for the caller
  // Ctrl-C stops the alarm and the dialling at once.
  Services broken;
  broken.console.breakPending = true;
  broken.Machine61(With(0x1502));
  EXPECT_EQ(broken.console.tones.size(), 1u);
  broken.Poke(0x700, "123");
  broken.console.tones.clear();
  EXPECT_EQ(broken.Machine61(With(0x1700, 0, 3, 0, 0x700)).si, 0x701);
  EXPECT_EQ(broken.console.tones.size(), 1u);
}

TEST(StatusLineTest, TheLineForAFixedClock) {
  // Friday 20 December 1991, 09:05, Num Lock on.
  EXPECT_EQ(StatusLineText({1991, 12, 20, 5, 9, 5, 0, 0}, 0x20), "Fri 20 Dec 91 09:05  NUM " + std::string(12, ' '));
  EXPECT_EQ(StatusLineText({2000, 1, 2, 0, 23, 59, 0, 0}, 0xF0), "Sun 02 Jan 100 23:59  NUM CAP SCR INS ");
  EXPECT_EQ(StatusLineText({1995, 7, 4, 2, 12, 0, 0, 0}, 0x50), "Tue 04 Jul 95 12:00      CAP SCR     ");

  Services s;
  s.machine.Write8(kBiosDataSegment, bda::kShiftFlags, 0x20);
  s.Machine61(With(0x2E01, 0, 0, 0x0700));
  EXPECT_EQ(s.console.Text(7, 0, 40), " Fri 20 Dec 91 09:05  NUM " + std::string(14, ' '));
  s.console.PutCell(7, 39, 'x', 7);
  s.Machine61(With(0x2E00, 0, 0, 0x0700));
  EXPECT_EQ(s.console.Text(7, 0, 40), std::string(39, ' ') + ' ');
}

}  // namespace
}  // namespace zantic

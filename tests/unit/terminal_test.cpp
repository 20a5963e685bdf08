// The terminal presenter and the terminal keyboard, over pseudo-terminals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/host_keyboard.h"
#include "platform/host_signals.h"
#include "platform/machine.h"
#include "platform/terminal_presenter.h"
#include "platform/video_modes.h"
#include "tests/unit/pty_terminal.h"

namespace zantic {
namespace {

using ptytest::PtyPair;
using ptytest::SameSettings;
using ptytest::TerminalModel;

// The struct starts zeroed, so a failing tcgetattr leaves defined contents as well as a test
// failure. The check is an EXPECT because gtest's ASSERT macros return without a value and cannot
// be used in a function that returns one.
struct termios SettingsOf(int fd) {
  struct termios settings {};
  EXPECT_EQ(::tcgetattr(fd, &settings), 0);
  return settings;
}

// Runs `body` in a child process; returns its wait status.
template <typename Body>
int RunInChild(Body body) {
  // fork copies unwritten stdio buffers into the child. Without this flush, a body that leaves
  // through std::exit would write the parent's pending output a second time.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    // A body that returns is followed by _exit(0), which skips the exit handlers and static
    // destructors inherited from the test process. A body may also end the child itself with its
    // own exit code.
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // This is the raw status of waitpid, so callers check WIFEXITED before they trust WEXITSTATUS: a
  // child killed by a signal has no exit code.
  return status;
}

// ---------------------------------------------------------------------------
// Code page 437.

TEST(TerminalCodePage, KnownGlyphs) {
  struct Case {
    uint8_t byte;
    const char* glyph;
  };
  // Two entries look blank but differ: 00h is an ordinary space, while FFh is the no-break space
  // U+00A0, spelled as its bytes C2 A0 because it could not be told from a space in the source.
  const Case kCases[] = {
      {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x0B, "♂"}, {0x1A, "→"}, {0x1B, "←"},
      {0x7F, "⌂"}, {0xB3, "│"}, {0xC4, "─"}, {0xC9, "╔"}, {0xDB, "█"}, {0xE1, "ß"},
      {0x9C, "£"}, {0xFE, "■"}, {0x00, " "}, {'A', "A"},  {'~', "~"},  {0xFF, "\xC2\xA0"},
  };
  for (const Case& c : kCases) {
    const Utf8Glyph& glyph = Cp437Glyph(c.byte);
    // The glyph is compared by its stored length, so a wrong length fails even when the bytes are
    // right. The cast to int makes a failure print a number instead of a raw character.
    EXPECT_EQ(std::string(glyph.bytes, glyph.length), c.glyph) << int(c.byte);
  }
}

TEST(TerminalCodePage, ControlPositionsAndUpperHalfAsThePcShowsThem) {
  // The glyphs of the PC's character generator for 01h-1Fh, and the upper
  // half as code page 437 defines it.
  const std::string kLow = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  const std::string kHigh =
      "ÇüéâäàåçêëèïîìÄÅ"  // 80
      "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"  // 90
      "áíóúñÑªº¿⌐¬½¼¡«»"  // A0
      "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"  // B0
      "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"  // C0
      "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"  // D0
      "αßΓπΣσµτΦΘΩδ∞φε∩"  // E0
      "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\xC2\xA0";  // F0
  std::string low, high;
  // All glyphs are joined and compared as one string, so a missing, doubled or swapped entry shows
  // up. The counter is an int because a uint8_t would wrap from FFh to 0 and the loop up to 0x100
  // below would never end.
  for (int byte = 0x01; byte < 0x20; ++byte) low.append(Cp437Glyph(uint8_t(byte)).bytes, Cp437Glyph(uint8_t(byte)).length);
  for (int byte = 0x80; byte < 0x100; ++byte) high.append(Cp437Glyph(uint8_t(byte)).bytes, Cp437Glyph(uint8_t(byte)).length);
  EXPECT_EQ(low, kLow);
  EXPECT_EQ(high, kHigh);
}

TEST(TerminalCodePage, EveryEntryIsOneValidUtf8CharacterAndTypedCharactersMapBack) {
  for (int byte = 0; byte < 256; ++byte) {
    const Utf8Glyph& glyph = Cp437Glyph(uint8_t(byte));
    // Plain char may be signed, and a byte such as E2h would then be negative and pass the "below
    // 0x80" check. Reading through unsigned char keeps the range checks and shifts honest.
    const auto* b = reinterpret_cast<const unsigned char*>(glyph.bytes);
    char32_t decoded = 0;
    // Shortest form, no surrogates, no control characters.
    switch (glyph.length) {
      case 1:
        ASSERT_LT(b[0], 0x80) << byte;
        decoded = b[0];
        break;
      case 2:
        ASSERT_EQ(b[0] & 0xE0, 0xC0) << byte;
        ASSERT_EQ(b[1] & 0xC0, 0x80) << byte;
        // The lead byte gives five bits and the second byte six. For é, C3 A9, that is 03h << 6 |
        // 29h = E9h.
        decoded = char32_t((b[0] & 0x1F) << 6 | (b[1] & 0x3F));
        // A value below 80h fits in one byte, so two bytes for it would be an overlong form, which
        // UTF-8 forbids.
        ASSERT_GE(decoded, 0x80u) << byte;
        break;
      case 3:
        ASSERT_EQ(b[0] & 0xF0, 0xE0) << byte;
        ASSERT_EQ(b[1] & 0xC0, 0x80) << byte;
        ASSERT_EQ(b[2] & 0xC0, 0x80) << byte;
        // Four bits, then six and six. For █, E2 96 88, that is 2 << 12 | 16h << 6 | 08h = 2588h.
        // The next check refuses values below 800h, which two bytes could hold.
        decoded = char32_t((b[0] & 0x0F) << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F));
        ASSERT_GE(decoded, 0x800u) << byte;
        ASSERT_FALSE(decoded >= 0xD800 && decoded <= 0xDFFF) << byte;
        break;
      default:
        FAIL() << "length " << int(glyph.length) << " for " << byte;
    }
    EXPECT_EQ(decoded, Cp437ToUnicode(uint8_t(byte))) << byte;
    // No glyph may decode to a C0 control, DEL or a C1 control, since a terminal could act on it
    // instead of drawing it. U+00A0, the glyph of FFh, lies just past the C1 range.
    EXPECT_FALSE(decoded < 0x20 || decoded == 0x7F || (decoded >= 0x80 && decoded < 0xA0)) << byte;

    // Typed back: each character gives its byte, except the blank of 00h
    // (a space) and the teletype's controls, which a typed glyph never becomes.
    int expected = byte;
    if (byte == 0) expected = ' ';
    // These six bytes do have glyphs, but typing the glyph gives -1 and not the control. The ← of
    // 1Bh, for example, must not arrive as an Escape; the keyboard cases below check the same from
    // the typing side.
    if (byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 13 || byte == 27) expected = -1;
    EXPECT_EQ(UnicodeToCp437(decoded), expected) << byte;
  }
  // Both characters are missing from the code page; the second also lies above 16 bits, so the
  // lookup has to cope with a full char32_t.
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\x1F600'), -1);
}

// ---------------------------------------------------------------------------
// The keyboard.

std::vector<uint16_t> TakeKeys(Machine& machine) {
  // Popping until PopKey reports nothing also empties the machine's key buffer. The type-ahead
  // test depends on that to make room for the keys still waiting in the keyboard.
  std::vector<uint16_t> keys;
  uint16_t key = 0;
  while (machine.PopKey(key)) keys.push_back(key);
  return keys;
}

TEST(TerminalKeyboard, DecodesTypedSequencesIntoPcKeys) {
  struct Case {
    const char* name;
    std::string typed;
    // The high byte is the BIOS scan code and the low byte the character: 0x1E61 is scan code 1Eh
    // with 'a' (61h). Cursor and function keys have 0 as their character, and characters typed
    // from the upper half, such as é as 0x0082, have 0 as their scan code.
    uint16_t key;  // 0: the PC has no such key, nothing is pushed
  };
  // Literals such as "\x1b" "a" are split on purpose: a hex escape takes every hex digit that
  // follows, so "\x1ba" would be read as one escape. Several keys appear in more than one
  // spelling, as terminals differ: Home is both ESC [H and ESC [1~.
  const Case kCases[] = {
      {"Up", "\x1b[A", 0x4800},
      {"Up in application mode", "\x1bOA", 0x4800},
      {"Down", "\x1b[B", 0x5000},
      {"Left", "\x1b[D", 0x4B00},
      {"Right", "\x1b[C", 0x4D00},
      {"Home", "\x1b[H", 0x4700},
      {"End", "\x1b[F", 0x4F00},
      {"Home as ESC [1~", "\x1b[1~", 0x4700},
      {"End as ESC [4~", "\x1b[4~", 0x4F00},
      {"PgUp", "\x1b[5~", 0x4900},
      {"PgDn", "\x1b[6~", 0x5100},
      {"Ins", "\x1b[2~", 0x5200},
      {"Del", "\x1b[3~", 0x5300},
      {"F1", "\x1bOP", 0x3B00},
      {"F2", "\x1bOQ", 0x3C00},
      {"F1 as ESC [11~", "\x1b[11~", 0x3B00},
      {"F5", "\x1b[15~", 0x3F00},
      {"F10", "\x1b[21~", 0x4400},
      {"Shift-F1", "\x1b[1;2P", 0x5400},
      {"Ctrl-Left", "\x1b[1;5D", 0x7300},
      {"Ctrl-Right", "\x1b[1;5C", 0x7400},
      {"Shift-Tab", "\x1b[Z", 0x0F00},
      {"Alt-A", "\x1b" "a", 0x1E00},
      {"Alt-X", "\x1b" "x", 0x2D00},
      {"Alt-1", "\x1b" "1", 0x7800},
      {"Backspace as DEL", "\x7f", 0x0E08},
      {"Backspace as BS", "\x08", 0x0E08},
      {"Enter", "\r", 0x1C0D},
      {"Tab", "\t", 0x0F09},
      {"a", "a", 0x1E61},
      {"A", "A", 0x1E41},
      {"!", "!", 0x0221},
      {"space", " ", 0x3920},
      {"~", "~", 0x297E},
      {"Ctrl-A", "\x01", 0x1E01},
      {"Ctrl-Z is a key, no suspend", "\x1a", 0x2C1A},
      {"Ctrl-\\ is a key, no quit", "\x1c", 0x2B1C},
      {"Ctrl-S is a key, no flow control", "\x13", 0x1F13},
      {"Ctrl-Q is a key, no flow control", "\x11", 0x1011},
      {"Ctrl-V is a key, no literal-next", "\x16", 0x2F16},
      {"e acute", "\xc3\xa9", 0x0082},
      {"pound", "\xc2\xa3", 0x009C},
      {"light shade", "\xe2\x96\x91", 0x00B0},
      {"euro: not in the code page", "\xe2\x82\xac", 0},
      {"left arrow glyph: no ESC", "\xe2\x86\x90", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    Machine machine(MachineKind::kPc);
    // The keyboard has to exist before anything is typed, because making it switches the terminal
    // to raw mode. In the cooked mode of a fresh terminal, the line discipline would hold the
    // bytes until a line end and treat some of them as editing or signal characters.
    std::unique_ptr<HostKeyboard> keyboard = MakeTerminalKeyboard(pty.slave());
    // A plain key after it: the sequence is complete and leaves nothing behind.
    ASSERT_TRUE(pty.Type(c.typed + "z"));
    // One feed without waiting must deliver both the sequence and the 'z'. A decoder that stopped
    // after one key, or still held half a sequence, would fail here.
    EXPECT_EQ(keyboard->Feed(machine, false), FeedResult::kReady);
    std::vector<uint16_t> expected;
    if (c.key != 0) expected.push_back(c.key);
    // 0x2C7A is the trailing 'z', scan code 2Ch and character 7Ah. It is expected even when the
    // case itself yields no key, which shows that an unmapped character is dropped whole and does
    // not swallow its neighbour.
    expected.push_back(0x2C7A);
    EXPECT_EQ(TakeKeys(machine), expected);
  }
}

TEST(TerminalKeyboard, KeysTypedAheadAreTakenAtOnceInOrderAndNoneIsLost) {
  PtyPair pty;
  Machine machine(MachineKind::kPc);
  std::unique_ptr<HostKeyboard> keyboard = MakeTerminalKeyboard(pty.slave());
  // Six keys in one burst: Up, F1 in both spellings, Alt-A, Backspace and Enter. The boundaries
  // must come from the sequences themselves, as there is no pause between them.
  ASSERT_TRUE(pty.Type("\x1b[A" "\x1bOP" "\x1b[11~" "\x1b" "a" "\x7f" "\r"));
  EXPECT_EQ(keyboard->Feed(machine, false), FeedResult::kReady);
  EXPECT_EQ(TakeKeys(machine), (std::vector<uint16_t>{0x4800, 0x3B00, 0x3B00, 0x1E00, 0x0E08, 0x1C0D}));

  // More keys than the BIOS buffer holds (15): the rest wait for room.
  ASSERT_TRUE(pty.Type(std::string(20, 'q')));
  EXPECT_EQ(keyboard->Feed(machine, false), FeedResult::kReady);
  EXPECT_EQ(TakeKeys(machine).size(), 15u);
  // TakeKeys has just emptied the buffer, so this feed can hand over the remaining 20 - 15 = 5
  // keys without anything new being typed. 0x1071 is 'q'.
  EXPECT_EQ(keyboard->Feed(machine, false), FeedResult::kReady);
  EXPECT_EQ(TakeKeys(machine), std::vector<uint16_t>(5, 0x1071));

  // Nothing typed: a feed without waiting returns at once with no key.
  EXPECT_EQ(keyboard->Feed(machine, false), FeedResult::kReady);
  EXPECT_FALSE(machine.KeyWaiting());
}

TEST(TerminalKeyboard, EscapeAloneArrivesAfterTheSequenceWait) {
  PtyPair pty;
  Machine machine(MachineKind::kPc);
  std::unique_ptr<HostKeyboard> keyboard = MakeTerminalKeyboard(pty.slave());
  ASSERT_TRUE(pty.Type("\x1b"));
  // A single ESC byte may be the key or the start of a sequence, so the waiting feed can only
  // report it once nothing has followed for a while. The result is 0x011B, scan code 01h with
  // character 1Bh.
  EXPECT_EQ(keyboard->Feed(machine, true), FeedResult::kReady);
  EXPECT_EQ(TakeKeys(machine), std::vector<uint16_t>{0x011B});

  // A program that polls without waiting gets it too.
  ASSERT_TRUE(pty.Type("\x1b"));
  // A feed without waiting may return before the Escape is decided, so it is repeated with a pause
  // of 1 ms. The limit of 5000 polls turns an Escape that never arrives into a failure instead of
  // an endless loop.
  for (int polls = 0; polls < 5000 && !machine.KeyWaiting(); ++polls) {
    EXPECT_EQ(keyboard->Feed(machine, false), FeedResult::kReady);
    ::usleep(1000);
  }
  EXPECT_EQ(TakeKeys(machine), std::vector<uint16_t>{0x011B});

  // And the decoder is back in step for the next sequence.
  ASSERT_TRUE(pty.Type("\x1b[B"));
  EXPECT_EQ(keyboard->Feed(machine, true), FeedResult::kReady);
  EXPECT_EQ(TakeKeys(machine), std::vector<uint16_t>{0x5000});
}

TEST(TerminalKeyboard, ShiftFlagsFollowTheModifiersOfTheLastKey) {
  struct Case {
    std::string typed;
    // Bit 1 (02h) is the left Shift, bit 2 (04h) Ctrl and bit 3 (08h) Alt.
    uint8_t held;  // bits 0-3 of 0040:0017
  };
  const Case kCases[] = {
      {"a", 0x00}, {"A", 0x02}, {"\x1b" "a", 0x08}, {"\x01", 0x04}, {"\x1b[1;5D", 0x04}, {"b", 0x00},
  };
  PtyPair pty;
  Machine machine(MachineKind::kPc);
  // The keyboard may only rewrite the low modifier bits. With 20h preset, the byte must read 22h
  // after 'A' and 20h again after 'b'; a plain store of the modifiers would lose Num Lock.
  machine.Write8(kBiosDataSegment, bda::kShiftFlags, 0x20);  // Num Lock on: kept
  std::unique_ptr<HostKeyboard> keyboard = MakeTerminalKeyboard(pty.slave());
  // All cases run on one keyboard and one machine, in order, so each also checks that the
  // modifiers of the key before it are gone. The last 'b' follows Ctrl-Left and must clear the
  // Ctrl bit.
  for (const Case& c : kCases) {
    ASSERT_TRUE(pty.Type(c.typed));
    EXPECT_EQ(keyboard->Feed(machine, true), FeedResult::kReady);
    TakeKeys(machine);
    EXPECT_EQ(machine.Read8(kBiosDataSegment, bda::kShiftFlags), 0x20 | c.held) << c.typed;
  }
}

TEST(TerminalKeyboard, AClosedTerminalEndsTheInputInsteadOfHanging) {
  PtyPair pty;
  Machine machine(MachineKind::kPc);
  std::unique_ptr<HostKeyboard> keyboard = MakeTerminalKeyboard(pty.slave());
  // Closing the master end hangs up the slave, as when a terminal window is closed.
  pty.CloseMaster();
  EXPECT_EQ(keyboard->Feed(machine, true), FeedResult::kEnd);
  // The end is lasting: a second waiting feed reports it again and does not block. A feed that
  // does not wait still answers kReady, so a polling program sees simply no key.
  EXPECT_EQ(keyboard->Feed(machine, true), FeedResult::kEnd);
  EXPECT_EQ(keyboard->Feed(machine, false), FeedResult::kReady);
}

TEST(TerminalKeyboard, CtrlCOnTheControllingTerminalBreaksAWait) {
  PtyPair pty;
  int ready[2];
  // The pipe tells the parent when the child is prepared. The fork is written out here, without
  // RunInChild, because the parent has to act while the child is still running.
  ASSERT_EQ(::pipe(ready), 0);
  int status = 0;
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    // The pseudo-terminal becomes this process's own terminal, so its line
    // discipline turns Ctrl-C into SIGINT for it, as a shell's terminal does.
    ::setsid();
    // TIOCSCTTY works only for a session leader that has no controlling terminal yet, which is why
    // setsid comes first.
    if (::ioctl(pty.slave(), TIOCSCTTY, 0) != 0) ::_exit(10);
    InstallSignalHandlers();
    Machine machine(MachineKind::kPc);
    std::unique_ptr<HostKeyboard> keyboard = MakeTerminalKeyboard(pty.slave());
    // This byte is sent only after the signal handlers and the keyboard are in place. A Ctrl-C
    // typed earlier would meet the default action of SIGINT and kill the child.
    if (::write(ready[1], "r", 1) != 1) ::_exit(11);
    // The feed blocks with nothing typed, so only the signal can end it. The exit code tells
    // failures apart: 10 for the ioctl, 11 for the pipe, and 20 plus the feed result when the wait
    // ended otherwise or the break flag was not set.
    FeedResult result = keyboard->Feed(machine, true);
    ::_exit(result == FeedResult::kBreak && TakeBreak() ? 0 : 20 + int(result));
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  // Writing to the master is typing at the terminal. The line discipline turns 03h into SIGINT, so
  // the byte itself does not reach the keyboard's input.
  ASSERT_EQ(::write(pty.master(), "\x03", 1), 1);
  ::waitpid(pid, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---------------------------------------------------------------------------
// Raw mode.

void ExpectRaw(const struct termios& settings, bool output) {
  EXPECT_EQ(settings.c_lflag & (ECHO | ICANON | IEXTEN), 0u);
  EXPECT_NE(settings.c_lflag & ISIG, 0u);  // Ctrl-C stays SIGINT, the break flag
  // With IXON off, Ctrl-S and Ctrl-Q arrive as keys; with ICRNL and INLCR off, CR and LF are not
  // exchanged, so Enter stays 0Dh.
  EXPECT_EQ(settings.c_iflag & (IXON | ICRNL | INLCR), 0u);
  EXPECT_EQ(settings.c_cc[VMIN], 1);
  EXPECT_EQ(settings.c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(settings.c_cc[VSUSP], _POSIX_VDISABLE);
  // OPOST is off exactly while a presenter holds the terminal. The terminal driver then adds no CR
  // to an LF, which is why line ends appear as an explicit "\r\n" in the streaming tests.
  EXPECT_EQ((settings.c_oflag & OPOST) == 0, output);
}

TEST(TerminalRawMode, RawWhileThePresenterLivesAndGivenBackAtFinishOrDestruction) {
  for (bool finish : {true, false}) {
    SCOPED_TRACE(finish ? "Finish" : "destructor");
    PtyPair pty(25, 80);
    Machine machine(MachineKind::kPc);
    struct termios before = SettingsOf(pty.slave());
    ASSERT_NE(before.c_lflag & ECHO, 0u);  // a fresh terminal is cooked
    std::unique_ptr<Presenter> presenter = MakeTerminalPresenter(pty.slave(), machine);
    ExpectRaw(SettingsOf(pty.slave()), true);
    if (finish) {
      // The presenter still exists when the settings are compared below, so Finish itself must
      // give the terminal back and cannot leave it to the destructor.
      presenter->Finish(true);
    } else {
      presenter.reset();
    }
    EXPECT_TRUE(SameSettings(SettingsOf(pty.slave()), before));
  }
}

TEST(TerminalRawMode, PresenterAndKeyboardShareOneTerminal) {
  for (bool presenterFirst : {true, false}) {
    SCOPED_TRACE(presenterFirst ? "presenter ends first" : "keyboard ends first");
    PtyPair pty(25, 80);
    // Settings belong to the terminal and not to the descriptor, so a change made through either
    // one shows in both. The two holders therefore have to agree on who restores what, whichever
    // of them ends first.
    int input = ::dup(pty.slave());  // standard input and output: one tty, two descriptors
    Machine machine(MachineKind::kPc);
    struct termios before = SettingsOf(pty.slave());
    std::unique_ptr<HostKeyboard> keyboard = MakeTerminalKeyboard(input);
    ExpectRaw(SettingsOf(input), false);
    std::unique_ptr<Presenter> presenter = MakeTerminalPresenter(pty.slave(), machine);
    ExpectRaw(SettingsOf(input), true);
    if (presenterFirst) {
      presenter->Finish(true);
      ExpectRaw(SettingsOf(input), false);  // keys still come one by one
      keyboard.reset();
    } else {
      keyboard.reset();
      // The keyboard leaving must not bring back the cooked settings it found, as the presenter
      // still needs raw output. Only when the last holder ends do the original settings return.
      ExpectRaw(SettingsOf(input), true);
      presenter->Finish(true);
    }
    EXPECT_TRUE(SameSettings(SettingsOf(input), before));
    presenter.reset();
    ::close(input);
  }
}

TEST(TerminalRawMode, ANonTerminalIsLeftAlone) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // A pipe has no terminal settings to change, so the hold reports that it holds nothing.
  RawModeHold hold(fds[1], true);
  EXPECT_FALSE(hold.held());
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(TerminalRawMode, ASecondStopSignalRestoresTheTerminalOnTheWayOut) {
  struct Case {
    const char* name;
    int signal;
    bool screenMode;
    int exitCode;
  };
  // The expected codes follow the shell's convention of 128 plus the signal number; SIGINT is 2,
  // hence 130.
  const Case kCases[] = {
      {"SIGTERM twice, streaming", SIGTERM, false, 128 + SIGTERM},
      {"SIGTERM twice, screen mode", SIGTERM, true, 128 + SIGTERM},
      {"SIGHUP twice", SIGHUP, true, 128 + SIGHUP},
      {"Ctrl-C again", SIGINT, true, 130},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyPair pty(25, 80);
    struct termios before = SettingsOf(pty.slave());
    // This body never returns, so RunInChild's own _exit(0) is not reached and the exit code can
    // only come from the signal handling.
    int status = RunInChild([&] {
      InstallSignalHandlers();
      Machine machine(MachineKind::kPc);
      Console console(machine, MakeTerminalPresenter(pty.slave(), machine));
      if (c.screenMode) {
        console.Clear();
        console.Write("\xDB");
        // A coloured cell away from the left edge leaves the terminal with a colour set and the
        // cursor inside a line. The checks on the model below would fail if the way out did not
        // undo both.
        console.PutCell(5, 5, 'X', 0x1E);
        console.Flush();
      }
      // The first signal only raises the flag, which this program never
      // looks at; a later one ends the stuck run when its grace time is over.
      for (int i = 0; i < 3; ++i) ::raise(c.signal);
      for (;;) ::pause();
    });
    // The child has to leave by exiting; being killed by the signal would make WIFEXITED false.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    EXPECT_TRUE(SameSettings(SettingsOf(pty.slave()), before));
    TerminalModel model(25, 80);
    model.Feed(pty.Drain());
    EXPECT_EQ(model.faults(), 0);
    EXPECT_TRUE(model.cursorVisible());
    EXPECT_EQ(model.foreground(), TerminalModel::kDefault);
    EXPECT_EQ(model.column(), 0);
  }
}

TEST(TerminalRawMode, ExitWithoutFinishStillRestoresAndFlushes) {
  PtyPair pty(25, 80);
  struct termios before = SettingsOf(pty.slave());
  int status = RunInChild([&] {
    Machine machine(MachineKind::kPc);
    // The console is on the heap and never deleted, and std::exit does not run destructors of
    // local objects either. Restoring the settings and writing the pending "ab" must therefore
    // happen in what std::exit does run: exit handlers and static destructors.
    Console* console = new Console(machine, MakeTerminalPresenter(pty.slave(), machine));
    console->Write("ab");
    std::exit(3);  // the console is never destroyed
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_TRUE(SameSettings(SettingsOf(pty.slave()), before));
  EXPECT_EQ(pty.Drain(), "ab\r\n");
}

// ---------------------------------------------------------------------------
// Streaming.

TEST(TerminalPresenterStreaming, BytesStreamThroughAsCodePage437Glyphs) {
  struct Case {
    const char* name;
    std::string written;
    std::string shown;
  };
  // The spacing follows from tab stops every 8 columns: after "ab" a TAB fills columns 2 to 7, six
  // spaces. After 78 characters the next stop is column 80, the edge, so two spaces are shown and
  // the text goes on in a new line. The literal with \x00 carries its length, as it would
  // otherwise end at the first byte.
  const Case kCases[] = {
      {"glyphs", "A\x01\xB3\xC4\xDB\xE1\x9C\xFE\x7F", "A☺│─█ß£■⌂"},
      {"other control codes are glyphs", std::string("\x00\x0b\x0c\x1a", 4), " ♂♀→"},
      {"ESC is a glyph, never a sequence", "\x1b[2J", "←[2J"},
      {"CR, LF, BS and BEL act", "ab\rc\nd\be\x07", "ab\rc\nd\be\a"},
      {"BS at the first column moves nothing", "\bx", "x"},
      {"TAB fills to the next stop", "ab\tc", "ab      c"},
      {"the screen's width wraps", std::string(81, 'x'), std::string(80, 'x') + "\r\nx"},
      {"a TAB that reaches the edge wraps", std::string(78, 'x') + "\ty", std::string(78, 'x') + "  \r\ny"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyPair pty(25, 132);  // wider than the screen: the wrap is the emulated one
    Machine machine(MachineKind::kPc);
    Console console(machine, MakeTerminalPresenter(pty.slave(), machine));
    console.Write(c.written.data(), c.written.size());
    console.Flush();
    EXPECT_EQ(pty.Drain(), c.shown);
  }
}

TEST(TerminalPresenterStreaming, LineEndAndTheFreshLineAtTheEnd) {
  struct Case {
    const char* name;
    std::string written;
    bool leaveOnNewLine;
    std::string shown;
  };
  // A fresh line is added only when the cursor stands inside a line. In the second case LineEnd
  // has already moved to the line start, so asking for one adds nothing.
  const Case kCases[] = {
      {"cursor inside a line, fresh line asked", "ab", true, "hi\r\nab\r\n"},
      {"cursor at the line start", "", true, "hi\r\n"},
      {"no fresh line asked", "ab", false, "hi\r\nab"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyPair pty(25, 80);
    Machine machine(MachineKind::kPc);
    Console console(machine, MakeTerminalPresenter(pty.slave(), machine));
    console.Write("hi");
    console.LineEnd();
    console.Write(c.written.data(), c.written.size());
    console.Finish(c.leaveOnNewLine);
    EXPECT_EQ(pty.Drain(), c.shown);
  }
}

TEST(TerminalPresenterStreaming, APortfolioWrapsAtFortyColumns) {
  PtyPair pty(25, 80);
  Machine machine(MachineKind::kPortfolio);
  Console console(machine, MakeTerminalPresenter(pty.slave(), machine));
  // Of the 41 characters, 40 fill the Portfolio's line and the last is pushed to the next,
  // although the terminal is 80 columns wide.
  console.Write(std::string(41, 'p').c_str());
  console.Flush();
  EXPECT_EQ(pty.Drain(), std::string(40, 'p') + "\r\np");
}

// ---------------------------------------------------------------------------
// Screen mode.

// The model shows the machine's screen in its top-left corner, blank beyond.
void ExpectShowsScreen(const TerminalModel& model, const Machine& machine, int modelRows, int modelColumns) {
  for (int row = 0; row < modelRows; ++row) {
    for (int column = 0; column < modelColumns; ++column) {
      char32_t expected = U' ';
      if (row < machine.ScreenRows() && column < machine.ScreenColumns()) {
        // Each cell takes two bytes, the character first and its attribute after it. On an
        // 80-column screen, row 2, column 5 is at offset (2 * 80 + 5) * 2 = 330.
        uint8_t byte = machine.Read8(kTextScreenSegment, uint16_t((row * machine.ScreenColumns() + column) * 2));
        expected = Cp437ToUnicode(byte);
      }
      // ASSERT returns from this helper only: the first wrong cell ends the comparison, and the
      // calling test goes on.
      ASSERT_EQ(model.At(row, column).character, expected) << "row " << row << " column " << column;
    }
  }
}

TEST(TerminalPresenterScreen, TheWholeScreenAtTheTopLeftThenOnlyWhatChanged) {
  PtyPair pty(30, 100);
  Machine machine(MachineKind::kPc);
  Console console(machine, MakeTerminalPresenter(pty.slave(), machine));
  TerminalModel model(30, 100);
  console.Write("streamed first");
  console.Flush();
  model.Feed(pty.Drain());
  EXPECT_EQ(model.RowText(0), "streamed first");

  console.Clear();
  console.SetCursor(2, 5);
  console.Write("X");
  console.PutCell(24, 79, 'Z', 0x1E);
  console.SetCursor(4, 7);
  console.Flush();
  // The model keeps its screen and cursor between feeds, as a real terminal does. Only the
  // counters are reset, so that they cover just the bytes fed next.
  model.ResetCounters();
  model.Feed(pty.Drain());
  EXPECT_EQ(model.faults(), 0);
  ExpectShowsScreen(model, machine, 30, 100);
  EXPECT_EQ(model.RowText(2), "     X");
  EXPECT_EQ(model.At(24, 79).character, U'Z');
  EXPECT_EQ(model.At(24, 79).foreground, 11);  // yellow (bright brown): bright ANSI yellow
  EXPECT_EQ(model.At(24, 79).background, 4);   // blue
  EXPECT_EQ(model.row(), 4);
  EXPECT_EQ(model.column(), 7);
  EXPECT_TRUE(model.cursorVisible());
  EXPECT_EQ(model.scrolls(), 0);

  // One cell changes: one cell is drawn, and the cursor goes back.
  console.PutCell(10, 40, 0xDB, 0x70);
  // PutCell is followed by ScreenChanged here, while the write into screen memory further down has
  // no such call: the flush has to find that change by itself.
  console.presenter().ScreenChanged();
  console.Flush();
  model.ResetCounters();
  model.Feed(pty.Drain());
  EXPECT_EQ(model.glyphsDrawn(), 1);
  EXPECT_EQ(model.At(10, 40).character, U'█');
  EXPECT_EQ(model.At(10, 40).foreground, 0);  // black on light grey
  EXPECT_EQ(model.At(10, 40).background, 7);
  EXPECT_EQ(model.row(), 4);
  EXPECT_EQ(model.column(), 7);
  ExpectShowsScreen(model, machine, 30, 100);

  // Nothing changed: nothing is written at all.
  console.Flush();
  // The raw bytes are checked and not the model, so even a needless cursor movement would fail.
  EXPECT_EQ(pty.Drain(), "");

  // Written straight into the screen memory (a POKE): shown at the next flush.
  machine.Write8(kTextScreenSegment, uint16_t((3 * 80 + 3) * 2), 'P');
  console.Flush();
  model.ResetCounters();
  model.Feed(pty.Drain());
  EXPECT_EQ(model.glyphsDrawn(), 1);
  EXPECT_EQ(model.At(3, 3).character, U'P');
}

TEST(TerminalPresenterScreen, ScrollingOutputAndTheBellInScreenMode) {
  PtyPair pty(25, 80);
  Machine machine(MachineKind::kPc);
  Console console(machine, MakeTerminalPresenter(pty.slave(), machine));
  TerminalModel model(25, 80);
  console.Clear();
  for (int line = 1; line <= 30; ++line) {
    std::string text = "line " + std::to_string(line) + " \xB3\xC4\xDB";
    console.Write(text.c_str());
    console.LineEnd();
  }
  console.Write("\a");
  console.Flush();
  model.Feed(pty.Drain());
  EXPECT_EQ(model.faults(), 0);
  EXPECT_EQ(model.scrolls(), 0);  // the emulated screen scrolled, not the terminal
  EXPECT_EQ(model.bells(), 1);
  EXPECT_EQ(model.RowText(0), "line 7 │─█");
  EXPECT_EQ(model.RowText(23), "line 30 │─█");
  ExpectShowsScreen(model, machine, 25, 80);
  EXPECT_EQ(model.row(), 24);
  EXPECT_EQ(model.column(), 0);
}

TEST(TerminalPresenterScreen, AttributesBecomeAnsiColours) {
  struct Case {
    uint8_t attribute;
    // ANSI numbers (red 1, green 2, yellow 3, blue 4, magenta 5, cyan 6,
    // white 7, +8 bright); -1 the terminal's own colour.
    int foreground, background;
  };
  constexpr int kOwn = TerminalModel::kDefault;
  // PC colours have blue in bit 0 and red in bit 2, ANSI the reverse, so those bits change places:
  // in 2Bh the foreground Bh is 8 + 3 and becomes 8 + 6 = 14. Foreground 7 and background 0 give
  // the terminal's own colours. Bit 7 does not brighten the background: 9Ch gives blue 4, not 12.
  const Case kCases[] = {
      {0x07, kOwn, kOwn}, {0x1E, 11, 4}, {0x70, 0, 7},   {0x0F, 15, kOwn}, {0x4F, 15, 1},
      {0x01, 4, kOwn},    {0x02, 2, kOwn}, {0x03, 6, kOwn}, {0x05, 5, kOwn},  {0x06, 3, kOwn},
      {0x08, 8, kOwn},    {0x09, 12, kOwn}, {0x00, 0, kOwn}, {0x8A, 10, kOwn}, {0x9C, 9, 4},
      {0x2B, 14, 2},      {0x3D, 13, 6},  {0x57, kOwn, 5}, {0x60, 0, 3},
  };
  PtyPair pty(25, 80);
  Machine machine(MachineKind::kPc);
  Console console(machine, MakeTerminalPresenter(pty.slave(), machine));
  console.Clear();
  int column = 0;
  for (const Case& c : kCases) console.PutCell(1, column++, 'A', c.attribute);
  console.Flush();
  TerminalModel model(25, 80);
  model.Feed(pty.Drain());
  EXPECT_EQ(model.faults(), 0);
  column = 0;
  for (const Case& c : kCases) {
    EXPECT_EQ(model.At(1, column).foreground, c.foreground) << std::hex << int(c.attribute);
    EXPECT_EQ(model.At(1, column).background, c.background) << std::hex << int(c.attribute);
    ++column;
  }
}

// The graphics view on terminals of three sizes: whole, shrunk by a whole
// factor (a dot lit when any pixel of its block is), or a line saying the
// terminal is too small; and the text screen again afterwards.
TEST(TerminalPresenterScreen, GraphicsShrinkOnASmallTerminalOrSayItIsTooSmall) {
  struct Case {
    const char* name;
    int rows, columns;
    const char* row0;  // the first row once the pixels (0,0) and (5,1) are drawn
  };
  // A braille cell holds 2 by 4 dots. Pixel (5,1) falls in cell 5 / 2 = 2, right column, second
  // row, which is dot 5. Halved, it becomes (2,0): cell 1, top left, dot 1. An empty cell is shown
  // as a space.
  const Case kCases[] = {
      {"whole: (0,0) dot 1, (5,1) dot 5 of cell 2", 16, 120, "\u2801 \u2810"},
      {"halved: (5,1) is dot (2,0), dot 1 of cell 1", 8, 60, "\u2801\u2801"},
      {"too small", 3, 60, "[graphics screen: the terminal is too small]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyPair pty(c.rows, c.columns);
    Machine machine(MachineKind::kPortfolio);
    Console console(machine, MakeTerminalPresenter(pty.slave(), machine));
    console.Clear();
    console.Write("text");
    ASSERT_NE(SelectVideoMode(machine, 6), nullptr);
    WritePixel(machine, 0, 0, 1);
    WritePixel(machine, 5, 1, 1);
    console.presenter().ScreenChanged();
    console.Flush();
    TerminalModel model(c.rows, c.columns);
    model.Feed(pty.Drain());
    EXPECT_EQ(model.faults(), 0);
    EXPECT_EQ(model.RowText(0), c.row0);
    // The remaining rows must be blank, so neither stray dots nor the earlier "text" may show
    // while the graphics mode is on.
    for (int row = 1; row < c.rows; ++row) EXPECT_EQ(model.RowText(row), "") << row;
    EXPECT_FALSE(model.cursorVisible());
    // Back to text: the terminal starts afresh with the text screen.
    ASSERT_NE(SelectVideoMode(machine, 7), nullptr);
    console.presenter().ScreenChanged();
    console.Flush();
    model.Feed(pty.Drain());
    // The text written before the graphics mode is back and the graphics row is gone: the same
    // model is fed on, so anything left undrawn would still show.
    EXPECT_EQ(model.RowText(0), "text");
    EXPECT_TRUE(model.cursorVisible());
    console.Finish(true);
  }
}

TEST(TerminalPresenterScreen, SmallTerminalsPortfolioAndAHiddenCursor) {
  {
    SCOPED_TRACE("terminal smaller than the screen");
    PtyPair pty(10, 40);
    Machine machine(MachineKind::kPc);
    Console console(machine, MakeTerminalPresenter(pty.slave(), machine));
    console.Clear();
    // Only 'a' lies inside the 10 by 40 view. 'b' is too far right, 'c' too far down and 'd' both,
    // and none of them may wrap or scroll the terminal.
    console.PutCell(3, 3, 'a', 0x07);
    console.PutCell(3, 60, 'b', 0x07);
    console.PutCell(15, 3, 'c', 0x07);
    console.PutCell(24, 79, 'd', 0x07);
    console.SetCursor(2, 5);  // the view at the top-left holds the cursor
    console.Flush();
    TerminalModel model(10, 40);
    model.Feed(pty.Drain());
    EXPECT_EQ(model.faults(), 0);
    EXPECT_EQ(model.scrolls(), 0);
    ExpectShowsScreen(model, machine, 10, 40);
    EXPECT_TRUE(model.cursorVisible());
    EXPECT_EQ(model.row(), 2);
    EXPECT_EQ(model.column(), 5);
    // The cursor below and right of the view: it pans just far enough to
    // show the cursor's cell, rows 11 to 20 and columns 31 to 70.
    console.SetCursor(20, 70);
    console.Flush();
    model.Feed(pty.Drain());
    EXPECT_EQ(model.faults(), 0);
    EXPECT_EQ(model.scrolls(), 0);
    for (int row = 0; row < 10; ++row) EXPECT_EQ(model.RowText(row), "") << row;  // 'c' is left of the view
    EXPECT_TRUE(model.cursorVisible());
    // The cursor sits in the view's last cell: 20 - 11 = 9 and 70 - 31 = 39.
    EXPECT_EQ(model.row(), 9);
    EXPECT_EQ(model.column(), 39);
    // The cursor on 'c' at row 15, column 3: the view moves left to start
    // at that column and keeps its rows.
    console.PutCell(12, 31, 'e', 0x07);
    console.SetCursor(15, 3);
    console.Flush();
    model.Feed(pty.Drain());
    // With rows from 11 and columns from 3, 'c' at (15,3) appears at row 4, column 0, and 'e' at
    // (12,31) at row 1 after 28 blanks.
    EXPECT_EQ(model.RowText(4), "c");
    EXPECT_EQ(model.RowText(1), std::string(28, ' ') + "e");
    EXPECT_EQ(model.row(), 4);
    EXPECT_EQ(model.column(), 0);
  }
  {
    SCOPED_TRACE("Portfolio");
    PtyPair pty(25, 80);
    Machine machine(MachineKind::kPortfolio);
    Console console(machine, MakeTerminalPresenter(pty.slave(), machine));
    console.Clear();
    console.Write(std::string(45, 'q').c_str());
    console.Flush();
    TerminalModel model(25, 80);
    model.Feed(pty.Drain());
    EXPECT_EQ(model.RowText(0), std::string(40, 'q'));
    EXPECT_EQ(model.RowText(1), std::string(5, 'q'));
    EXPECT_EQ(model.row(), 1);
    EXPECT_EQ(model.column(), 5);
  }
  // Hidden by the start line's bit 5, or by a start line after the end line
  // (the Portfolio services' cursor mode 0, CX 0807h); shown otherwise.
  struct Shape {
    // The high byte is the cursor's start line and the low byte its end line: 0x0807 starts at 8
    // and ends at 7, so no line is left to draw.
    uint16_t cx;
    bool visible;
  };
  for (const Shape& shape : {Shape{0x2000, false}, Shape{0x0807, false}, Shape{0x0607, true},
                             Shape{0x000F, true}}) {
    SCOPED_TRACE("cursor shape " + std::to_string(shape.cx));
    PtyPair pty(25, 80);
    Machine machine(MachineKind::kPc);
    Console console(machine, MakeTerminalPresenter(pty.slave(), machine));
    console.Clear();
    machine.Write16(kBiosDataSegment, bda::kCursorShape, shape.cx);
    console.Write("x");
    console.Flush();
    TerminalModel model(25, 80);
    model.Feed(pty.Drain());
    EXPECT_EQ(model.cursorVisible(), shape.visible);
    EXPECT_EQ(model.RowText(0), "x");
  }
}

TEST(TerminalPresenterScreen, FinishLeavesTheScreenAndTheCursorOnAFreshLineBelow) {
  struct Case {
    const char* name;
    int lastTextRow;  // text on rows 0..lastTextRow
    int cursorRow, cursorColumn;
    int hostRow;      // where the shell goes on
    int scrolls;
  };
  // The shell goes on at the lower of two rows: the one below the last text, and the cursor's row,
  // or the one after it when the cursor is not in column 0. For text down to row 24 that would be
  // row 25, so the terminal scrolls once and the shell gets row 24.
  const Case kCases[] = {
      {"cursor inside the text", 2, 1, 5, 3, 0},
      {"cursor at the end of the last line", 2, 2, 4, 3, 0},
      {"cursor on an empty line below", 2, 20, 0, 20, 0},
      {"cursor inside an empty line below", 2, 20, 3, 21, 0},
      {"text down to the last row", 24, 10, 0, 24, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyPair pty(25, 80);
    Machine machine(MachineKind::kPc);
    struct termios before = SettingsOf(pty.slave());
    Console console(machine, MakeTerminalPresenter(pty.slave(), machine));
    console.Clear();
    for (int row = 0; row <= c.lastTextRow; ++row) console.PutCell(row, 0, 'r', 0x1F);
    console.SetCursor(c.cursorRow, c.cursorColumn);
    // There is no flush before this, so Finish has to draw the pending screen itself before it
    // moves below the text.
    console.Finish(true);
    TerminalModel model(25, 80);
    model.Feed(pty.Drain());
    EXPECT_EQ(model.faults(), 0);
    // After a scroll the text is one row higher, which is why the last check on the text subtracts
    // the scrolls: row 24 is found at row 23.
    EXPECT_EQ(model.scrolls(), c.scrolls);
    EXPECT_EQ(model.row(), c.hostRow);
    EXPECT_EQ(model.column(), 0);
    EXPECT_TRUE(model.cursorVisible());
    EXPECT_EQ(model.foreground(), TerminalModel::kDefault);
    EXPECT_EQ(model.background(), TerminalModel::kDefault);
    // The final screen stays readable.
    EXPECT_EQ(model.At(c.lastTextRow - c.scrolls, 0).character, U'r');
    EXPECT_TRUE(SameSettings(SettingsOf(pty.slave()), before));
  }
}

}  // namespace
}  // namespace zantic

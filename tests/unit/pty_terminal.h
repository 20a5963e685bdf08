// Test helpers for the terminal presenter and keyboard: a pseudo-terminal pair
// and a small model of a terminal that reads the presenter's output back into
// cells, so a test checks what a person would see rather than the bytes.
#pragma once

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zantic::ptytest {

// A pseudo-terminal: the program side (slave) and the side that plays the
// terminal (master). rows/columns 0 leave the window size unset.
class PtyPair {
 public:
  explicit PtyPair(int rows = 0, int columns = 0) {
    struct winsize size {};
    size.ws_row = uint16_t(rows);
    size.ws_col = uint16_t(columns);
    ok_ = ::openpty(&master_, &slave_, nullptr, nullptr, rows > 0 ? &size : nullptr) == 0;
  }
  ~PtyPair() {
    CloseMaster();
    if (slave_ >= 0) ::close(slave_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return ok_; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  // Types bytes at the terminal and waits (a bounded while) until the program
  // side can read them all, so that a read without waiting sees every one.
  bool Type(const std::string& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return false;
    for (int tries = 0; tries < 500; ++tries) {
      int available = 0;
      if (::ioctl(slave_, FIONREAD, &available) == 0 && available >= int(bytes.size())) return true;
      ::usleep(10'000);
    }
    return false;
  }

  // What the program wrote, up to and including `marker` (which the test
  // writes to the slave itself after the presenter's output). The marker is
  // dropped from the result. Gives up after a few quiet seconds.
  std::string ReadUntil(const std::string& marker) {
    std::string text;
    for (;;) {
      size_t found = text.find(marker);
      if (found != std::string::npos) return text.substr(0, found);
      struct pollfd p = {master_, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return text + "<timed out>";
      char chunk[4096];
      ssize_t n = ::read(master_, chunk, sizeof(chunk));
      if (n <= 0) return text + "<closed>";
      text.append(chunk, size_t(n));
    }
  }

  // Everything the presenter has written so far: a marker is sent after it.
  std::string Drain() {
    static const char kMarker[] = "\x1b[0;0;0#";  // no sequence the presenter writes
    ssize_t written = ::write(slave_, kMarker, sizeof(kMarker) - 1);
    (void)written;
    return ReadUntil(kMarker);
  }

 private:
  bool ok_ = false;
  int master_ = -1;
  int slave_ = -1;
};

// Settings compared as a whole: what raw mode changes and what it restores.
inline bool SameSettings(const struct termios& a, const struct termios& b) {
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_lflag != b.c_lflag || a.c_cflag != b.c_cflag) {
    return false;
  }
  for (int i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) return false;
  }
  return true;
}

// A terminal in the manner of xterm, for the sequences a presenter may use:
// UTF-8 text with deferred wrap, CR, LF (down only: the line discipline adds
// no CR), BS, BEL, CAN, cursor placement (CSI H), erase (CSI J, CSI K), colours
// (CSI m with 30-37, 39, 40-47, 49, 90-97) and the cursor's visibility
// (CSI ? 25 h/l). Anything else counts as a fault.
class TerminalModel {
 public:
  static constexpr int kDefault = -1;
  struct Cell {
    char32_t character = U' ';
    int foreground = kDefault;  // 0-15, bright ones 8-15
    int background = kDefault;  // 0-7
  };

  TerminalModel(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(size_t(rows * columns)) {}

  void Feed(const std::string& bytes) {
    for (unsigned char byte : bytes) FeedByte(byte);
  }

  const Cell& At(int row, int column) const { return cells_[size_t(row * columns_ + column)]; }
  int row() const { return row_; }
  int column() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  // Counters since the last ResetCounters().
  int glyphsDrawn() const { return glyphs_; }
  int bells() const { return bells_; }
  int scrolls() const { return scrolls_; }
  int faults() const { return faults_; }
  void ResetCounters() { glyphs_ = bells_ = scrolls_ = 0; }

  // The row as text (the model's characters, UTF-8), trailing blanks cut.
  std::string RowText(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) AppendUtf8(text, At(row, column).character);
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
  }

  static void AppendUtf8(std::string& text, char32_t c) {
    if (c < 0x80) {
      text += char(c);
    } else if (c < 0x800) {
      text += char(0xC0 | (c >> 6));
      text += char(0x80 | (c & 0x3F));
    } else {
      text += char(0xE0 | (c >> 12));
      text += char(0x80 | ((c >> 6) & 0x3F));
      text += char(0x80 | (c & 0x3F));
    }
  }

 private:
  enum class State { kText, kEscape, kCsi };

  void FeedByte(unsigned char byte) {
    if (byte == 0x18) {  // CAN ends any sequence
      state_ = State::kText;
      return;
    }
    switch (state_) {
      case State::kText:
        Text(byte);
        return;
      case State::kEscape:
        if (byte == '[') {
          state_ = State::kCsi;
          parameters_.clear();
        } else {
          ++faults_;
          state_ = State::kText;
        }
        return;
      case State::kCsi:
        if ((byte >= '0' && byte <= '9') || byte == ';' || byte == '?') {
          parameters_ += char(byte);
        } else {
          Csi(char(byte));
          state_ = State::kText;
        }
        return;
    }
  }

  void Text(unsigned char byte) {
    if (pendingUtf8_ > 0) {
      if ((byte & 0xC0) != 0x80) ++faults_;
      utf8_ = (utf8_ << 6) | (byte & 0x3F);
      if (--pendingUtf8_ == 0) Glyph(utf8_);
      return;
    }
    switch (byte) {
      case 0x1B: state_ = State::kEscape; return;
      case '\r': column_ = 0; wrapPending_ = false; return;
      case '\n': LineFeed(); return;
      case '\b': if (column_ > 0) --column_; wrapPending_ = false; return;
      case 7: ++bells_; return;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      ++faults_;  // no other control may reach the terminal
    } else if (byte < 0x80) {
      Glyph(byte);
    } else if ((byte & 0xE0) == 0xC0) {
      utf8_ = byte & 0x1F;
      pendingUtf8_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      utf8_ = byte & 0x0F;
      pendingUtf8_ = 2;
    } else {
      ++faults_;
    }
  }

  void Glyph(char32_t c) {
    if (wrapPending_) {
      column_ = 0;
      LineFeed();
    }
    Cell& cell = cells_[size_t(row_ * columns_ + column_)];
    cell = Cell{c, foreground_, background_};
    ++glyphs_;
    if (column_ + 1 < columns_) {
      ++column_;
    } else {
      wrapPending_ = true;
    }
  }

  void LineFeed() {
    wrapPending_ = false;
    if (row_ + 1 < rows_) {
      ++row_;
      return;
    }
    cells_.erase(cells_.begin(), cells_.begin() + columns_);
    cells_.resize(size_t(rows_ * columns_), Cell{U' ', kDefault, background_});
    ++scrolls_;
  }

  std::vector<int> Numbers(bool& isPrivate) const {
    std::vector<int> numbers;
    std::string text = parameters_;
    isPrivate = !text.empty() && text[0] == '?';
    if (isPrivate) text.erase(0, 1);
    int value = 0;
    bool any = false;
    for (char c : text) {
      if (c == ';') {
        numbers.push_back(any ? value : 0);
        value = 0;
        any = false;
      } else {
        value = value * 10 + (c - '0');
        any = true;
      }
    }
    if (any || !text.empty()) numbers.push_back(any ? value : 0);
    return numbers;
  }

  void Csi(char final) {
    bool isPrivate = false;
    std::vector<int> numbers = Numbers(isPrivate);
    auto number = [&](size_t i, int fallback) { return i < numbers.size() && numbers[i] > 0 ? numbers[i] : fallback; };
    wrapPending_ = false;
    if (isPrivate) {
      if (numbers.size() == 1 && numbers[0] == 25 && (final == 'h' || final == 'l')) {
        cursorVisible_ = final == 'h';
      } else {
        ++faults_;
      }
      return;
    }
    switch (final) {
      case 'H':
      case 'f':
        row_ = std::min(number(0, 1), rows_) - 1;
        column_ = std::min(number(1, 1), columns_) - 1;
        return;
      case 'J':
        if (number(0, 0) == 2) {
          for (Cell& cell : cells_) cell = Cell{U' ', kDefault, background_};
        } else {
          ++faults_;
        }
        return;
      case 'K':
        for (int column = column_; column < columns_; ++column) {
          cells_[size_t(row_ * columns_ + column)] = Cell{U' ', kDefault, background_};
        }
        return;
      case 'm':
        if (numbers.empty()) numbers.push_back(0);
        for (int n : numbers) {
          if (n == 0) {
            foreground_ = background_ = kDefault;
          } else if (n >= 30 && n <= 37) {
            foreground_ = n - 30;
          } else if (n >= 90 && n <= 97) {
            foreground_ = n - 90 + 8;
          } else if (n == 39) {
            foreground_ = kDefault;
          } else if (n >= 40 && n <= 47) {
            background_ = n - 40;
          } else if (n == 49) {
            background_ = kDefault;
          } else {
            ++faults_;
          }
        }
        return;
      default:
        ++faults_;
        return;
    }
  }

  int rows_, columns_;
  std::vector<Cell> cells_;
  int row_ = 0, column_ = 0;
  bool wrapPending_ = false;
  bool cursorVisible_ = true;
  int foreground_ = kDefault, background_ = kDefault;
  State state_ = State::kText;
  std::string parameters_;
  char32_t utf8_ = 0;
  int pendingUtf8_ = 0;
  int glyphs_ = 0, bells_ = 0, scrolls_ = 0, faults_ = 0;
};

}  // namespace zantic::ptytest

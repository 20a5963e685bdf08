#include "editor/child_runs.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "editor/field_editor.h"
#include "editor/service_host.h"
#include "platform/service_channel.h"
#include "platform/terminal_presenter.h"

extern char** environ;

namespace zantic {

namespace {

// ---------------------------------------------------------------------------
// Finding the programs.

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string SearchPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string folders = path;
  for (size_t at = 0; at <= folders.size();) {
    size_t next = folders.find(':', at);
    if (next == std::string::npos) next = folders.size();
    std::string folder = folders.substr(at, next - at);
    if (folder.empty()) folder = ".";
    std::string candidate = folder + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    at = next + 1;
  }
  return "";
}

// ---------------------------------------------------------------------------
// A child on a pseudo-terminal.

// The PC colour of an ANSI colour number (ANSI counts red first).
constexpr uint8_t kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

uint8_t PcColour(VTermScreen* vtScreen, VTermColor colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return foreground ? 7 : 0;
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    uint8_t index = colour.indexed.idx;
    return uint8_t(kPcOfAnsi[index & 7] | (index & 8));
  }
  vterm_screen_convert_color_to_rgb(vtScreen, &colour);
  // The nearest of the PC's colours, by its bright and its hue bits.
  int r = colour.rgb.red, g = colour.rgb.green, b = colour.rgb.blue;
  uint8_t pc = uint8_t((b > 96 ? 1 : 0) | (g > 96 ? 2 : 0) | (r > 96 ? 4 : 0));
  if (r > 192 || g > 192 || b > 192) pc |= 8;
  return pc;
}

void WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full or closed terminal: the bytes are dropped
    bytes += n;
    length -= size_t(n);
  }
}

void ToMaster(const char* bytes, size_t length, void* user) { WriteAll(*static_cast<int*>(user), bytes, length); }

// The terminal model of a child's pseudo-terminal.
class ChildTerminal {
 public:
  ChildTerminal() : vt_(vterm_new(kScreenRows, kScreenColumns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~ChildTerminal() { vterm_free(vt_); }
  ChildTerminal(const ChildTerminal&) = delete;
  ChildTerminal& operator=(const ChildTerminal&) = delete;

  void AnswerTo(int* masterFd) { vterm_output_set_callback(vt_, ToMaster, masterFd); }
  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void Feed(const char* bytes, size_t length) { vterm_input_write(vt_, bytes, length); }

  // The model's cells and cursor onto zte's screen.
  void CopyTo(Screen& screen) const {
    for (int row = 0; row < kScreenRows; ++row) {
      for (int column = 0; column < kScreenColumns; ++column) {
        VTermScreenCell cell;
        if (!vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell)) continue;
        uint32_t character = cell.chars[0];
        int byte = character == 0 ? ' ' : character < 0x80 ? int(character) : UnicodeToCp437(char32_t(character));
        if (byte < 0) byte = '?';
        uint8_t foreground = PcColour(screen_, cell.fg, true), background = PcColour(screen_, cell.bg, false);
        if (cell.attrs.bold && foreground < 8) foreground |= 8;
        if (cell.attrs.reverse) std::swap(foreground, background);
        screen.Put(row, column, uint8_t(byte), uint8_t((background & 7) << 4 | foreground));
      }
    }
    VTermPos cursor = Cursor();
    screen.SetCursor(cursor.row, cursor.col);
  }
  VTermPos Cursor() const {
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
    return cursor;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// Takes the child's call markers out of its output: what stands before a
// marker is fed to the model, and the markers are counted.
class MarkerFilter {
 public:
  explicit MarkerFilter(ChildTerminal& model) : model_(model) {}
  void Take(const char* bytes, size_t length) {
    held_.append(bytes, length);
    static constexpr std::string_view kMarker(kServiceSyncMarker, sizeof kServiceSyncMarker - 1);
    for (;;) {
      size_t found = held_.find(kMarker);
      if (found == std::string::npos) break;
      model_.Feed(held_.data(), found);
      held_.erase(0, found + kMarker.size());
      ++markers_;
    }
    // A marker's beginning at the end waits for the rest.
    size_t keep = 0;
    for (size_t n = std::min(held_.size(), kMarker.size() - 1); n > 0; --n) {
      if (held_.compare(held_.size() - n, n, kMarker.substr(0, n)) == 0) {
        keep = n;
        break;
      }
    }
    model_.Feed(held_.data(), held_.size() - keep);
    held_.erase(0, held_.size() - keep);
  }
  void Flush() {
    model_.Feed(held_);
    held_.clear();
  }
  long markers() const { return markers_; }

 private:
  ChildTerminal& model_;
  std::string held_;
  long markers_ = 0;
};

// The services' view of a run: cells drawn into the run's terminal model (the
// screen the user sees), keys from zte's keyboard.
class RunView final : public ServiceView {
 public:
  RunView(ChildTerminal& model, Shell& shell) : model_(model), shell_(shell) {}
  void PutCell(int row, int column, uint8_t character, uint8_t attribute) override {
    touched_ = true;
    model_.Feed(EncodeCell(row, column, ScreenCell{character, attribute}, row_, column_));
  }
  void SetCursor(int row, int column) override {
    touched_ = true;
    row_ = row;
    column_ = column;
    model_.Feed("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H");
  }
  void SetCursorShape(uint16_t shape) override {
    touched_ = true;
    // A start line below the end line hides the cursor.
    model_.Feed(((shape >> 8) & 0x1F) > (shape & 0x1F) ? "\x1b[?25l" : "\x1b[?25h");
  }
  uint16_t ReadKey() override {
    Show();
    int key = shell_.terminal.ReadKey();
    return key < 0 ? uint16_t(pc_key::kEscape) : uint16_t(key);
  }
  bool KeyWaiting() override {
    Show();
    return shell_.terminal.KeyWaiting();
  }
  void Pause(int milliseconds) override {
    Show();
    shell_.terminal.Pause(milliseconds);
  }
  void Show() {
    model_.CopyTo(shell_.screen());
    shell_.terminal.Show();
  }
  // A call begins: the cursor as the child left it; nothing drawn yet.
  void BeginCall() {
    VTermPos cursor = model_.Cursor();
    row_ = cursor.row;
    column_ = cursor.col;
    touched_ = false;
  }
  bool touched() const { return touched_; }

 private:
  ChildTerminal& model_;
  Shell& shell_;
  int row_ = 0, column_ = 0;
  bool touched_ = false;
};

struct ChildResult {
  int dosError = 0;  // the child could not be started: the DOS error number
  bool signalled = false;
  int signal = 0;
  int status = 0;
};

// How long zte waits for the output a child wrote before a service call.
constexpr long kMarkerPatienceMs = 500;

long NowMilliseconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1'000'000L;
}

int DosErrorOf(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: return 2;
    case ENOMEM: return 8;
    case E2BIG: return 10;
    case ENOEXEC: return 11;
    case EACCES: case EPERM: return 5;
    default: return 31;
  }
}

// Runs `path` with `arguments` on a new pseudo-terminal whose screen starts
// as zte's screen; keys typed go to it and its output is drawn on zte's
// screen, until it ends. A stop signal to zte ends the child.
ChildResult RunOnTerminal(Shell& shell, const std::string& path, const std::vector<std::string>& arguments) {
  ChildResult result;
  Screen& screen = shell.screen();
  shell.terminal.Show();
  struct winsize size {};
  size.ws_row = kScreenRows;
  size.ws_col = kScreenColumns;
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    result.dosError = 4;  // no handle left
    return result;
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(master);
    ::close(slave);
    result.dosError = 4;
    return result;
  }
  std::vector<std::string> words;
  words.push_back(path);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string typedAhead = shell.terminal.TakeBufferedBytes();
  // The service channel: the image file and one end of a socket pair.
  int channel[2] = {-1, -1};
  int imageFd = shell.services.imageFd();
  if (imageFd >= 0 && ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) channel[0] = channel[1] = -1;

  pid_t child = ::fork();
  if (child == 0) {
    if (channel[1] >= 0) {
      ::fcntl(imageFd, F_SETFD, 0);
      ::fcntl(channel[1], F_SETFD, 0);
      std::string handed = std::to_string(imageFd) + "," + std::to_string(channel[1]);
      ::setenv(kServiceChannelVariable, handed.c_str(), 1);
    }
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    if (slave > 2) ::close(slave);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGPIPE}) ::sigaction(number, &defaults, nullptr);
    ::setenv("TERM", "xterm", 1);
    ::execv(path.c_str(), argv.data());
    int error = errno;
    ssize_t written = ::write(report[1], &error, sizeof error);
    (void)written;
    ::_exit(127);
  }
  ::close(slave);
  ::close(report[1]);
  if (channel[1] >= 0) ::close(channel[1]);
  int requests = channel[0];
  struct CloseRequests {
    int fd;
    ~CloseRequests() {
      if (fd >= 0) ::close(fd);
    }
  } closeRequests{requests};
  if (child < 0) {
    ::close(master);
    ::close(report[0]);
    result.dosError = 8;
    return result;
  }
  int execError = 0;
  ssize_t got;
  do got = ::read(report[0], &execError, sizeof execError);
  while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == ssize_t(sizeof execError)) {
    ::waitpid(child, nullptr, 0);
    ::close(master);
    result.dosError = DosErrorOf(execError);
    return result;
  }

  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ChildTerminal model;
  model.AnswerTo(&master);
  model.Feed(EncodeScreen(screen));
  RunView view(model, shell);
  MarkerFilter filter(model);
  long callsAnswered = 0;
  if (!typedAhead.empty()) WriteAll(master, typedAhead.data(), typedAhead.size());
  int input = shell.terminal.inputFd();
  bool ended = false, masterOpen = true;
  int waitStatus = 0;
  while (masterOpen) {
    if (!ended) {
      pid_t done = ::waitpid(child, &waitStatus, WNOHANG);
      if (done == child) ended = true;
    }
    if (!ended && ZteStopRequested()) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &waitStatus, 0);
      ended = true;
    }
    struct pollfd fds[3] = {{master, POLLIN, 0}, {input, POLLIN, 0}, {requests, POLLIN, 0}};
    int ready = ::poll(fds, ended ? 1 : requests >= 0 ? 3 : 2, ended ? 50 : 100);
    if (ready < 0 && errno != EINTR) break;
    bool drew = false;
    auto drain = [&] {
      char bytes[4096];
      for (;;) {
        ssize_t n = ::read(master, bytes, sizeof bytes);
        if (n > 0) {
          filter.Take(bytes, size_t(n));
          drew = true;
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) masterOpen = false;  // EIO: every holder of the terminal is gone
        break;
      }
    };
    // Reads the child's output up to the marker of the call being answered
    // (a while at most: a child whose output goes elsewhere sends none).
    auto drainToMarker = [&] {
      long until = NowMilliseconds() + kMarkerPatienceMs;
      drain();
      while (masterOpen && filter.markers() <= callsAnswered && NowMilliseconds() < until) {
        struct pollfd p = {master, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) drain();
      }
    };
    if (ready > 0 && !ended && requests >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      // A service call: what the child wrote before it is drawn first.
      uint8_t vector;
      Registers registers;
      if (ReadServiceCall(requests, vector, registers)) {
        drainToMarker();
        ++callsAnswered;
        view.BeginCall();
        shell.services.Answer(vector, registers, view);
        AnswerServiceCall(requests, registers);
        drew |= view.touched();
      } else {
        ::close(requests);  // the child closed its end
        requests = closeRequests.fd = -1;
      }
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      drain();
    } else if (ended) {
      break;  // the child has ended and nothing more is coming
    }
    if (!ended && ready > 0 && (fds[1].revents & POLLIN)) {
      char bytes[256];
      ssize_t n = ::read(input, bytes, sizeof bytes);
      if (n > 0) WriteAll(master, bytes, size_t(n));
    }
    if (drew) {
      model.CopyTo(screen);
      shell.terminal.Show();
    }
  }
  if (!ended) {
    // The terminal closed while the child goes on (it closed its output):
    // it is waited for, ended if a stop signal comes.
    while (::waitpid(child, &waitStatus, WNOHANG) == 0) {
      if (ZteStopRequested()) ::kill(child, SIGKILL);
      ::usleep(20'000);
    }
  }
  ::close(master);
  filter.Flush();
  model.CopyTo(screen);
  shell.terminal.Show();
  if (WIFSIGNALED(waitStatus)) {
    result.signalled = true;
    result.signal = WTERMSIG(waitStatus);
  } else if (WIFEXITED(waitStatus)) {
    result.status = WEXITSTATUS(waitStatus);
  }
  return result;
}

void DosErrorLine(Shell& shell, int error, const std::string& reasonFor2) {
  std::string reason;
  switch (error) {
    case 2: reason = reasonFor2; break;
    case 8: reason = "Insufficent Memory"; break;
    case 10: reason = "Invalid Environment"; break;
    case 11: reason = "Invalid Format"; break;
    default: break;
  }
  Screen& screen = shell.screen();
  screen.LineEnd();
  screen.Write("DOS Error #" + std::to_string(error) + " - " + reason);
  screen.LineEnd();
}

// A child that ended by a signal is told of, so that a crash is never
// taken for a quiet end.
void SignalLine(Shell& shell, const ChildResult& result) {
  if (!result.signalled) return;
  Screen& screen = shell.screen();
  if (screen.column() != 0) screen.LineEnd();
  const char* name = ::strsignal(result.signal);
  screen.Write("The program ended by signal " + std::to_string(result.signal) + " (" +
               std::string(name != nullptr ? name : "unknown") + ")");
  screen.LineEnd();
}

void StartBelow(Shell& shell) {
  Screen& screen = shell.screen();
  screen.SetCursor(24, 0);
  screen.SetTextColour(15);
  screen.LineEnd();
  screen.LineEnd();
}

// After a run and a DOS shell: the last execution screen, the cursor offset
// read back, the closing bar.
void AfterChild(Shell& shell, bool readOffset) {
  Screen& screen = shell.screen();
  shell.state.lastRunScreen = screen.Save();
  shell.state.lastRunScreenSaved = true;
  if (readOffset) {
    long number = NumberBeforeCursor(screen.RowText(screen.row(), 0, screen.column()));
    uint16_t offset = uint16_t(number & 0xFFFF);
    if (offset != 0) shell.kit.cursorOffset = EditorOffsetOf(shell.kit.text(), offset);
  }
  if (screen.row() == kScreenRows - 1) screen.LineEnd();
  shell.MessageBar("Press any key to return to editor");
  shell.WaitKey();
}

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

}  // namespace

long NumberBeforeCursor(std::string_view row) {
  size_t space = row.rfind(' ');
  std::string_view word = space == std::string_view::npos ? row : row.substr(space + 1);
  size_t at = 0;
  while (at < word.size() && word[at] == ' ') ++at;
  bool negative = false;
  if (at < word.size() && (word[at] == '-' || word[at] == '+')) negative = word[at++] == '-';
  if (at == word.size()) return 0;
  long value = 0;
  for (; at < word.size(); ++at) {
    if (word[at] < '0' || word[at] > '9') return 0;
    value = value * 10 + (word[at] - '0');
    if (value > INT_MAX) return 0;  // beyond a long integer: not a valid number
  }
  return negative ? -value : value;
}

size_t EditorOffsetOf(const TextBuffer& text, size_t interpreterOffset) {
  if (!text.LfOnly()) return interpreterOffset;
  size_t seen = 0, i = 0;
  for (; i < text.size() && seen < interpreterOffset; ++i) seen += text.At(i) == '\n' ? 2 : 1;
  return i;
}

std::string LocateInterpreter(const ZteSettings& settings) {
  if (!settings.interpreter.empty()) return IsExecutableFile(settings.interpreter) ? settings.interpreter : "";
  std::string self = settings.selfPath;
  size_t slash = self.rfind('/');
  if (slash != std::string::npos) {
    std::string beside = self.substr(0, slash + 1) + "zantic";
    if (IsExecutableFile(beside)) return beside;
  }
  return SearchPath("zantic");
}

std::string LocateTransfer(const ZteSettings& settings) {
  if (!settings.transfer.empty()) {
    if (settings.transfer.find('/') != std::string::npos) {
      return IsExecutableFile(settings.transfer) ? settings.transfer : "";
    }
    return SearchPath(settings.transfer);
  }
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return "";
  std::string found;
  while (struct dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, "FT.COM") == 0 && IsExecutableFile(std::string("./") + entry->d_name)) {
      if (found.empty() || std::string(entry->d_name) < found) found = entry->d_name;
    }
  }
  ::closedir(dir);
  return found.empty() ? "" : "./" + found;
}

void RunProgram(Shell& shell) {
  ShellState& state = shell.state;
  shell.SaveIfModified();
  shell.MessageBar("Executing: " + state.interpreterName + " " + state.editorFileName + " " + state.parameterLine);
  StartBelow(shell);
  std::string interpreter = LocateInterpreter(shell.settings);
  ChildResult result;
  if (interpreter.empty()) {
    result.dosError = 2;
  } else {
    std::vector<std::string> arguments{state.enteredName};
    for (const std::string& word : SplitWords(state.parameterLine)) arguments.push_back(word);
    arguments.push_back("-ZTE");
    result = RunOnTerminal(shell, interpreter, arguments);
  }
  if (result.dosError != 0) DosErrorLine(shell, result.dosError, "Can not locate " + state.interpreterName + ".EXE");
  SignalLine(shell, result);
  AfterChild(shell, result.dosError == 0);
}

void DosShell(Shell& shell) {
  shell.SaveIfModified();
  shell.MessageBar("Executing DOS: Enter EXIT to return to ZTE");
  Screen& screen = shell.screen();
  screen.SetCursor(24, 0);
  screen.SetTextAttribute(0x07);
  screen.LineEnd();
  shell.terminal.Show();
  const char* command = std::getenv("COMSPEC");
  if (command == nullptr || *command == 0) command = std::getenv("SHELL");
  if (command == nullptr || *command == 0) command = "/bin/sh";
  // The shell has the real terminal, in the mode the user had it.
  int out = shell.terminal.outputFd();
  WriteAll(out, "\x1b[0m\x1b[?25h\r\n", 12);
  shell.terminal.Suspend();
  pid_t child = ::fork();
  if (child == 0) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGPIPE}) ::sigaction(number, &defaults, nullptr);
    ::execl(command, command, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (child > 0) {
    // zte waits, leaving Ctrl-C and the like to the shell.
    struct sigaction ignore {}, oldInt {}, oldQuit {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);
    int status;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
  }
  shell.terminal.Resume();
  // What the shell left on the terminal stays readable until a key: the bar
  // goes below it; the editor's screen is drawn anew afterwards.
  std::string bar = "\r\n\x1b[0;30;47m";
  std::string text = "Press any key to return to editor";
  text.resize(kScreenColumns - 1, ' ');
  bar += text + "\x1b[0m";
  WriteAll(out, bar.data(), bar.size());
  shell.terminal.ReadKey();  // zte's screen is not drawn over it meanwhile
  shell.terminal.Invalidate();
}

void ShowLastRunScreen(Shell& shell) {
  if (!shell.state.lastRunScreenSaved) return;
  shell.screen().Restore(shell.state.lastRunScreen);
  shell.WaitKey();
}

void EditParameterLine(Shell& shell) {
  ShellState& state = shell.state;
  FieldLayout layout;
  layout.row = 24;
  layout.column = 0;
  layout.visibleWidth = 69;
  layout.maxLength = 128;
  layout.promptAttribute = state.promptAttribute;
  layout.fieldAttribute = state.fieldAttribute;
  layout.controlAttribute = state.controlAttribute;
  EditField(shell.terminal, "Parameters:", state.parameterLine, layout);
}

void Transfer(Shell& shell, bool send) {
  ShellState& state = shell.state;
  shell.SaveIfModified();
  std::string name = state.editorFileName.substr(0, 79);
  std::string argument = name;
  if (!send) {
    size_t split = name.find_last_of("\\/:");
    argument = split == std::string::npos ? name : name.substr(split + 1);
    state.enteredName = argument;
  }
  shell.MessageBar(send ? "Transmitting: " + state.editorFileName : "Receiving: " + argument);
  StartBelow(shell);
  std::string program = LocateTransfer(shell.settings);
  ChildResult result;
  if (program.empty()) {
    result.dosError = 2;
  } else {
    result = RunOnTerminal(shell, program, {send ? "/T" : "/R", argument});
  }
  if (result.dosError != 0) DosErrorLine(shell, result.dosError, "Can not locate FT.COM");
  SignalLine(shell, result);
  shell.TreatLoadResult(shell.kit.LoadFile(state.enteredName));
  // The reload clears the screen: the reason why no transfer took place is
  // shown again, so that it can be read.
  if (result.dosError != 0) {
    shell.screen().SetCursor(22, 0);
    DosErrorLine(shell, result.dosError, "Can not locate FT.COM");
  }
  StartBelow(shell);
  shell.MessageBar("Press any key to return to editor");
  shell.WaitKey();
}

}  // namespace zantic

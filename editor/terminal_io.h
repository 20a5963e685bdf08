// zte on the host terminal: raw mode (no echo, no line editing, no signal
// keys, no flow control, so that Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-Z are
// editing keys), keys decoded by libtermkey into the PC's key codes, and the
// screen painted by difference. The terminal is given back as it was when
// the object goes, also when zte leaves by a stop signal.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "editor/editor_keys.h"
#include "editor/screen.h"

typedef struct TermKey TermKey;

namespace zantic {

class HostTerminal final : public EditorTerminal {
 public:
  HostTerminal(int inputFd, int outputFd);
  ~HostTerminal() override;
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;

  Screen& screen() override { return screen_; }
  void Show() override;
  void Invalidate() override { painter_.Invalidate(); }
  int ReadKey(int milliseconds = -1) override;
  void Pause(int milliseconds) override;
  // Whether a key is waiting (it stays for the next ReadKey).
  bool KeyWaiting();

  // The terminal as the user had it (for a shell or a child's own program),
  // and back to zte's raw mode afterwards.
  void Suspend();
  void Resume();
  // Leaves the screen as it stands, colours reset, cursor shown.
  void Finish();

  int inputFd() const { return inputFd_; }
  int outputFd() const { return outputFd_; }
  // The bytes that libtermkey holds already read (typed ahead before a child
  // started); they belong to the child.
  std::string TakeBufferedBytes();
  // The window size of the host terminal (rows, columns), 25 x 80 when unknown.
  void WindowSize(int& rows, int& columns) const;

 private:
  bool Raw();
  int inputFd_, outputFd_;
  bool haveSettings_ = false;
  struct termios saved_ {};
  TermKey* termkey_ = nullptr;
  Screen screen_;
  TerminalPainter painter_;
  int pendingKey_ = 0;
};

// Whether a stop signal (SIGTERM, SIGHUP) has come; installs the handlers the
// first time.
bool ZteStopRequested();
void InstallZteSignals();

}  // namespace zantic

/*
 * Answers interrupts 60h and 61h inside the running process. Two handlers share one host object,
 * which joins the machine, a console adapter and the service settings. A call goes from the
 * machine's dispatcher to the screen or machine service for its AH, which works on the caller's
 * registers and reaches the devices through the adapter.
 */
#include "editor/emulation/in_process_services.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "editor/emulation/machine_services.h"
#include "editor/emulation/screen_services.h"
#include "platform/bios_services.h"
#include "platform/host_signals.h"
#include "platform/terminal_presenter.h"

namespace zantic {

namespace {

// The service console over the interpreter's own console: cells go into the
// screen memory (which the presenter shows, or on a pipe only keeps), keys
// come through the BIOS keyboard buffer, sounds from the speaker.
class InProcessConsole final : public ServiceConsole {
 public:
  InProcessConsole(Machine& machine, const InProcessDevices& devices) : machine_(machine), devices_(devices) {}

  int Rows() const override { return devices_.console->Rows(); }
  int Columns() const override { return devices_.console->Columns(); }

  void SetCursor(int row, int column) override { devices_.console->SetCursor(row, column); }
  int CursorRow() const override { return devices_.console->Row(); }
  int CursorColumn() const override { return devices_.console->Column(); }
  // Goes through interrupt 10h with a fresh register set, so the registers of the service's caller
  // stay untouched.
  void SetCursorShape(uint16_t shape) override {
    Registers r;
    r.set_ah(0x01);
    r.cx = shape;
    machine_.Interrupt(0x10, r);
  }

  void PutCell(int row, int column, uint8_t character, uint8_t attribute) override {
    devices_.console->PutCell(row, column, character, attribute);
    devices_.console->presenter().ScreenChanged();
  }
  // A position off the screen gives a default cell, since ScreenCopy asks for 40 x 8 cells
  // whatever the console's size.
  ServiceCell CellAt(int row, int column) const override {
    if (row < 0 || row >= Rows() || column < 0 || column >= Columns()) return ServiceCell{};
    return {devices_.console->CharAt(row, column), devices_.console->AttributeAt(row, column)};
  }

  uint16_t ReadKey() override {
    devices_.console->Flush();
    return WaitForKey(machine_, *devices_.keyboard);
  }
  // The keyboard is fed first because the answer comes from the machine's own key state.
  bool KeyWaiting() override {
    devices_.keyboard->Feed(machine_, false);
    return machine_.KeyWaiting();
  }

  // False makes Alarm and Dial stop early and MessageWindow skip its wait for a key.
  bool Sound(int hertz, int milliseconds) override {
    devices_.console->Flush();
    return devices_.speaker->Play(hertz, milliseconds);
  }

  // The qualifier is needed: a plain TakeBreak() would find this member and recurse without end.
  bool TakeBreak() override { return zantic::TakeBreak(); }

  ClockReading Now() const override { return devices_.clock->Now(); }

  void Announce(const uint8_t* text, size_t length) override {
    if (!devices_.announceMessages) return;
    // An empty std::function throws when called, hence the test.
    if (devices_.beforeAnnounce) devices_.beforeAnnounce();
    // Code page 437 as UTF-8, the control positions as their glyphs, so that
    // the text stays one line whatever it holds.
    std::string line;
    for (size_t i = 0; i < length; ++i) {
      const Utf8Glyph& glyph = Cp437Glyph(text[i]);
      if (text[i] >= 0x20 && text[i] < 0x7F) {
        line += char(text[i]);
      } else {
        line.append(glyph.bytes, glyph.length);
      }
    }
    line += '\n';
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
      // A write may take only part: of 30 bytes, 12 taken leave 18 for the next round.
      ssize_t n = ::write(STDERR_FILENO, data, left);
      if (n < 0 && errno == EINTR) continue;
      // Any failure but an interrupted call drops the rest of the line, and the service carries
      // on.
      if (n <= 0) return;
      data += n;
      left -= size_t(n);
    }
  }

 private:
  Machine& machine_;
  InProcessDevices devices_;
};

// Members are initialised in declaration order, so console and settings must stand before the
// context built from them.
struct InProcessHost {
  InProcessHost(Machine& machine, const InProcessDevices& devices)
      : console(machine, devices), context{machine, console, settings} {}
  InProcessConsole console;
  ServiceSettings settings;
  ServiceContext context;
};

}  // namespace

void InstallInProcessServices(Machine& machine, const InProcessDevices& devices) {
  // Each handler holds a reference, so the host outlives this function and settings persist
  // between interrupts.
  auto host = std::make_shared<InProcessHost>(machine, devices);
  PlaceVersionText(machine);
  machine.SetHandler(0x60, [host](Machine&, Registers& r) { AnswerScreenService(host->context, r); });
  machine.SetHandler(0x61, [host](Machine&, Registers& r) { AnswerMachineService(host->context, r); });
}

}  // namespace zantic

// zte's side of the Portfolio services: the machine image that a child
// interpreter shares (a shared memory file), the interrupt vectors 60h, 61h
// and 62h pointed at the editor's handlers for the whole run of the editor,
// and the answers to a child's service calls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/machine.h"

namespace zantic {

// The far pointer of the editor's handler of vector n (n = 60h..62h): a
// place in the ROM segment, so that a program that looks at the vectors sees
// the editor's own.
constexpr uint16_t kEditorHandlerOffset = 0xFF60;

// What the services draw on and read keys from while a child runs: the
// screen the user sees (the run's terminal model) and zte's keyboard.
class ServiceView {
 public:
  virtual ~ServiceView() = default;
  // A cell written where it stands (the child's screen memory is written by
  // the host too) and the cursor placed.
  virtual void PutCell(int row, int column, uint8_t character, uint8_t attribute) = 0;
  virtual void SetCursor(int row, int column) = 0;
  virtual void SetCursorShape(uint16_t shape) = 0;
  // A key (character low, scan code high); Escape when no key can come.
  virtual uint16_t ReadKey() = 0;
  virtual bool KeyWaiting() = 0;
  virtual void Pause(int milliseconds) = 0;
};

class ServiceHost {
 public:
  ServiceHost();
  ~ServiceHost();
  ServiceHost(const ServiceHost&) = delete;
  ServiceHost& operator=(const ServiceHost&) = delete;

  Machine& machine() { return *machine_; }
  // The shared memory file of the image, -1 when the host has none (the
  // image is then zte's own and no child can share it).
  int imageFd() const { return imageFd_; }

  // Saves the three vectors as found and points them at the handlers.
  void InstallVectors();
  // Puts the saved vectors back (once; later calls do nothing).
  void RestoreVectors();
  uint32_t Vector(int number) const;

  // Answers a child's call on vector 60h, 61h or 62h.
  void Answer(uint8_t vector, Registers& registers, ServiceView& view);

 private:
  int imageFd_ = -1;
  uint8_t* image_ = nullptr;
  std::unique_ptr<Machine> machine_;
  std::array<uint32_t, 3> saved_{};
  bool installed_ = false;
  struct Settings;
  std::unique_ptr<Settings> settings_;
};

}  // namespace zantic

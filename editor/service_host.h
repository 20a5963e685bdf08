// zte's side of the Portfolio services: the machine image that a child
// interpreter shares, the interrupt vectors 60h, 61h and 62h pointed at the
// editor's handlers for the whole run of the editor, and the request channel
// over which a child's service call is answered.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/machine.h"

namespace zantic {

// The far pointer of the editor's handler of vector n (n = 60h..62h): a
// place in the ROM segment that holds no code of the image, so that a
// program that looks at the vectors sees the editor's own.
constexpr uint16_t kEditorHandlerOffset = 0xFF60;

class ServiceHost {
 public:
  ServiceHost();
  ~ServiceHost();

  Machine& machine() { return *machine_; }

  // Saves the three vectors as found and points them at the handlers.
  void InstallVectors();
  // Puts the saved vectors back (once; later calls do nothing).
  void RestoreVectors();
  uint32_t Vector(int number) const;

 private:
  std::unique_ptr<Machine> machine_;
  std::array<uint32_t, 3> saved_{};
  bool installed_ = false;
};

}  // namespace zantic

#include "editor/service_host.h"

namespace zantic {

namespace {
constexpr int kFirstVector = 0x60;
}  // namespace

ServiceHost::ServiceHost() : machine_(std::make_unique<Machine>(MachineKind::kPc)) {}

ServiceHost::~ServiceHost() { RestoreVectors(); }

uint32_t ServiceHost::Vector(int number) const {
  const Machine& m = *machine_;
  uint16_t offset = m.Read16(0, uint16_t(number * 4));
  uint16_t segment = m.Read16(0, uint16_t(number * 4 + 2));
  return uint32_t(segment) << 16 | offset;
}

void ServiceHost::InstallVectors() {
  if (installed_) return;
  for (int i = 0; i < 3; ++i) {
    int number = kFirstVector + i;
    saved_[size_t(i)] = Vector(number);
    machine_->Write16(0, uint16_t(number * 4), uint16_t(kEditorHandlerOffset + i));
    machine_->Write16(0, uint16_t(number * 4 + 2), kRomSegment);
  }
  installed_ = true;
}

void ServiceHost::RestoreVectors() {
  if (!installed_) return;
  for (int i = 0; i < 3; ++i) {
    int number = kFirstVector + i;
    machine_->Write16(0, uint16_t(number * 4), uint16_t(saved_[size_t(i)] & 0xFFFF));
    machine_->Write16(0, uint16_t(number * 4 + 2), uint16_t(saved_[size_t(i)] >> 16));
  }
  installed_ = false;
}

}  // namespace zantic

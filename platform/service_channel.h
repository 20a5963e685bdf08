// The editor's service channel. When zte runs the interpreter, the machine's
// memory image is a shared memory file that both map, so every pointer a
// service receives (DS:SI, DS:DX) is read where it stands; a service call on
// 60h, 61h or 62h is the registers sent over a socket to zte and answered
// synchronously with the registers as the handler left them.
//
// zte hands both down to the child in the variable ZANTIC_SERVICE_CHANNEL as
// "IMAGE,SOCKET" (two open file descriptors).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/machine.h"

namespace zantic {

constexpr char kServiceChannelVariable[] = "ZANTIC_SERVICE_CHANNEL";

// One call on the wire: the vector and the register file; the answer is the
// register file alone.
struct ServiceWire {
  uint8_t vector;
  uint8_t unused;
  uint16_t ax, bx, cx, dx, si, di, bp, ds, es, flags;
};
static_assert(sizeof(ServiceWire) == 22);

ServiceWire ToWire(uint8_t vector, const Registers& registers);
Registers FromWire(const ServiceWire& wire);

// A new shared memory file of kMemorySize bytes, or -1.
int CreateImageFile();
// Maps an image file; nullptr when it cannot be mapped.
uint8_t* MapImageFile(int fd);
void UnmapImageFile(uint8_t* image);

// The channel handed down by zte, taken out of the environment (the variable
// is removed and both descriptors closed on exec, so nothing the program
// starts inherits them). Nothing when the variable is absent or wrong.
struct HandedChannel {
  int imageFd;
  int socketFd;
  uint8_t* image;
};
std::optional<HandedChannel> TakeHandedChannel();

// Written to the terminal just before each call, after the screen's output:
// zte reads its pseudo-terminal up to it, so that everything the program
// showed before the call is drawn before the service draws. An operating
// system command that terminals ignore; zte never shows it.
constexpr char kServiceSyncMarker[] = "\x1b]7770;zte\x07";

// The child's side: the handlers of 60h, 61h and 62h send the call and wait
// for the answer. `before` runs first (the screen's output written out), then
// the marker goes to `terminalFd` (when >= 0), `after` runs once the answer is
// in and only when the service changed the screen memory or the cursor. A
// closed channel (zte gone) leaves the registers unchanged. The break query
// (61h AH 2Fh) is answered here as the editor answers it: never a break, so
// that the main loop's frequent query costs no round trip.
void InstallChannelServices(Machine& machine, int socketFd, int terminalFd, std::function<void()> before,
                            std::function<void()> after);

// zte's side: one call read (false at the end of the channel) and its answer.
bool ReadServiceCall(int socketFd, uint8_t& vector, Registers& registers);
bool AnswerServiceCall(int socketFd, const Registers& registers);

}  // namespace zantic

/*
 * Carries service interrupts between two processes that share the machine's memory. The
 * interpreter takes the channel from its environment and installs handlers that send the registers
 * and block until an answer comes; the other process reads a call, serves it and answers. Messages
 * carry no sequence number, so each call needs exactly one answer before the next is read.
 */
#include "platform/service_channel.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zantic {

namespace {
constexpr size_t kTextScreenBytes = 80 * 25 * 2;
}  // namespace

ServiceWire ToWire(uint8_t vector, const Registers& r) {
  return ServiceWire{vector, 0, r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.ds, r.es, r.flags};
}

Registers FromWire(const ServiceWire& w) {
  Registers r;
  r.ax = w.ax;
  r.bx = w.bx;
  r.cx = w.cx;
  r.dx = w.dx;
  r.si = w.si;
  r.di = w.di;
  r.bp = w.bp;
  r.ds = w.ds;
  r.es = w.es;
  r.flags = w.flags;
  return r;
}

int CreateImageFile() {
  int fd = ::memfd_create("zantic-image", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (::ftruncate(fd, kMemorySize) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

uint8_t* MapImageFile(int fd) {
  struct stat info;
  // Touching a mapping beyond the end of its file raises SIGBUS, so a file that is too short is
  // refused.
  if (::fstat(fd, &info) != 0 || info.st_size < off_t(kMemorySize)) return nullptr;
  void* image = ::mmap(nullptr, kMemorySize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return image == MAP_FAILED ? nullptr : static_cast<uint8_t*>(image);
}

void UnmapImageFile(uint8_t* image) {
  if (image != nullptr) ::munmap(image, kMemorySize);
}

std::optional<HandedChannel> TakeHandedChannel() {
  const char* value = std::getenv(kServiceChannelVariable);
  if (value == nullptr) return std::nullopt;
  int imageFd = -1, socketFd = -1;
  char tail = 0;
  // The extra %c catches trailing text: "5,6" converts two items and passes, "5,6x" converts three
  // and is refused. `value` points into the environment, so it is parsed before the variable is
  // removed.
  bool read = std::sscanf(value, "%d,%d%c", &imageFd, &socketFd, &tail) == 2 && imageFd >= 0 && socketFd >= 0;
  ::unsetenv(kServiceChannelVariable);
  // F_GETFD fails for a number that is not an open descriptor.
  if (!read || ::fcntl(imageFd, F_GETFD) < 0 || ::fcntl(socketFd, F_GETFD) < 0) return std::nullopt;
  ::fcntl(imageFd, F_SETFD, FD_CLOEXEC);
  ::fcntl(socketFd, F_SETFD, FD_CLOEXEC);
  uint8_t* image = MapImageFile(imageFd);
  if (image == nullptr) return std::nullopt;
  return HandedChannel{imageFd, socketFd, image};
}

void InstallChannelServices(Machine& machine, int socketFd, int terminalFd, std::function<void()> before,
                            std::function<void()> after) {
  for (uint8_t vector : {uint8_t(0x60), uint8_t(0x61), uint8_t(0x62)}) {
    machine.SetHandler(vector, [=](Machine& m, Registers& registers) {
      // Answered before any output is flushed or marker written.
      if (vector == 0x61 && registers.ah() == 0x2F) {
        registers.set_al(0);
        return;
      }
      // The order matters: the marker must follow the output that it closes off.
      if (before) before();
      if (terminalFd >= 0) {
        ssize_t written;
        do written = ::write(terminalFd, kServiceSyncMarker, sizeof kServiceSyncMarker - 1);
        while (written < 0 && errno == EINTR);
      }
      // The screen memory and cursor as they were: `after` runs only when
      // the service changed them.
      uint8_t screen[kTextScreenBytes + 2];
      std::memcpy(screen, m.image() + Machine::Linear(kTextScreenSegment, 0), kTextScreenBytes);
      screen[kTextScreenBytes] = uint8_t(m.CursorRow());
      screen[kTextScreenBytes + 1] = uint8_t(m.CursorColumn());
      ServiceWire call = ToWire(vector, registers);
      ssize_t sent;
      // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
      // the process.
      do sent = ::send(socketFd, &call, sizeof call, MSG_NOSIGNAL);
      while (sent < 0 && errno == EINTR);
      if (sent != ssize_t(sizeof call)) return;
      ServiceWire answer;
      ssize_t got;
      do got = ::recv(socketFd, &answer, sizeof answer, 0);
      while (got < 0 && errno == EINTR);
      // A closed socket gives 0 and fails this test too; the registers are replaced only by a
      // whole answer.
      if (got != ssize_t(sizeof answer)) return;
      registers = FromWire(answer);
      // The service draws straight into the shared image, so comparing it with the copy shows what
      // it changed.
      bool changed = std::memcmp(screen, m.image() + Machine::Linear(kTextScreenSegment, 0), kTextScreenBytes) != 0 ||
                     screen[kTextScreenBytes] != m.CursorRow() || screen[kTextScreenBytes + 1] != m.CursorColumn();
      if (changed && after) after();
    });
  }
}

bool ReadServiceCall(int socketFd, uint8_t& vector, Registers& registers) {
  ServiceWire call;
  ssize_t got;
  do got = ::recv(socketFd, &call, sizeof call, 0);
  while (got < 0 && errno == EINTR);
  if (got != ssize_t(sizeof call)) return false;
  vector = call.vector;
  registers = FromWire(call);
  return true;
}

bool AnswerServiceCall(int socketFd, const Registers& registers) {
  // The vector is 0 because the receiver's FromWire ignores it.
  ServiceWire answer = ToWire(0, registers);
  ssize_t sent;
  do sent = ::send(socketFd, &answer, sizeof answer, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  return sent == ssize_t(sizeof answer);
}

}  // namespace zantic

// The editor's service channel: a call on 60h, 61h or 62h is the registers
// sent over a socket and answered by the host, the memory shared through the
// image file, and the screen hook run only when the service changed the screen.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/service_channel.h"

namespace zantic {
namespace {

TEST(ServiceChannel, RegistersTravelBothWays) {
  Registers r;
  r.ax = 0x0F01;
  r.bx = 2;
  r.cx = 3;
  r.dx = 0x0504;
  r.si = 6;
  r.di = 7;
  r.bp = 8;
  r.ds = 0x1000;
  r.es = 0xB800;
  r.flags = 1;
  ServiceWire wire = ToWire(0x60, r);
  EXPECT_EQ(wire.vector, 0x60);
  Registers back = FromWire(wire);
  EXPECT_EQ(back.ax, r.ax);
  EXPECT_EQ(back.dx, r.dx);
  EXPECT_EQ(back.es, r.es);
  EXPECT_EQ(back.flags, r.flags);
}

TEST(ServiceChannel, CallsAreAnsweredOverTheSharedImage) {
  int image = CreateImageFile();
  ASSERT_GE(image, 0);
  uint8_t* childView = MapImageFile(image);
  uint8_t* hostView = MapImageFile(image);
  ASSERT_NE(childView, nullptr);
  ASSERT_NE(hostView, nullptr);
  Machine child(MachineKind::kPc, childView);
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets), 0);
  // The host: reads the text at DS:SI in its own view, writes its length
  // to AX; for 61h it also writes a cell of the text screen.
  std::thread host([&] {
    uint8_t vector;
    Registers r;
    while (ReadServiceCall(sockets[1], vector, r)) {
      uint32_t at = Machine::Linear(r.ds, r.si);
      uint16_t length = 0;
      while (hostView[at + length] != 0) ++length;
      r.ax = length;
      if (vector == 0x61) hostView[Machine::Linear(kTextScreenSegment, 0)] = 'Z';
      AnswerServiceCall(sockets[1], r);
    }
  });
  int before = 0, after = 0;
  InstallChannelServices(child, sockets[0], -1, [&] { ++before; }, [&] { ++after; });
  const char text[] = "HELLO";
  for (size_t i = 0; i < sizeof text; ++i) child.Write8(kDataSegment, uint16_t(0x200 + i), uint8_t(text[i]));
  Registers r;
  r.ds = kDataSegment;
  r.si = 0x200;
  child.Interrupt(0x60, r);
  EXPECT_EQ(r.ax, 5);
  EXPECT_EQ(after, 0);  // nothing on the screen changed
  child.Interrupt(0x61, r);
  EXPECT_EQ(child.Read8(kTextScreenSegment, 0), 'Z');
  EXPECT_EQ(before, 2);
  EXPECT_EQ(after, 1);
  // The break query never goes over the channel: the editor never reports one.
  r.ax = 0x2FFF;
  child.Interrupt(0x61, r);
  EXPECT_EQ(r.ax, 0x2F00);
  EXPECT_EQ(before, 2);
  // zte gone: the call returns with the registers as they were.
  ::shutdown(sockets[1], SHUT_RDWR);
  host.join();
  r.ax = 0x1234;
  child.Interrupt(0x62, r);
  EXPECT_EQ(r.ax, 0x1234);
  ::close(sockets[0]);
  ::close(sockets[1]);
  UnmapImageFile(hostView);
  ::close(image);
  // childView stays mapped for `child`, which never frees it.
}

}  // namespace
}  // namespace zantic

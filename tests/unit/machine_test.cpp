#include <gtest/gtest.h>

#include "platform/machine.h"

namespace zantic {
namespace {

TEST(MachineKeyboardBuffer, KeysComeOutInOrderAndTheBufferHoldsFifteen) {
  Machine machine(MachineKind::kPc);
  uint16_t key = 0;
  EXPECT_FALSE(machine.PopKey(key));
  // 16 slots of which one stays free to tell full from empty.
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(machine.PushKey(uint16_t(0x1E00 + i))) << i;
  EXPECT_FALSE(machine.PushKey(0x1234));
  for (int i = 0; i < 15; ++i) {
    ASSERT_TRUE(machine.PopKey(key));
    EXPECT_EQ(key, 0x1E00 + i);
  }
  EXPECT_FALSE(machine.KeyWaiting());
}

TEST(MachineKeyboardBuffer, FlushSetsTailToHeadAndPokedPointersStayInside) {
  Machine machine(MachineKind::kPc);
  machine.PushKey(0x1E61);
  machine.FlushKeys();
  EXPECT_EQ(machine.Read16(kBiosDataSegment, bda::kKeyboardTail),
            machine.Read16(kBiosDataSegment, bda::kKeyboardHead));
  // A program POKEs nonsense into the head pointer: the buffer still works.
  machine.Write16(kBiosDataSegment, bda::kKeyboardHead, 0xFFFF);
  EXPECT_TRUE(machine.PushKey(0x3062));
  uint16_t key = 0;
  EXPECT_TRUE(machine.PopKey(key));
}

TEST(MachineMemory, AddressesWrapAtTwentyBitsAndThePortfolioSignsItsRom) {
  Machine pc(MachineKind::kPc);
  pc.Write8(0xFFFF, 0x0010, 0xAB);  // FFFF:0010 is linear 0 on an 8086
  EXPECT_EQ(pc.Read8(0, 0), 0xAB);
  EXPECT_NE(pc.Read8(kRomSegment, kRomSignatureOffset), 'D');
  Machine portfolio(MachineKind::kPortfolio);
  EXPECT_EQ(portfolio.Read8(kRomSegment, kRomSignatureOffset), 'D');
  EXPECT_EQ(portfolio.Read8(kRomSegment, kRomSignatureOffset + 1), 'I');
  EXPECT_EQ(pc.In(0x1234), 0xFF);
}

}  // namespace
}  // namespace zantic

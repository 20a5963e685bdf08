/*
 * Checks how a program position becomes a line and column, how an error number becomes text, and
 * how a chain of blocks hands out memory. The tests share no state. Within the allocation test
 * each step builds on the chain the previous ones left, so their order matters.
 */
#include <gtest/gtest.h>

#include "interpreter/core/allocation_chain.h"
#include "interpreter/core/errors.h"
#include "test_interpreter.h"

namespace zantic {
namespace {

TEST(ComputePosition, CountsCarriageReturnsAndColumnsFromTheLastOne) {
  testing::TestInterpreter t;
  t.Load("10 A=1\r\n20 B=2\r\n30 C=1/0\r\n");
  struct Case {
    uint16_t offset;
    int line, column;
  } cases[] = {
      {0, 1, 0}, {5, 1, 5}, {6, 1, 6},  // the CR itself still belongs to line 1
      {7, 2, 0},                        // the LF after it is column 0 of line 2
      {8, 2, 1}, {14, 2, 7}, {15, 3, 0},
      {23, 3, 8}, {24, 3, 9},
  };
  for (const Case& c : cases) {
    // The position passed in counts from the program's start. Offset 14 lies 8 past the CR at 6,
    // hence column 7.
    ComputePosition(t.z, uint16_t(t.z.program.start + c.offset));
    EXPECT_EQ(t.z.error.currentLine, c.line) << c.offset;
    EXPECT_EQ(t.z.error.column, c.column) << c.offset;
    EXPECT_EQ(t.z.error.textOffset, c.offset);
  }
}

TEST(ErrorMessages, NumbersWithoutTextAreTheirOwnNumber) {
  char buffer[16];
  EXPECT_STREQ(ErrorMessage(11, buffer), "Division by Zero");
  EXPECT_STREQ(ErrorMessage(36, buffer), "Too Many Nexted GOSUBs");
  EXPECT_STREQ(ErrorMessage(43, buffer), "Too many Nested REPEATs");
  EXPECT_STREQ(ErrorMessage(12, buffer), "12");
  EXPECT_STREQ(ErrorMessage(0, buffer), "0");
  EXPECT_STREQ(ErrorMessage(75, buffer), "75");
  EXPECT_STREQ(ErrorMessage(-1, buffer), " expected");
}

TEST(AllocationChain, AllocatesZeroFilledBlocksWithOneWordHeadersAndReleasesToAMark) {
  uint8_t segment[0x10000];
  // Nonzero filler, so that the zeros read back below must come from Allocate.
  std::memset(segment, 0xAA, sizeof segment);
  AllocationChain chain;
  InitAllocationChain(chain, segment, 0x1000, 0x1100);
  EXPECT_EQ(Mark(chain), 0);
  uint16_t a = Allocate(chain, 10);
  EXPECT_EQ(a, 0x1002);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(segment[a + i], 0);
  uint16_t mark = Mark(chain);
  // A mark is the newest block's header offset, 0 for an empty chain; releasing to it keeps that
  // block.
  EXPECT_EQ(mark, 0x1000);
  uint16_t b = Allocate(chain, 20);
  EXPECT_EQ(b, a + 10 + 2);
  // The header of a links to the header of b.
  EXPECT_EQ(segment[0x1000] | segment[0x1001] << 8, b - 2);
  EXPECT_EQ(FreeBytes(chain), 0x100u - 12 - 22);
  Release(chain, mark);
  EXPECT_EQ(FreeBytes(chain), 0x100u - 12);
  EXPECT_EQ(Allocate(chain, 20), b);  // the same memory again
  // Exhaustion: none, and nothing changes.
  uint32_t before = FreeBytes(chain);
  // With 222 bytes free, 221 plus the 2-byte header is one too many, while 220 fits exactly.
  EXPECT_EQ(Allocate(chain, before - 1), 0);
  // Adding the header size to this request would wrap around in 32 bits.
  EXPECT_EQ(Allocate(chain, 0xFFFFFFFFu), 0);
  EXPECT_EQ(FreeBytes(chain), before);
  EXPECT_NE(Allocate(chain, before - 2), 0);
  EXPECT_EQ(FreeBytes(chain), 0u);
  Release(chain, 0);
  EXPECT_EQ(FreeBytes(chain), 0x100u);
}

}  // namespace
}  // namespace zantic

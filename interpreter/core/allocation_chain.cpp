/*
 * Hands out memory by advancing top through one segment and takes it back by lowering top. The
 * links serve release: the one in the marked block tells where later blocks begin. Marks must
 * therefore be released newest first, as rewinding discards the headers of later ones.
 */
#include "interpreter/core/allocation_chain.h"

#include <cstring>

namespace zantic {

namespace {
constexpr uint32_t kHeaderSize = 2;

uint16_t ReadLink(const AllocationChain& chain, uint16_t header) {
  return uint16_t(chain.segment[header] | (chain.segment[uint16_t(header + 1)] << 8));
}
void WriteLink(AllocationChain& chain, uint16_t header, uint16_t next) {
  chain.segment[header] = uint8_t(next & 0xFF);
  chain.segment[uint16_t(header + 1)] = uint8_t(next >> 8);
}
}  // namespace

// base must not be 0, since header offset 0 means no block.
void InitAllocationChain(AllocationChain& chain, uint8_t* segment, uint16_t base, uint16_t limit) {
  chain = AllocationChain{};
  chain.segment = segment;
  chain.base = base;
  chain.limit = limit;
  chain.top = base;
}

uint16_t Allocate(AllocationChain& chain, uint32_t size) {
  // Testing size alone first keeps the 32-bit sum from wrapping for huge sizes.
  if (size > chain.limit || chain.top + kHeaderSize + size > chain.limit) return 0;
  uint16_t header = uint16_t(chain.top);
  WriteLink(chain, header, 0);
  std::memset(chain.segment + header + kHeaderSize, 0, size);
  if (chain.last != 0) {
    WriteLink(chain, chain.last, header);
  } else {
    chain.first = header;
  }
  chain.last = header;
  chain.top += kHeaderSize + size;
  return uint16_t(header + kHeaderSize);
}

uint16_t Mark(const AllocationChain& chain) { return chain.last; }

void Release(AllocationChain& chain, uint16_t mark) {
  if (mark == 0) {
    chain.first = chain.last = 0;
    chain.top = chain.base;
    return;
  }
  // Blocks follow each other in order of allocation, so everything after the
  // mark begins where the mark's link points.
  uint16_t next = ReadLink(chain, mark);
  // A zero link means nothing followed the mark, so top already stands right.
  if (next != 0) chain.top = next;
  WriteLink(chain, mark, 0);
  chain.last = mark;
}

// The next header comes out of this too: 10 bytes left hold a block of 8.
uint32_t FreeBytes(const AllocationChain& chain) {
  return chain.top >= chain.limit ? 0 : chain.limit - chain.top;
}

}  // namespace zantic

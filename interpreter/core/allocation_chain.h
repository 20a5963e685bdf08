// The AllocationChain: the tracked heap in the interpreter's data segment from
// which the program text, string variables and arrays take their memory. Each
// block carries a one-word header linking it to the next block in order of
// allocation; nothing is freed one by one, RUN releases to a mark.
#pragma once

#include <cstdint>

namespace zantic {

struct AllocationChain {
  uint8_t* segment = nullptr;  // the data segment the offsets refer to
  uint16_t base = 0;           // first byte of the heap
  uint16_t limit = 0;          // one past the last byte the heap may use
  uint32_t top = 0;            // next free byte
  uint16_t first = 0;          // header offset of the first block, 0 for none
  uint16_t last = 0;           // header offset of the last block, 0 for none
};

void InitAllocationChain(AllocationChain& chain, uint8_t* segment, uint16_t base, uint16_t limit);
// size bytes, zero-filled, after a one-word header; 0 when the heap is exhausted.
uint16_t Allocate(AllocationChain& chain, uint32_t size);
// The last block of the chain (0 when it is empty).
uint16_t Mark(const AllocationChain& chain);
// Frees every block allocated after the mark (all of them for mark 0).
void Release(AllocationChain& chain, uint16_t mark);
// Bytes left between the top of the heap and its limit (FRE().
uint32_t FreeBytes(const AllocationChain& chain);

}  // namespace zantic

// The decoder of compressed program files over any stream and any capacity:
// it must never write past the capacity (the buffer is exactly that large, so
// ASan sees any write beyond it), and a smaller capacity must give a prefix of
// what a larger one gives.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "interpreter/core/lzss_decoder.h"

namespace {

// A little above the largest text the loader accepts (65530 bytes).
constexpr std::size_t kMaxCapacity = 70000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zantic::LzssDecode;
  if (size < 3) return 0;
  // The first three bytes choose the capacity, the rest is the stream.
  const std::size_t capacity =
      (std::size_t{data[0]} | std::size_t{data[1]} << 8 | std::size_t{data[2]} << 16) %
      (kMaxCapacity + 1);
  const uint8_t* stream = data + 3;
  const std::size_t streamLength = size - 3;

  auto out = std::make_unique<uint8_t[]>(capacity);
  const std::size_t length = LzssDecode(stream, streamLength, out.get(), capacity);
  if (length > capacity) __builtin_trap();

  auto full = std::make_unique<uint8_t[]>(kMaxCapacity);
  const std::size_t fullLength = LzssDecode(stream, streamLength, full.get(), kMaxCapacity);
  if (fullLength > kMaxCapacity) __builtin_trap();
  if (length != (fullLength < capacity ? fullLength : capacity)) __builtin_trap();
  if (length > 0 && std::memcmp(out.get(), full.get(), length) != 0) __builtin_trap();
  return 0;
}

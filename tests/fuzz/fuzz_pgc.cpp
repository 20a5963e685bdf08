// The PGC reader over any file: it stores at most 1920 picture bytes, each at
// the next position and never past the picture (the buffer is exactly that
// large, so ASan sees any write beyond it), and ends; a picture it packs
// again reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "interpreter/portfolio/pgc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zantic;
  auto picture = std::make_unique<uint8_t[]>(kPictureBytes);
  size_t read = size < 3 ? size : 3;  // the header, skipped unread
  int expected = 0;
  int stored = UnpackPicture([&]() -> int { return read < size ? data[read++] : -1; },
                             [&](int p, uint8_t b) {
                               if (p != expected++ || p < 0 || p >= kPictureBytes) __builtin_trap();
                               picture[size_t(p)] = b;
                             });
  if (stored != expected || stored > kPictureBytes) __builtin_trap();

  // The writer's file of that picture (the rest of it blank) reads back as it.
  if (stored < kPictureBytes) std::memset(picture.get() + stored, 0, size_t(kPictureBytes - stored));
  auto packed = std::make_unique<uint8_t[]>(kMaxPackedPicture);
  size_t length = PackPicture(picture.get(), packed.get());
  if (length > kMaxPackedPicture) __builtin_trap();
  auto again = std::make_unique<uint8_t[]>(kPictureBytes);
  size_t at = 3;
  int count = UnpackPicture([&]() -> int { return at < length ? packed[at++] : -1; },
                            [&](int p, uint8_t b) { again[size_t(p)] = b; });
  if (count != kPictureBytes || at != length) __builtin_trap();
  if (std::memcmp(picture.get(), again.get(), kPictureBytes) != 0) __builtin_trap();
  return 0;
}

#include "utils/image.h"

#include <sys/mman.h>

#include <QThreadPool>
#include <atomic>
#include <cstring>
#include <memory>

namespace image {

namespace {

// Copies 4-byte pixels and tells whether every alpha (the fourth byte) is 255. One pass: 64 bytes at
// a time through four 16-byte vectors, which are also ANDed into four totals kept in registers.
template <bool kStream>
bool copyPixelsOpaqueWith(uchar* to, const uchar* from, size_t pixels) {
  using Lanes = uint32_t __attribute__((vector_size(16)));
  constexpr size_t kBlock = 4 * sizeof(Lanes);
  Lanes a = ~Lanes{}, b = a, c = a, d = a;
  const size_t bytes = pixels * 4;
  size_t i = 0;
  for (; i + kBlock <= bytes; i += kBlock) {
    Lanes w[4];
    std::memcpy(w, from + i, kBlock);
    if constexpr (kStream) {
      auto* out = reinterpret_cast<Lanes*>(to + i);
      for (int k = 0; k < 4; ++k) __builtin_nontemporal_store(w[k], out + k);
    } else {
      std::memcpy(to + i, w, kBlock);
    }
    a &= w[0];
    b &= w[1];
    c &= w[2];
    d &= w[3];
  }
  if constexpr (kStream) __builtin_ia32_sfence();
  const Lanes total = a & b & c & d;
  uint32_t all = total[0] & total[1] & total[2] & total[3];
  for (; i < bytes; i += 4) {
    uint32_t pixel;
    std::memcpy(&pixel, from + i, 4);
    std::memcpy(to + i, &pixel, 4);
    all &= pixel;
  }
  uchar last[4];
  std::memcpy(last, &all, 4);
  return last[3] == 0xff;
}

bool copyStripe(uchar* to, const uchar* from, size_t pixels, bool big) {
  if (big && reinterpret_cast<uintptr_t>(to) % 16 == 0) return copyPixelsOpaqueWith<true>(to, from, pixels);
  return copyPixelsOpaqueWith<false>(to, from, pixels);
}

// A large frame in stripes, taken in turn by the caller and by up to kHelpers threads of the pool: alone, the
// copy of a 4K frame holds the UI thread for about 5 ms of each 16.7 ms frame. Stripes start on 16-pixel
// bounds, so each keeps the target's alignment. A helper that starts after the last stripe was taken does
// nothing; the caller waits only for stripes under way.
constexpr size_t kStripes = 8;
constexpr int kHelpers = 3;
constexpr size_t kStripedFrom = size_t(4) << 20;

struct Stripes {
  uchar* to;
  const uchar* from;
  size_t pixels;
  size_t stripe;
  bool big;
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::atomic<bool> opaque{true};

  // Copies stripes until none is left.
  void work() {
    for (size_t i = next.fetch_add(1); i < kStripes; i = next.fetch_add(1)) {
      const size_t first = i * stripe;
      const size_t count = i + 1 == kStripes ? pixels - first : stripe;
      if (!copyStripe(to + first * 4, from + first * 4, count, big)) opaque.store(false, std::memory_order_relaxed);
      if (done.fetch_add(1) + 1 == kStripes) done.notify_all();
    }
  }
};

bool copyPixelsOpaque(uchar* to, const uchar* from, size_t pixels) {
  const bool big = pixels * 4 > (16u << 20);
  if (pixels * 4 < kStripedFrom) return copyStripe(to, from, pixels, big);
  auto stripes = std::make_shared<Stripes>();
  stripes->to = to;
  stripes->from = from;
  stripes->pixels = pixels;
  stripes->stripe = pixels / kStripes / 16 * 16;
  stripes->big = big;
  for (int i = 0; i < kHelpers; ++i) {
    if (!QThreadPool::globalInstance()->tryStart([stripes] { stripes->work(); })) break;
  }
  stripes->work();
  for (size_t done = stripes->done.load(); done < kStripes; done = stripes->done.load()) stripes->done.wait(done);
  return stripes->opaque.load();
}

// A picture whose pixels lie in pages mapped for it alone, so that freeing it gives them back to the system at
// once: the allocator would keep a freed frame's memory, and after the first one stops mapping frames of
// that size. The mapping's length is kept in front of the pixels.
QImage mappedPicture(int width, int height, QImage::Format format) {
  constexpr size_t kHeader = 64;
  const size_t length = kHeader + static_cast<size_t>(width) * height * 4;
  void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return QImage();
  std::memcpy(pages, &length, sizeof length);
  auto unmap = [](void* mapping) {
    size_t mapped;
    std::memcpy(&mapped, mapping, sizeof mapped);
    munmap(mapping, mapped);
  };
  QImage picture(static_cast<uchar*>(pages) + kHeader, width, height, qsizetype(width) * 4, format, unmap, pages);
  if (picture.isNull()) unmap(pages);
  return picture;
}

// Whether a picture already holds pixels of this size and format family, with nobody else reading them.
bool reusable(const QImage& picture, int width, int height, PixelFormat format) {
  if (picture.isNull() || !picture.isDetached() || picture.width() != width || picture.height() != height) {
    return false;
  }
  if (format == PixelFormat::rgba8888) return picture.format() == QImage::Format_RGBA8888;
  return picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32;
}

}  // namespace

std::optional<QImage> decodePixels(std::span<const uint8_t> bytes, int width, int height, PixelFormat format) {
  QImage none;
  return decodePixelsInto(none, bytes, width, height, format);
}

std::optional<QImage> decodePixelsInto(QImage& reuse, std::span<const uint8_t> bytes, int width, int height,
                                       PixelFormat format) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (bytes.size() / rowBytes < static_cast<size_t>(height)) return std::nullopt;
  // In memory QImage's 32-bit ARGB is B, G, R, A on little-endian hosts: the core's BGRA as it is.
  const bool bgra = format == PixelFormat::bgra8888;
  const bool reused = reusable(reuse, width, height, format);
  QImage fresh;
  if (!reused) fresh = mappedPicture(width, height, bgra ? QImage::Format_ARGB32 : QImage::Format_RGBA8888);
  QImage& picture = reused ? reuse : fresh;
  if (picture.isNull()) return std::nullopt;
  // 32-bit rows are never padded, so the picture is one block like the frame.
  const bool opaque = copyPixelsOpaque(picture.bits(), bytes.data(), static_cast<size_t>(width) * height);
  // A screen's frame is opaque: without an alpha channel the same bytes are painted by a plain copy
  // instead of a blend.
  if (bgra) picture.reinterpretAsFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
  return picture;
}

QCoro::Task<std::optional<QImage>> decodeImageFromPixels(std::span<const uint8_t> bytes, int width, int height,
                                                         PixelFormat format) {
  co_return decodePixels(bytes, width, height, format);
}

}  // namespace image

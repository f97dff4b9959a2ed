#include "utils/image.h"

#include <cstring>

namespace image {

namespace {

// Copies a row of 4-byte pixels and tells whether every alpha (the fourth byte) is 255. One pass: 64 bytes at
// a time through four 16-byte vectors, which are also ANDed into four totals kept in registers.
bool copyRowOpaque(uchar* to, const uchar* from, size_t pixels) {
  using Lanes = uint32_t __attribute__((vector_size(16)));
  constexpr size_t kBlock = 4 * sizeof(Lanes);
  Lanes a = ~Lanes{}, b = a, c = a, d = a;
  const size_t bytes = pixels * 4;
  size_t i = 0;
  for (; i + kBlock <= bytes; i += kBlock) {
    Lanes w[4];
    std::memcpy(w, from + i, kBlock);
    std::memcpy(to + i, w, kBlock);
    a &= w[0];
    b &= w[1];
    c &= w[2];
    d &= w[3];
  }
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

}  // namespace

std::optional<QImage> decodePixels(std::span<const uint8_t> bytes, int width, int height, PixelFormat format) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (bytes.size() / rowBytes < static_cast<size_t>(height)) return std::nullopt;
  // In memory QImage's 32-bit ARGB is B, G, R, A on little-endian hosts: the core's BGRA as it is.
  const bool bgra = format == PixelFormat::bgra8888;
  QImage picture(width, height, bgra ? QImage::Format_ARGB32 : QImage::Format_RGBA8888);
  if (picture.isNull()) return std::nullopt;
  bool opaque = true;
  for (int row = 0; row < height; ++row) {
    opaque = copyRowOpaque(picture.scanLine(row), bytes.data() + rowBytes * static_cast<size_t>(row),
                           static_cast<size_t>(width)) && opaque;
  }
  // A screen's frame is opaque: without an alpha channel the same bytes are painted by a plain copy
  // instead of a blend.
  if (bgra && opaque) picture.reinterpretAsFormat(QImage::Format_RGB32);
  return picture;
}

QCoro::Task<std::optional<QImage>> decodeImageFromPixels(std::span<const uint8_t> bytes, int width, int height,
                                                         PixelFormat format) {
  co_return decodePixels(bytes, width, height, format);
}

}  // namespace image

#include "utils/image.h"

#include <cstring>

namespace image {

std::optional<QImage> decodePixels(std::span<const uint8_t> bytes, int width, int height, PixelFormat format) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (bytes.size() / rowBytes < static_cast<size_t>(height)) return std::nullopt;
  // In memory QImage's 32-bit ARGB is B, G, R, A on little-endian hosts: the core's BGRA as it is.
  QImage picture(width, height, format == PixelFormat::bgra8888 ? QImage::Format_ARGB32 : QImage::Format_RGBA8888);
  if (picture.isNull()) return std::nullopt;
  for (int row = 0; row < height; ++row) {
    std::memcpy(picture.scanLine(row), bytes.data() + rowBytes * static_cast<size_t>(row), rowBytes);
  }
  return picture;
}

QCoro::Task<std::optional<QImage>> decodeImageFromPixels(std::span<const uint8_t> bytes, int width, int height,
                                                         PixelFormat format) {
  co_return decodePixels(bytes, width, height, format);
}

}  // namespace image

#pragma once
// Raw pixels from the core into pictures.
#include <QImage>
#include <cstdint>
#include <optional>
#include <span>

#include <qcoro/qcorotask.h>

namespace image {

enum class PixelFormat { bgra8888, rgba8888 };

// A picture of width x height from rows of 4-byte pixels without padding, copied out of bytes; none when
// a side is 0 or fewer than width x height x 4 bytes are given. Bytes beyond that are not read. A BGRA
// picture whose every alpha is 255 comes without an alpha channel (QImage::Format_RGB32), else as ARGB32.
std::optional<QImage> decodePixels(std::span<const uint8_t> bytes, int width, int height, PixelFormat format);

// The same, copied into reuse's own buffer when reuse has that size and format family and no other holder
// of its pixels: the result then shares that buffer and nothing is allocated.
std::optional<QImage> decodePixelsInto(QImage& reuse, std::span<const uint8_t> bytes, int width, int height,
                                       PixelFormat format);

QCoro::Task<std::optional<QImage>> decodeImageFromPixels(std::span<const uint8_t> bytes, int width, int height,
                                                         PixelFormat format);

}  // namespace image

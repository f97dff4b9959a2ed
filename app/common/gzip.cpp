#include "common/gzip.h"

#include <zlib.h>

namespace common {

std::optional<QByteArray> gunzip(const QByteArray& data, size_t most) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return data;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  QByteArray out;
  // Room for the most at once (only what is written is resident): growing by steps would hold the old and the
  // new room together.
  out.reserve(static_cast<qsizetype>(most));
  char chunk[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    const size_t made = sizeof chunk - stream.avail_out;
    if (static_cast<size_t>(out.size()) + made > most) {
      inflateEnd(&stream);
      return std::nullopt;
    }
    out.append(chunk, static_cast<qsizetype>(made));
  }
  inflateEnd(&stream);
  if (status == Z_STREAM_END) return out;
  return data;
}

}  // namespace common

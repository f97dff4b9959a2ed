#include "common/gzip.h"

#include <zlib.h>

namespace common {

QByteArray gunzip(const QByteArray& data) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return data;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  QByteArray out;
  char chunk[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(chunk, static_cast<qsizetype>(sizeof chunk - stream.avail_out));
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END ? out : data;
}

}  // namespace common

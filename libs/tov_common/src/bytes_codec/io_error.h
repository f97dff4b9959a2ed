#pragma once
// The error value of framed I/O: a kind and a text, plus the socket's error code when one failed.
#include <string>

#include <boost/system/error_code.hpp>

namespace tov_common::bytes_codec {

enum class IoErrorKind {
  InvalidData,   // "Too big packet"
  InvalidInput,  // "Overflow"
  WriteZero,     // "failed to write frame to transport"
  Other,         // "bytes remaining on stream"
  Os,            // a socket operation failed; `code` tells which way
};

struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  std::string text;
  boost::system::error_code code{};

  static IoError from_code(const boost::system::error_code& code) {
    return {IoErrorKind::Os, code.message(), code};
  }
  friend bool operator==(const IoError&, const IoError&) = default;
};

}  // namespace tov_common::bytes_codec

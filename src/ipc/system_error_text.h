#pragma once
#include <cerrno>
#include <string>
#include <system_error>

namespace libkestrio::ipc {

// The text of a system error number.
inline std::string system_error_text(int code = errno) {
  return std::error_code(code, std::system_category()).message();
}

}  // namespace libkestrio::ipc

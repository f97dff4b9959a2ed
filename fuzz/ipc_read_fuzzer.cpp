// Feeds arbitrary frames to the IPC message reader: it must never crash, hang or leak, and its
// two entry points must agree.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "ipc/read_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto detailed = libkestrio::ipc::read_data_detailed(text);
  const auto message = libkestrio::ipc::read_data(text);
  if (message.has_value() != std::holds_alternative<libkestrio::ipc::Data>(detailed)) {
    __builtin_trap();
  }
  if (message && *message != std::get<libkestrio::ipc::Data>(detailed)) __builtin_trap();
  return 0;
}

// The IPC message reader: it must never crash, hang or leak, and its two entry points must agree.
#include <variant>

#include "fuzz_target.h"
#include "ipc/read_data.h"

namespace norvane_fuzz {

Verdict run_one_input(std::span<const std::uint8_t> input) {
  const std::string_view text = as_text(input);
  const auto detailed = libkestrio::ipc::read_data_detailed(text);
  const auto message = libkestrio::ipc::read_data(text);
  require(message.has_value() == std::holds_alternative<libkestrio::ipc::Data>(detailed),
          "read_data and read_data_detailed agree on success");
  if (!message) return Verdict::Refused;
  require(*message == std::get<libkestrio::ipc::Data>(detailed),
          "read_data and read_data_detailed agree on the message");
  return Verdict::Read;
}

}  // namespace norvane_fuzz

#pragma once
// Reading one frame's JSON text as a Data message.
#include <optional>
#include <string_view>
#include <variant>

#include "ipc/data.h"
#include "ipc/read_failure.h"

namespace libkestrio::ipc {

// The text must already be checked to be UTF-8. Gives the whole message or the failure that
// stopped it; nothing partial is kept.
std::variant<Data, ReadFailure> read_data_detailed(std::string_view text);

// The same for callers that only learn whether a message was read.
std::optional<Data> read_data(std::string_view text);

}  // namespace libkestrio::ipc

#pragma once
// Writing one Data message as compact JSON: {"t":"<name>"} or {"t":"<name>","c":<content>}.
#include <string>
#include <string_view>

#include "ipc/data.h"
#include "ipc/write_json.h"

namespace libkestrio::ipc {

// The message's whole text; never fails.
std::string write_data(const Data& message);

// Writes the "t" entry of a message object.
void write_data_tag(JsonObjectWriter& message, std::string_view variant_name);

}  // namespace libkestrio::ipc

#include "ipc/reply_failure.h"

#include <spdlog/fmt/fmt.h>

#include "common/log_targets.h"
#include "config/log.h"
#include "ipc/log_values.h"

namespace libkestrio::ipc {

std::string debug_text(const tov_common::bytes_codec::IoError& error) {
  if (error.code) {
    return fmt::format("Os {{ code: {}, message: \"{}\" }}", error.code.value(), error.text);
  }
  return fmt::format("Custom {{ error: \"{}\" }}", error.text);
}

void log_reply_failure(const tov_common::bytes_codec::IoError& error, std::source_location place) {
  TOV_LOG(kIpcTarget, debug, "{}, {}", debug_text(error), call_place(kIpcTarget, place));
}

}  // namespace libkestrio::ipc

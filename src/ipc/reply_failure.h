#pragma once
// Logging a reply that could not be written.
#include <source_location>
#include <string>

#include "bytes_codec/io_error.h"

namespace libkestrio::ipc {

// The error's debug text.
std::string debug_text(const tov_common::bytes_codec::IoError& error);

// Logs at debug: the error's debug text, ", " and the place of the send.
void log_reply_failure(const tov_common::bytes_codec::IoError& error,
                       std::source_location place = std::source_location::current());

}  // namespace libkestrio::ipc

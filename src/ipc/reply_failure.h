#pragma once
// Logging a reply that could not be written.
#include <source_location>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "bytes_codec/io_error.h"

namespace libkestrio::ipc {

// The error's debug text.
std::string debug_text(const tov_common::bytes_codec::IoError& error);

// Logs at debug: the error's debug text, ", " and the place of the send; at most one a
// second, the rest counted and told in the window's summary (a client that leaves before its
// reply is the usual cause, and any client can do it at will).
void log_reply_failure(const boost::asio::any_io_executor& executor,
                       const tov_common::bytes_codec::IoError& error,
                       std::source_location place = std::source_location::current());

}  // namespace libkestrio::ipc

#pragma once
// Sending one Data message as one frame.
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "bytes_codec/framed_connection.h"
#include "ipc/data.h"

namespace libkestrio::ipc {

// Writes the message's JSON text as one frame and flushes it; the codec's "Overflow" or the
// socket's error comes back unchanged, and nothing is retried.
boost::asio::awaitable<std::optional<tov_common::bytes_codec::IoError>> send_data(
    tov_common::bytes_codec::UnixFramedConnection& connection, const Data& message);

}  // namespace libkestrio::ipc

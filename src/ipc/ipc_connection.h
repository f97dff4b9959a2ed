#pragma once
// The IPC connection: a Unix-domain stream with the frame codec, and receiving Data on it.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "bytes_codec/framed_connection.h"
#include "ipc/data.h"

namespace libkestrio::ipc {

using IpcConnection = tov_common::bytes_codec::UnixFramedConnection;

// A failed IPC operation; a time-out reads "deadline has elapsed".
struct IpcError {
  std::string text;
  bool timed_out = false;
  bool frame_too_long = false;  // a header announced more than the codec's length limit
};

inline constexpr const char* kDeadlineElapsed = "deadline has elapsed";

// A frame whose text is not a Data message.
struct NoMessage {};

using ReceiveResult = std::variant<Data, NoMessage, IpcError>;

// Connects within the time limit; a missing socket file or a refused connect fails at once.
boost::asio::awaitable<std::variant<IpcConnection, IpcError>> connect_socket_timeout(
    std::string path, std::uint64_t ms);

// The next message; waits without a limit.
boost::asio::awaitable<ReceiveResult> receive_data(IpcConnection& connection);

// The next message within the limit; a message already complete in the buffer is returned even
// when the limit is 0.
boost::asio::awaitable<ReceiveResult> receive_data_timeout(IpcConnection& connection,
                                                           std::uint64_t ms);

}  // namespace libkestrio::ipc

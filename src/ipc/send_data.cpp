/*
 * Serialises a message and passes its bytes to the connection as one frame.
 */
#include "ipc/send_data.h"

#include <span>
#include <string>

#include "ipc/write_data.h"

namespace libkestrio::ipc {

boost::asio::awaitable<std::optional<tov_common::bytes_codec::IoError>> send_data(
    tov_common::bytes_codec::UnixFramedConnection& connection, const Data& message) {
  // The span below points into this string, which lives in the coroutine's frame until the write
  // has finished.
  const std::string text = write_data(message);
  co_return co_await connection.write_frame(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace libkestrio::ipc

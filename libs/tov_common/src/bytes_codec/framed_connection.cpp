/*
 * Instantiates FramedConnection for Unix and TCP sockets, which its header declares extern.
 */
#include "bytes_codec/framed_connection.h"

namespace tov_common::bytes_codec {

template class FramedConnection<boost::asio::local::stream_protocol::socket>;
template class FramedConnection<boost::asio::ip::tcp::socket>;

}  // namespace tov_common::bytes_codec

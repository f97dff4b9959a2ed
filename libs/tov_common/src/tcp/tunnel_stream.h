#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>

namespace tov_common::tcp {

using TlsSocket = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

// The byte stream under a framed TCP connection: the TCP socket itself or TLS over it, with
// the bytes a proxy sent behind its handshake answer delivered first.
class TunnelStream {
 public:
  using executor_type = boost::asio::any_io_executor;

  explicit TunnelStream(boost::asio::ip::tcp::socket socket) : layer_(std::move(socket)) {}
  // The context holds the TLS layer's verifier, so it lives as long as the stream.
  TunnelStream(TlsSocket tls, std::shared_ptr<boost::asio::ssl::context> context)
      : layer_(std::move(tls)), context_(std::move(context)) {}

  executor_type get_executor() { return socket().get_executor(); }
  boost::asio::ip::tcp::socket& socket();
  bool is_tls() const { return std::get_if<TlsSocket>(&layer_) != nullptr; }

  // Bytes already read from the connection that the next reads hand out first.
  void unread(std::vector<std::uint8_t> bytes) { pending_ = std::move(bytes); }

  template <typename Buffers, typename Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    if (!pending_.empty()) {
      return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
          [this](auto handler, const Buffers& into) {
            const std::size_t count = boost::asio::buffer_copy(into, boost::asio::buffer(pending_));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
            auto executor = boost::asio::get_associated_executor(handler, get_executor());
            boost::asio::post(executor, [handler = std::move(handler), count]() mutable {
              std::move(handler)(boost::system::error_code{}, count);
            });
          },
          token, buffers);
    }
    return std::visit(
        [&](auto& layer) { return layer.async_read_some(buffers, std::forward<Token>(token)); },
        layer_);
  }

  template <typename Buffers, typename Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return std::visit(
        [&](auto& layer) { return layer.async_write_some(buffers, std::forward<Token>(token)); },
        layer_);
  }

 private:
  std::variant<boost::asio::ip::tcp::socket, TlsSocket> layer_;
  std::shared_ptr<boost::asio::ssl::context> context_;
  std::vector<std::uint8_t> pending_;
};

}  // namespace tov_common::tcp

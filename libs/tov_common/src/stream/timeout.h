#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "bytes_codec/io_error.h"

namespace tov_common::stream {

// How long a step of ms milliseconds may wait: 30 years when ms lies beyond the clock's range.
std::chrono::steady_clock::duration step_duration(std::uint64_t ms);

// The runtime's time-out error, "deadline has elapsed".
bytes_codec::IoError timeout_error();
bool is_timeout(const bytes_codec::IoError& error);

// Runs op, abandoning it when ms milliseconds pass first; none then.
template <typename T>
boost::asio::awaitable<std::optional<T>> within(std::uint64_t ms, boost::asio::awaitable<T> op) {
  using namespace boost::asio::experimental::awaitable_operators;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  timer.expires_after(step_duration(ms));
  auto outcome = co_await (std::move(op) || timer.async_wait(boost::asio::use_awaitable));
  if (outcome.index() == 1) co_return std::nullopt;
  co_return std::move(std::get<0>(outcome));
}

}  // namespace tov_common::stream

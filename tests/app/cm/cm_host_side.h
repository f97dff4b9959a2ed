#pragma once
// The host side of incoming connections, as the service's connection code plays it: one IPC connection to
// the connection manager's "_cm" endpoint per client, opened with a Login. Runs on a thread of its own; every
// wait is bounded.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>

#include "ipc/data.h"
#include "ipc/ipc_connection.h"

namespace cm_test {

namespace data = libkestrio::ipc::data;
using libkestrio::ipc::Data;
using namespace std::chrono_literals;

class HostConnection {
 public:
  // Sends a message to the window's side.
  void send(Data message);
  // Ends the connection from the host's side.
  void close();
  // The next message the window sent, waiting up to the limit (no waiting: 0ms).
  std::optional<Data> next(std::chrono::milliseconds limit = 0ms);
  // Every message received so far and not taken, of one kind.
  template <typename T>
  std::optional<T> take() {
    std::lock_guard lock(mutex_);
    for (auto it = received_.begin(); it != received_.end(); ++it) {
      if (auto* found = std::get_if<T>(&*it)) {
        T value = *found;
        received_.erase(it);
        return value;
      }
    }
    return std::nullopt;
  }
  size_t pending();
  // True once the window's side ended the connection.
  bool ended();
  // Answers every ClickTime request with this time in milliseconds since the epoch, given the request's arrival.
  void answerClickTime(std::function<int64_t(int64_t nowMs)> answer);

 struct Link;

 private:
  friend class HostSide;
  explicit HostConnection(boost::asio::io_context& context) : context_(context) {}
  void received(Data message);

  boost::asio::io_context& context_;
  std::shared_ptr<Link> link_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Data> received_;
  bool ended_ = false;
  std::function<int64_t(int64_t)> clickAnswer_;
};

class HostSide {
 public:
  // Meets the endpoint in /tmp/<appName>-<uid>: the window's core must use the same name.
  explicit HostSide(const std::string& appName);
  ~HostSide();
  // Connects (retrying until the endpoint is there, at most limit) and sends the Login; null when it fails.
  std::shared_ptr<HostConnection> open(const data::Login& login, std::chrono::milliseconds limit = 5s);

 private:
  boost::asio::io_context context_{1};
  std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::thread thread_;
};

// A Login of a remote-desktop client with every permission on.
data::Login loginOf(int id, const std::string& name, bool authorized = false);
// The current time in milliseconds since the epoch.
int64_t nowMs();
// A name no other test process uses.
std::string uniqueAppName();

}  // namespace cm_test

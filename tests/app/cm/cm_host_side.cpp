/*
 * Plays the host's end of the socket on one background thread that runs an io_context.
 * HostSide::open starts a coroutine that connects, sends the Login and then reads until an error,
 * filling the queue that the test's thread empties with next and take. The mutex guards that
 * queue, the ended flag and the click answer, while the link's outgoing queue and writing flag
 * belong to the background thread and need no lock. Calls from the test's thread that touch the
 * socket are therefore posted to the context.
 */
#include "cm_host_side.h"

#include <unistd.h>

#include <filesystem>
#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "config/paths.h"
#include "ipc/send_data.h"

namespace cm_test {

namespace asio = boost::asio;
namespace ipc = libkestrio::ipc;

struct HostConnection::Link {
  explicit Link(ipc::IpcConnection c) : connection(std::move(c)) {}
  ipc::IpcConnection connection;
  std::deque<Data> outgoing;
  bool writing = false;
};

namespace {

// Holding the link by shared pointer keeps the socket and the queue alive across each co_await. A
// failed send ends the loop and leaves the remaining messages queued.
asio::awaitable<void> drain(std::shared_ptr<HostConnection::Link> link) {
  link->writing = true;
  while (!link->outgoing.empty()) {
    Data message = std::move(link->outgoing.front());
    link->outgoing.pop_front();
    if (co_await ipc::send_data(link->connection, message)) break;
  }
  link->writing = false;
}

}  // namespace

// Use it on a connection that open() returned: link_ is copied on the calling thread and is null
// until the socket is connected.
void HostConnection::send(Data message) {
  asio::post(context_, [this, link = link_, message = std::move(message)]() mutable {
    link->outgoing.push_back(std::move(message));
    if (!link->writing) asio::co_spawn(context_, drain(link), asio::detached);
  });
}

// Runs on the context's thread because the reader uses the same stream there. It does not wait for
// the outgoing queue to empty, so a message sent just before may not get out.
void HostConnection::close() {
  std::promise<void> closed;
  asio::post(context_, [link = link_, &closed] {
    boost::system::error_code ignored;
    link->connection.stream().shutdown(asio::socket_base::shutdown_both, ignored);
    link->connection.stream().close(ignored);
    closed.set_value();
  });
  closed.get_future().wait_for(3s);
}

std::optional<Data> HostConnection::next(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The condition looks at the queue alone, so a connection that ended with nothing queued still
  // waits out the limit. With 0ms an empty queue returns at once.
  arrived_.wait_for(lock, limit, [this] { return !received_.empty(); });
  if (received_.empty()) return std::nullopt;
  Data message = std::move(received_.front());
  received_.pop_front();
  return message;
}

size_t HostConnection::pending() {
  std::lock_guard lock(mutex_);
  return received_.size();
}

bool HostConnection::ended() {
  std::lock_guard lock(mutex_);
  return ended_;
}

void HostConnection::answerClickTime(std::function<int64_t(int64_t)> answer) {
  std::lock_guard lock(mutex_);
  clickAnswer_ = std::move(answer);
}

void HostConnection::received(Data message) {
  std::function<int64_t(int64_t)> answer;
  {
    std::lock_guard lock(mutex_);
    answer = clickAnswer_;
  }
  // The reply is handed to send() before the request is queued below, so a test that has taken the
  // ClickTime knows its answer was already posted.
  if (answer && std::holds_alternative<data::ClickTime>(message)) send(data::ClickTime{answer(nowMs())});
  std::lock_guard lock(mutex_);
  received_.push_back(std::move(message));
  arrived_.notify_all();
}

HostSide::HostSide(const std::string& appName) {
  tov_common::config::set_app_name(appName);
  // Without the guard run() would return at once, since nothing is queued when the thread starts.
  work_ = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(context_.get_executor());
  thread_ = std::thread([this] { context_.run(); });
}

HostSide::~HostSide() {
  work_.reset();
  // Readers may still be suspended in receive_data. stop() makes run() return regardless;
  // otherwise join() would wait for their connections to end.
  context_.stop();
  thread_.join();
  // The endpoint's directory is named after this test's own application name: nobody else uses it.
  std::error_code ignored;
  std::filesystem::remove_all(tov_common::config::ipc_socket_dir(geteuid(), "_cm"), ignored);
}

std::shared_ptr<HostConnection> HostSide::open(const data::Login& login, std::chrono::milliseconds limit) {
  // The constructor is private and open to HostSide as a friend, which std::make_shared is not.
  std::shared_ptr<HostConnection> host(new HostConnection(context_));
  std::promise<bool> opened;
  // The lambda captures nothing and takes what it needs as parameters: those live in the
  // coroutine's frame, while captures would go with the lambda object when open() returns.
  auto connectAndRead = [](HostConnection* host, asio::io_context& context, data::Login login,
                           std::chrono::milliseconds limit, std::promise<bool>& opened,
                           std::shared_ptr<HostConnection> keep) -> asio::awaitable<void> {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::string path = tov_common::config::ipc_socket_path("_cm");
    for (;;) {
      auto connected = co_await ipc::connect_socket_timeout(path, 1000);
      if (auto* connection = std::get_if<ipc::IpcConnection>(&connected)) {
        host->link_ = std::make_shared<HostConnection::Link>(std::move(*connection));
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        opened.set_value(false);
        co_return;
      }
      asio::steady_timer pause(context, 50ms);
      co_await pause.async_wait(asio::use_awaitable);
    }
    std::shared_ptr<HostConnection::Link> link = host->link_;
    // send_data gives a value that is true on failure, hence the negation.
    const bool sent = !co_await ipc::send_data(link->connection, Data{login});
    // link_ is set before this point, so the caller that gets true from the future can use it.
    opened.set_value(sent);
    for (;;) {
      ipc::ReceiveResult received = co_await ipc::receive_data(link->connection);
      if (std::holds_alternative<ipc::IpcError>(received)) break;
      if (auto* message = std::get_if<Data>(&received)) keep->received(std::move(*message));
    }
    std::lock_guard lock(keep->mutex_);
    keep->ended_ = true;
    keep->arrived_.notify_all();
  };
  asio::co_spawn(context_, connectAndRead(host.get(), context_, login, limit, opened, host), asio::detached);
  auto future = opened.get_future();
  // The deadline is tested after a failed attempt, so the last attempt may run past it. The caller
  // therefore waits longer, 7 s for the default limit of 5 s.
  if (future.wait_for(limit + 2s) != std::future_status::ready || !future.get()) return nullptr;
  return host;
}

data::Login loginOf(int id, const std::string& name, bool authorized) {
  data::Login login;
  login.id = id;
  login.name = name;
  // Id 5 gives the peer id "100000005".
  login.peer_id = std::to_string(100000000 + id);
  login.authorized = authorized;
  login.keyboard = login.clipboard = login.audio = login.file = login.restart = login.recording = true;
  return login;
}

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string uniqueAppName() {
  // The process id keeps parallel test processes apart, the serial the tests within one: process
  // 4321 gets NorvaneCm4321x1, then NorvaneCm4321x2.
  static int serial = 0;
  return "NorvaneCm" + std::to_string(getpid()) + "x" + std::to_string(++serial);
}

}  // namespace cm_test

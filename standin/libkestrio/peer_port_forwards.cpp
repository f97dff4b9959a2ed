/*
 * Listens on loopback ports and relays each accepted connection to a target host and port.
 * Requests come in through portForwardReply, which has PortForwards open a listener and start
 * acceptLoop; that spawns a relay per connection, and a connected relay runs two pipes, one for
 * each direction. Accepting, relaying and closing happen on a single relay thread, so sockets need
 * no locks, while a mutex guards the lists of tunnels and entries against the calling threads.
 * Tunnels end with their session, but a peer's entries stay, so that a later session can resume
 * them.
 */
#include "libkestrio/peer_port_forwards.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <boost/asio.hpp>

#include "libkestrio/native_replies.h"
#include "libkestrio/peer_file_jobs.h"
#include "libkestrio/session_registry.h"

namespace kestrio::standin {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Args = std::vector<RecordedArg>;
// Makes an awaited operation return its error code as the first tuple element instead of throwing
// it.
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);
// What a relay moves at a time, each direction: the size of its kernel pipe.
constexpr size_t kRelayBuffer = 1u << 20;

void postTunnelStatus(const std::string& sessionId, int localPort, const std::string& failure) {
  postSessionEvent(sessionId, {{"name", "port_forward_status"}, {"local_port", localPort}, {"error", failure}});
}

// The sockets of a tunnel's relays; touched on the relay thread only.
struct Relays {
  // Weak, because the running coroutines own the sockets: a finished relay's sockets close by
  // themselves and leave an expired entry here.
  std::vector<std::weak_ptr<tcp::socket>> sockets;

  void add(const std::shared_ptr<tcp::socket>& socket) {
    // Drops the sockets of finished relays at each addition, so the list does not grow with every
    // connection ever made.
    std::erase_if(sockets, [](const std::weak_ptr<tcp::socket>& s) { return s.expired(); });
    sockets.push_back(socket);
  }
  void closeAll() {
    for (const auto& weak : sockets) {
      if (auto socket = weak.lock()) {
        boost::system::error_code ignored;
        // Closing makes the waits pending on the socket fail, and the coroutines that hold it then
        // run to their end.
        socket->close(ignored);
      }
    }
    sockets.clear();
  }
};

// Tells the tunnel's session why its connections fail, once per cause, and that they work again; touched on
// the relay thread only.
class TunnelStatus {
 public:
  TunnelStatus(std::string sessionId, int localPort) : sessionId_(std::move(sessionId)), localPort_(localPort) {}
  // The cause of a failed connection; the empty text after one that went through.
  void report(std::string cause) {
    // Three refused connections in a row post one event, and the next success posts an empty
    // error. The first cause is empty, so a tunnel that works from the start posts nothing.
    if (cause == cause_) return;
    cause_ = std::move(cause);
    postTunnelStatus(sessionId_, localPort_, cause_);
  }

 private:
  std::string sessionId_;
  int localPort_;
  std::string cause_;
};

// One listening port of one session. Copies share the acceptor and relays with the running
// coroutines, so closing through a copy stops the real ones.
struct Tunnel {
  std::string sessionId;
  std::string peer;
  int localPort = 0;
  std::shared_ptr<tcp::acceptor> acceptor;
  std::shared_ptr<Relays> relays;
};

// A pipe through which a relay moves one direction's bytes inside the kernel; both ends non-blocking.
class KernelPipe {
 public:
  KernelPipe() {
    // On failure both descriptors stay -1: made() is then false and the destructor closes nothing.
    if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) return;
    ::fcntl(fds_[1], F_SETPIPE_SZ, static_cast<int>(kRelayBuffer));  // the default size when refused
  }
  ~KernelPipe() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  // A copy would close the same descriptors a second time, perhaps after they had been reused for
  // something else.
  KernelPipe(const KernelPipe&) = delete;
  KernelPipe& operator=(const KernelPipe&) = delete;
  bool made() const { return fds_[0] >= 0; }
  int in() const { return fds_[1]; }
  int out() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

// Must be called right after the failing call, before anything else can change errno.
boost::system::error_code lastError() { return {errno, boost::system::system_category()}; }

// Socket to pipe to socket with splice, never through a buffer of ours; the error that ended it.
asio::awaitable<boost::system::error_code> splice(tcp::socket& from, tcp::socket& to, const KernelPipe& kernel) {
  boost::system::error_code error;
  // SPLICE_F_NONBLOCK covers the pipe, not the sockets; a blocking socket would hold up the one
  // thread that serves all the tunnels.
  from.native_non_blocking(true, error);
  if (!error) to.native_non_blocking(true, error);
  while (!error) {
    // The pipe is empty whenever this runs, as the loop below drains it first. EAGAIN therefore
    // means that the socket has no data, and waiting for it to become readable is right; with a
    // full pipe that wait could return at once, again and again.
    const ssize_t got =
        ::splice(from.native_handle(), nullptr, kernel.in(), nullptr, kRelayBuffer, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    // Zero means the sender has finished sending; pipe() treats eof as an orderly end and not as a
    // failure.
    if (got == 0) co_return asio::error::eof;
    if (got < 0 && errno == EAGAIN) {
      std::tie(error) = co_await from.async_wait(tcp::socket::wait_read, kNoThrow);
    } else if (got < 0 && errno != EINTR) {
      error = lastError();
    }
    // A failed read gives -1, which max turns into 0, so the loop is skipped and the outer one
    // tries again or ends with the error. Partial writes are normal: of 65536 bytes a first put of
    // 40000 leaves 25536 for the next round.
    for (ssize_t left = std::max<ssize_t>(got, 0); left > 0 && !error;) {
      const ssize_t put = ::splice(kernel.out(), nullptr, to.native_handle(), nullptr, static_cast<size_t>(left),
                                   SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
      if (put > 0) {
        left -= put;
      } else if (put < 0 && errno == EAGAIN) {
        std::tie(error) = co_await to.async_wait(tcp::socket::wait_write, kNoThrow);
      } else if (put < 0 && errno != EINTR) {
        error = lastError();
      }
    }
  }
  co_return error;
}

// Through a buffer, where no pipe could be had; the error that ended it.
asio::awaitable<boost::system::error_code> copy(tcp::socket& from, tcp::socket& to) {
  std::vector<char> buffer(kRelayBuffer);
  for (;;) {
    auto [readError, read] = co_await from.async_read_some(asio::buffer(buffer), kNoThrow);
    if (readError) co_return readError;
    // async_write finishes only when all the bytes read are sent or an error occurs, so the buffer
    // can be filled again.
    auto [writeError, written] = co_await asio::async_write(to, asio::buffer(buffer.data(), read), kNoThrow);
    if (writeError) co_return writeError;
  }
}

// Moves one direction until its end, then passes the end on; a failure ends both directions.
asio::awaitable<void> pipe(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to) {
  const KernelPipe kernel;
  const boost::system::error_code error = kernel.made() ? co_await splice(*from, *to, kernel) : co_await copy(*from, *to);
  boost::system::error_code ignored;
  if (error == asio::error::eof) {
    // Closes one direction only: a client that has sent its request and shut its side down can
    // still receive the answer.
    to->shutdown(tcp::socket::shutdown_send, ignored);
  } else {
    // The pipe of the other direction waits on the same two sockets; closing both makes it end
    // too.
    from->close(ignored);
    to->close(ignored);
  }
}

asio::awaitable<void> relay(std::shared_ptr<tcp::socket> client, std::shared_ptr<Relays> relays,
                            std::shared_ptr<TunnelStatus> status, std::string host, int port) {
  auto executor = co_await asio::this_coro::executor;
  auto remote = std::make_shared<tcp::socket>(executor);
  // Both sockets are registered before the first wait, so that stopping the tunnel reaches a
  // connection still being resolved.
  relays->add(client);
  relays->add(remote);
  tcp::resolver resolver(executor);
  auto [resolveError, endpoints] = co_await resolver.async_resolve(host, std::to_string(port), kNoThrow);
  if (resolveError) {
    status->report("Cannot resolve host: " + host + ": " + resolveError.message());
    // Returning drops the last hold on the client socket, which closes the connection.
    co_return;
  }
  auto [connectError, endpoint] = co_await asio::async_connect(*remote, endpoints, kNoThrow);
  if (connectError) {
    status->report("Cannot connect to " + host + ":" + std::to_string(port) + ": " + connectError.message());
    co_return;
  }
  status->report("");
  // The tunnel may have been stopped during the resolve or the connect. async_connect opens the
  // remote socket anew, so a closed client is what shows the stop.
  if (!client->is_open()) co_return;
  // Each pipe holds both sockets, which therefore stay open until the two directions are done.
  asio::co_spawn(executor, pipe(client, remote), asio::detached);
  asio::co_spawn(executor, pipe(remote, client), asio::detached);
}

asio::awaitable<void> acceptLoop(std::shared_ptr<tcp::acceptor> acceptor, std::shared_ptr<Relays> relays,
                                 std::shared_ptr<TunnelStatus> status, std::string host, int port) {
  for (;;) {
    auto [error, socket] = co_await acceptor->async_accept(kNoThrow);
    // The second test catches an accept that had already completed when the acceptor was closed;
    // its socket is dropped.
    if (error == asio::error::operation_aborted || !acceptor->is_open()) co_return;
    if (error) continue;
    // Spawned and not awaited, so a slow resolve or connect does not keep the next client waiting.
    asio::co_spawn(acceptor->get_executor(),
                   relay(std::make_shared<tcp::socket>(std::move(socket)), relays, status, host, port), asio::detached);
  }
}

class PortForwards {
 public:
  static PortForwards& instance() {
    // Never deleted, because the detached thread runs on its io_context.
    static auto* forwards = new PortForwards;  // its thread serves until the process ends
    return *forwards;
  }

  // Listens and records the entry; the failure text when the port cannot be taken.
  std::optional<std::string> add(const std::string& sessionId, const std::string& peer, int localPort,
                                 const std::string& host, int remotePort) {
    std::lock_guard lock(mutex_);
    // An entry is recorded only after the port is taken, so a failed request leaves nothing for
    // resume to try again.
    if (std::optional<std::string> failure = listen(sessionId, peer, localPort, host, remotePort)) return failure;
    entries_[peer].push_back(nlohmann::json::array({localPort, host, remotePort}));
    return std::nullopt;
  }

  // Matches by peer and port, so it stops the tunnel whichever of the peer's sessions opened it,
  // and forgets the entry as well.
  void remove(const std::string& peer, int localPort) {
    std::lock_guard lock(mutex_);
    stopWhere([&](const Tunnel& t) { return t.peer == peer && t.localPort == localPort; });
    std::erase_if(entries_[peer], [&](const nlohmann::json& entry) { return entry.at(0).get<int>() == localPort; });
  }

  // The peer's stored tunnels listen for this session; a port taken meanwhile is left out, and the session told.
  void resume(const std::string& sessionId, const std::string& peer) {
    std::lock_guard lock(mutex_);
    for (const nlohmann::json& entry : entries_[peer]) {
      const int localPort = entry.at(0).get<int>();
      if (auto failure = listen(sessionId, peer, localPort, entry.at(1).get<std::string>(), entry.at(2).get<int>())) {
        postTunnelStatus(sessionId, localPort, *failure);
      }
    }
  }

  // Leaves entries_ alone; they are what resume reads when the peer's next session starts.
  void stopSession(const std::string& sessionId) {
    std::lock_guard lock(mutex_);
    stopWhere([&](const Tunnel& t) { return t.sessionId == sessionId; });
  }

  void stopAll() {
    std::lock_guard lock(mutex_);
    stopWhere([](const Tunnel&) { return true; });
    entries_.clear();
  }

  nlohmann::json entries(const std::string& peer) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(peer);
    return it == entries_.end() ? nlohmann::json::array() : nlohmann::json(it->second);
  }

 private:
  // The work guard keeps run() from returning while no tunnel exists; without it the thread would
  // end before the first one.
  PortForwards() : work_(asio::make_work_guard(io_)) {
    std::thread([this] { io_.run(); }).detach();
  }

  // The caller holds mutex_. The first step that fails skips the others and gives the error text;
  // nothing is added to tunnels_ then.
  std::optional<std::string> listen(const std::string& sessionId, const std::string& peer, int localPort,
                                    const std::string& host, int remotePort) {
    auto acceptor = std::make_shared<tcp::acceptor>(io_);
    boost::system::error_code error;
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(localPort));
    acceptor->open(endpoint.protocol(), error);
    // Lets a port be taken again while old connections on it are still in TIME_WAIT.
    if (!error) acceptor->set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor->bind(endpoint, error);
    if (!error) acceptor->listen(asio::socket_base::max_listen_connections, error);
    if (error) return "Failed to listen on port " + std::to_string(localPort) + ": " + error.message();
    auto relays = std::make_shared<Relays>();
    tunnels_.push_back(Tunnel{sessionId, peer, localPort, acceptor, relays});
    auto status = std::make_shared<TunnelStatus>(sessionId, localPort);
    asio::co_spawn(io_, acceptLoop(acceptor, relays, status, host, remotePort), asio::detached);
    return std::nullopt;
  }

  // Closes the matching listeners and their relays on the relay thread and waits until that is done.
  template <typename Match>
  void stopWhere(Match match) {
    std::vector<Tunnel> stopped;
    std::erase_if(tunnels_, [&](const Tunnel& t) {
      if (!match(t)) return false;
      stopped.push_back(t);
      return true;
    });
    if (stopped.empty()) return;
    std::promise<void> done;
    // Capturing by reference is fine because this function does not return before done is set.
    asio::post(io_, [&] {
      for (Tunnel& tunnel : stopped) {
        boost::system::error_code ignored;
        tunnel.acceptor->close(ignored);
        tunnel.relays->closeAll();
      }
      done.set_value();
    });
    done.get_future().wait();
  }

  asio::io_context io_;
  // Declared after io_, from which it is built.
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  // Guards tunnels_ and entries_, and stays held while stopWhere waits.
  std::mutex mutex_;
  std::vector<Tunnel> tunnels_;
  // By peer id, each entry as [local port, host, remote port], the form peerRecordAnswer hands
  // out.
  std::map<std::string, std::vector<nlohmann::json>> entries_;
};

std::string text(const Args& args, size_t index) {
  return index < args.size() && args[index].value.is_string() ? args[index].value.get<std::string>() : std::string();
}

// A missing or non-integer argument gives -1, which the range check refuses when adding and which
// matches no stored entry when removing.
int number(const Args& args, size_t index) {
  return index < args.size() && args[index].value.is_number_integer() ? args[index].value.get<int>() : -1;
}

}  // namespace

// The add and remove operations are answered in full. Starting and closing a session only have a
// side effect here and return nothing, which leaves their reply to others.
std::optional<nlohmann::json> portForwardReply(Op operation, const Args& args) {
  const std::string sessionId = text(args, 0);
  switch (operation) {
    case Op::session_add_port_forward: {
      const std::optional<SessionInfo> session = sessionInfo(sessionId);
      if (!session) return errorMessage("session", "no session " + sessionId, nullptr);
      const int localPort = number(args, 1);
      const int remotePort = number(args, 3);
      if (localPort < 0 || localPort > 65535 || remotePort < 0 || remotePort > 65535) {
        return errorMessage("port", "ports must be 0 to 65535", nullptr);
      }
      if (auto failure = PortForwards::instance().add(sessionId, session->peerId, localPort, text(args, 2), remotePort)) {
        return errorMessage("io", *failure, nullptr);
      }
      return successMessage(nullptr);
    }
    case Op::session_remove_port_forward: {
      const std::optional<SessionInfo> session = sessionInfo(sessionId);
      if (!session) return errorMessage("session", "no session " + sessionId, nullptr);
      PortForwards::instance().remove(session->peerId, number(args, 1));
      return successMessage(nullptr);
    }
    case Op::session_start:
    case Op::session_start_with_displays:
      // Sessions of other kinds with the same peer do not open its stored tunnels.
      if (auto session = sessionInfo(sessionId); session && session->kind == SessionKind::PortForward) {
        PortForwards::instance().resume(sessionId, session->peerId);
      }
      return std::nullopt;
    case Op::session_close:
      PortForwards::instance().stopSession(sessionId);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<nlohmann::json> peerRecordAnswer(Op operation, const Args& args) {
  if (operation != Op::main_get_peer_sync) return std::nullopt;
  const std::string peer = text(args, 0);
  const nlohmann::json info{{"username", ""}, {"hostname", ""}, {"platform", ""}};
  // The record is returned as JSON text inside a JSON string, not as an object. A peer without
  // entries gets an empty port_forwards array.
  return nlohmann::json{{"id", peer}, {"info", info}, {"port_forwards", PortForwards::instance().entries(peer)}}.dump();
}

void stopPortForwards() { PortForwards::instance().stopAll(); }

}  // namespace kestrio::standin

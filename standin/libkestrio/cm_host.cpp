/*
 * Keeps the list of incoming clients, each a JSON record with at most one IPC connection, between
 * the window's calls and a background thread. cmHostAnswer() turns a window call into a record
 * change, a message queued by send(), or an answer read from the list. On the background thread
 * acceptLoop() gives each connection its own serve() coroutine, which stores a record at Login and
 * turns later messages into record changes and events, while drain() writes what send() queued.
 * The client map and the click time are shared under mutex_; a connection's queue is touched on
 * the background thread alone. After stop(), start() can begin afresh.
 */
#include "libkestrio/cm_host.h"

#include "libkestrio/cm_seed.h"

#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "config/paths.h"
#include "ipc/bind_server.h"
#include "ipc/send_data.h"

namespace kestrio::standin {
namespace {

namespace asio = boost::asio;
namespace ipc = libkestrio::ipc;
namespace data = libkestrio::ipc::data;

constexpr const char* kCmPostfix = "_cm";
constexpr const char* kCmStream = "cm";
// Names the endpoint's directory (/tmp/<name>-<uid>), so that tests do not meet each other's endpoints.
constexpr const char* kAppNameVariable = "NORVANE_STANDIN_IPC_APP";

// One incoming client: its record in the keys the window reads, and its connection.
struct Connection {
  explicit Connection(ipc::IpcConnection c) : ipc(std::move(c)) {}
  ipc::IpcConnection ipc;
  // Messages waiting to be written, in order. This queue and the writing flag are used only on the
  // io thread, so they need no lock.
  std::deque<ipc::Data> outgoing;
  bool writing = false;
  bool closing = false;
};

struct Client {
  nlohmann::ordered_json record;
  std::shared_ptr<Connection> connection;  // null once the host ended it
};

// Builds the record in the window's keys. The call states and "disconnected" are not part of a
// Login and start as false. A default Login gives the blank record for seeded clients, so the keys
// and value types here also decide which seed values are accepted.
nlohmann::ordered_json recordOf(const data::Login& login) {
  return {{"id", login.id},
          {"authorized", login.authorized},
          {"is_file_transfer", login.is_file_transfer},
          {"is_view_camera", login.is_view_camera},
          {"is_terminal", login.is_terminal},
          {"port_forward", login.port_forward},
          {"name", login.name},
          {"avatar", login.avatar},
          {"peer_id", login.peer_id},
          {"keyboard", login.keyboard},
          {"clipboard", login.clipboard},
          {"audio", login.audio},
          {"file", login.file},
          {"restart", login.restart},
          {"recording", login.recording},
          {"block_input", login.block_input},
          {"privacy_mode", login.privacy_mode},
          {"disconnected", false},
          {"from_switch", login.from_switch},
          {"in_voice_call", false},
          {"incoming_voice_call", false}};
}

class CmHost {
 public:
  static CmHost& instance() {
    // Allocated once and not deleted, so no destructor runs at exit: destroying a std::thread that
    // is still joinable would end the process with std::terminate.
    static auto* host = new CmHost;
    return *host;
  }

  void start() {
    std::vector<int> seeded;
    {
      std::lock_guard lock(mutex_);
      // A joinable thread means the host is already started, so a repeated cm_init changes nothing
      // and does not seed again.
      if (thread_.joinable()) return;
      if (const char* name = std::getenv(kAppNameVariable); name && *name) tov_common::config::set_app_name(name);
      context_ = std::make_unique<asio::io_context>(1);
      // Queued before the thread starts, because run() returns at once when the context has no
      // work. The app name is set earlier still, as the accept loop binds the endpoint as soon as
      // it runs.
      asio::co_spawn(*context_, acceptLoop(), asio::detached);
      // The thread gets the plain pointer, since stop() moves context_ away while run() may still
      // be returning. The io_context itself stays where it is.
      thread_ = std::thread([context = context_.get()] { context->run(); });
      // Seeded clients have no connection: what the window answers them goes nowhere.
      for (nlohmann::ordered_json& record : seededCmClients(recordOf(data::Login{}))) {
        // Read before the next line moves the record away.
        const int id = record["id"].get<int>();
        clients_[id] = Client{std::move(record), nullptr};
        seeded.push_back(id);
      }
    }
    // Done after the lock is released: pushClient() locks mutex_ itself, and a std::mutex must not
    // be locked twice by one thread.
    for (int id : seeded) pushClient("add_connection", id);
  }

  void stop() {
    std::unique_ptr<asio::io_context> context;
    std::thread thread;
    {
      std::lock_guard lock(mutex_);
      if (!thread_.joinable()) return;
      context_->stop();
      // Moving both members out leaves the host in its unstarted state, so send() returns false
      // from here on and a later start() builds a new context and thread.
      thread = std::move(thread_);
      context = std::move(context_);
    }
    // Joined without the lock, because a coroutine on that thread may be waiting for mutex_ and
    // the join would then never return.
    thread.join();
    std::lock_guard lock(mutex_);
    // Drops the map's connections while the local context still exists, as a socket must not
    // outlive its io_context. The coroutines still suspended are destroyed with the context when
    // this function returns.
    clients_.clear();
    clickTime_ = 0;
  }

  // Sends the message on the client's connection; false when there is none.
  bool send(int id, ipc::Data message) {
    std::lock_guard lock(mutex_);
    auto it = clients_.find(id);
    if (it == clients_.end() || !it->second.connection || !context_) return false;
    // The queue is changed on the io thread, not on the caller's. If a drain is under way, the
    // message just joins the queue and that loop picks it up. The lambda shares ownership of the
    // connection, so the client may be erased meanwhile. A result of true therefore means queued,
    // not delivered.
    asio::post(*context_, [this, connection = it->second.connection, message = std::move(message)]() mutable {
      connection->outgoing.push_back(std::move(message));
      if (!connection->writing) asio::co_spawn(*context_, drain(connection), asio::detached);
    });
    return true;
  }

  // An unknown id is ignored, so a late change cannot create a client without a full record. No
  // event is pushed here; callers that want one send it themselves.
  void update(int id, const std::string& key, bool value) {
    std::lock_guard lock(mutex_);
    if (auto it = clients_.find(id); it != clients_.end()) it->second.record[key] = value;
  }

  void forget(int id) {
    std::lock_guard lock(mutex_);
    clients_.erase(id);
  }

  // Answers with the array as JSON text, not as a JSON array, in rising order of id because the
  // map is sorted. No clients give "[]".
  nlohmann::json clientsState() {
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& [id, client] : clients_) list.push_back(client.record);
    return list.dump();
  }

  size_t count() {
    std::lock_guard lock(mutex_);
    return clients_.size();
  }

  double clickTime() {
    std::lock_guard lock(mutex_);
    return static_cast<double>(clickTime_);
  }

 private:
  asio::awaitable<void> acceptLoop() {
    auto bound = co_await ipc::bind_server(kCmPostfix);
    // If the endpoint cannot be bound, the loop ends and no client can connect, though seeded
    // clients are still listed.
    if (std::get_if<ipc::Listener>(&bound) == nullptr) co_return;
    ipc::Listener listener = std::move(std::get<ipc::Listener>(bound));
    for (;;) {
      boost::system::error_code code;
      auto socket = co_await listener.async_accept(asio::redirect_error(asio::use_awaitable, code));
      if (code) {
        // An aborted accept means the listener is done; other errors concern one attempt, so the
        // loop goes on to the next.
        if (code == asio::error::operation_aborted) co_return;
        continue;
      }
      asio::co_spawn(co_await asio::this_coro::executor,
                     serve(std::make_shared<Connection>(ipc::IpcConnection(std::move(socket)))), asio::detached);
    }
  }

  asio::awaitable<void> drain(std::shared_ptr<Connection> connection) {
    connection->writing = true;
    while (!connection->outgoing.empty()) {
      ipc::Data message = std::move(connection->outgoing.front());
      connection->outgoing.pop_front();
      // A result that tests true ends the loop and leaves the remaining messages in the queue.
      if (co_await ipc::send_data(connection->ipc, message)) break;
    }
    connection->writing = false;
  }

  static void pushEvent(const nlohmann::json& event) { control::pushGlobalEvent(kCmStream, event.dump()); }

  void pushClient(const char* name, int id) {
    std::string text;
    {
      std::lock_guard lock(mutex_);
      auto it = clients_.find(id);
      if (it == clients_.end()) return;
      // Copied to text under the lock so that the event can be pushed without it. The "client"
      // field is thus JSON text inside a JSON event.
      text = it->second.record.dump();
    }
    pushEvent({{"name", name}, {"client", text}});
  }

  // The flags give three states: true/false for a running call, false/true for one that is
  // ringing, false/false for none. The event follows both updates, so it carries the finished
  // state.
  void setVoiceCall(int id, bool inCall, bool incoming) {
    update(id, "in_voice_call", inCall);
    update(id, "incoming_voice_call", incoming);
    pushClient("update_voice_call_state", id);
  }

  asio::awaitable<void> serve(std::shared_ptr<Connection> connection) {
    std::optional<int> id;
    for (;;) {
      ipc::ReceiveResult received = co_await ipc::receive_data(connection->ipc);
      if (std::get_if<ipc::IpcError>(&received) != nullptr) break;
      auto* message = std::get_if<ipc::Data>(&received);
      if (!message) continue;
      if (auto* login = std::get_if<data::Login>(message)) {
        // A later Login on the same connection updates its record (an approval by password, say).
        id = login->id;
        {
          std::lock_guard lock(mutex_);
          // Replaces the whole record, so permissions switched in the window and call states fall
          // back to what this Login says.
          clients_[*id] = Client{recordOf(*login), connection};
        }
        pushClient("add_connection", *id);
        continue;
      }
      // Until a Login has named the client there is no record to apply a message to, so it is
      // dropped.
      if (!id) continue;
      if (std::get_if<data::Disconnected>(message) != nullptr) {
        // The record stays listed as disconnected; it goes when the connection ends or the window
        // calls cm_remove_disconnected_connection.
        update(*id, "disconnected", true);
        pushEvent({{"name", "on_client_remove"}, {"id", std::to_string(*id)}, {"close", "false"}});
      } else if (std::get_if<data::StartVoiceCall>(message) != nullptr) {
        setVoiceCall(*id, true, false);
      } else if (std::get_if<data::VoiceCallIncoming>(message) != nullptr) {
        setVoiceCall(*id, false, true);
      } else if (std::get_if<data::CloseVoiceCall>(message) != nullptr) {
        setVoiceCall(*id, false, false);
      } else if (auto* chat = std::get_if<data::ChatMessage>(message)) {
        pushEvent({{"name", "chat_server_mode"}, {"id", std::to_string(*id)}, {"text", chat->text}});
      } else if (auto* log = std::get_if<data::FileTransferLog>(message)) {
        // The message supplies the name of the second field as well as its value.
        pushEvent({{"name", "cm_file_transfer_log"}, {log->value.first, log->value.second}});
      } else if (auto* click = std::get_if<data::ClickTime>(message)) {
        std::lock_guard lock(mutex_);
        clickTime_ = click->value;
      }
    }
    if (!id) co_return;
    // Held through the push below, so that push must not lead back, on this thread, into a CmHost
    // method that locks.
    std::lock_guard lock(mutex_);
    auto it = clients_.find(*id);
    // A reconnect under the same id replaced the record: that one stays.
    if (it == clients_.end() || it->second.connection != connection) co_return;
    // The event goes out before the count drops: a count the window reads afterwards is answered after the
    // event, so its poll cannot reload the list ahead of the removal (and miss closing the window).
    pushEvent({{"name", "on_client_remove"}, {"id", std::to_string(*id)}, {"close", "true"}});
    clients_.erase(it);
  }

  // Guards the client map, the click time and the handover of the context and thread between
  // start() and stop(). It is not recursive: no method that locks it may be called while it is
  // held.
  std::mutex mutex_;
  std::unique_ptr<asio::io_context> context_;
  std::thread thread_;
  std::map<int, Client> clients_;
  int64_t clickTime_ = 0;
};

int connId(const std::vector<RecordedArg>& args) { return args.at(0).value.get<int>(); }
bool flag(const std::vector<RecordedArg>& args, size_t index) { return args.at(index).value.get<bool>(); }

}  // namespace

// A JSON null means the operation was handled and has nothing to return; nullopt means it is not
// handled here.
std::optional<nlohmann::json> cmHostAnswer(Op operation, const std::vector<RecordedArg>& args) {
  CmHost& host = CmHost::instance();
  switch (operation) {
    case Op::cm_init:
      host.start();
      return nlohmann::json();
    case Op::cm_login_res:
      if (flag(args, 1)) {
        host.update(connId(args), "authorized", true);
        host.send(connId(args), data::Authorize{});
      } else {
        host.send(connId(args), data::Close{});
      }
      return nlohmann::json();
    case Op::cm_close_connection:
      host.send(connId(args), data::Close{});
      return nlohmann::json();
    case Op::cm_switch_permission: {
      const std::string name = args.at(1).value.get<std::string>();
      // The permission's name is used directly as the record's key, so the listed state changes at
      // once, without waiting for the host side.
      host.update(connId(args), name, flag(args, 2));
      host.send(connId(args), data::SwitchPermission{name, flag(args, 2)});
      return nlohmann::json();
    }
    case Op::cm_send_chat:
      host.send(connId(args), data::ChatMessage{args.at(1).value.get<std::string>()});
      return nlohmann::json();
    case Op::cm_switch_back:
      host.send(connId(args), data::SwitchSidesBack{});
      return nlohmann::json();
    case Op::cm_elevate_portable:
      host.send(connId(args), data::DataPortableService{libkestrio::ipc::portable::RequestStart{}});
      return nlohmann::json();
    case Op::cm_handle_incoming_voice_call:
      host.send(connId(args), data::VoiceCallResponse{flag(args, 1)});
      return nlohmann::json();
    case Op::cm_close_voice_call:
      host.send(connId(args), data::CloseVoiceCall{});
      return nlohmann::json();
    case Op::cm_check_click_time:
      // The click time arrives later as a message that serve() stores; cm_get_click_time reads the
      // last one stored, 0 at first.
      host.send(connId(args), data::ClickTime{0});
      return nlohmann::json();
    case Op::cm_get_click_time:
      return host.clickTime();
    case Op::cm_remove_disconnected_connection:
      // With the record gone, the end of its connection pushes no further removal event.
      host.forget(connId(args));
      return nlohmann::json();
    case Op::cm_get_clients_state:
      return host.clientsState();
    case Op::cm_get_clients_length:
      return host.count();
    case Op::cm_check_clients_length: {
      const size_t listed = args.at(0).value.get<size_t>();
      const size_t held = host.count();
      if (listed == held) return nlohmann::json();
      // With 2 listed and 3 held the answer is "the core holds 3 clients"; equal counts answer
      // null.
      return "the core holds " + std::to_string(held) + " clients";
    }
    default:
      return std::nullopt;
  }
}

void stopCmHost() { CmHost::instance().stop(); }

}  // namespace kestrio::standin

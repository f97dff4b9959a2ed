#include "engine/native_port_mailbox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace engine {

struct ReceivePortState {
  PortMailbox* mailbox;
  ReceivePort::Handler handler;
  ReceivePort::Gone gone;  // emptied when the port goes
  bool open = true;  // read and written on the mailbox's thread
};

namespace {

// Open ports of the process, shared by the post function of every core thread.
class PortTable {
 public:
  static PortTable& instance() {
    static PortTable table;
    return table;
  }

  NativePortId add(std::shared_ptr<ReceivePortState> state) {
    std::lock_guard lock(mutex_);
    const NativePortId id = nextId_++;
    ports_.emplace(id, std::move(state));
    return id;
  }

  void remove(NativePortId id) {
    std::lock_guard lock(mutex_);
    ports_.erase(id);
  }

  void removeMailbox(const PortMailbox* mailbox) {
    std::lock_guard lock(mutex_);
    std::erase_if(ports_, [mailbox](const auto& entry) {
      if (entry.second->mailbox != mailbox) return false;
      entry.second->open = false;
      tellGone(entry.second);
      return true;
    });
  }

  // Queues under the lock, so that a mailbox cannot go while its event is being posted.
  bool post(NativePortId id, const NativeMessage& message) {
    std::lock_guard lock(mutex_);
    auto it = ports_.find(id);
    if (it == ports_.end() || !isReadableNativeMessage(message)) return false;
    std::shared_ptr<ReceivePortState> state = it->second;
    QMetaObject::invokeMethod(
        state->mailbox,
        [state, value = readNativeMessage(message)]() mutable {
          if (!state->open) return;
          auto handler = state->handler;  // the handler may close and drop the port
          handler(std::move(value));
        },
        Qt::QueuedConnection);
    return true;
  }

 private:
  // On a later loop turn, once the window's teardown is over: what waits on the port ends after it.
  static void tellGone(std::shared_ptr<ReceivePortState> state) {
    if (!state->gone) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state] {
          if (auto gone = std::exchange(state->gone, nullptr)) gone();
        },
        Qt::QueuedConnection);
  }

  std::mutex mutex_;
  NativePortId nextId_ = 1;
  std::unordered_map<NativePortId, std::shared_ptr<ReceivePortState>> ports_;
};

}  // namespace

PortMailbox::PortMailbox(QObject* parent) : QObject(parent) {}

PortMailbox::~PortMailbox() { PortTable::instance().removeMailbox(this); }

ReceivePort::ReceivePort(PortMailbox& mailbox, Handler handler, Gone gone)
    : state_(std::make_shared<ReceivePortState>(ReceivePortState{&mailbox, std::move(handler), std::move(gone)})) {
  id_ = PortTable::instance().add(state_);
}

ReceivePort::~ReceivePort() {
  state_->gone = nullptr;
  close();
}

bool ReceivePort::isOpen() const { return state_->open; }

void ReceivePort::close() {
  if (!state_->open) return;
  state_->open = false;
  PortTable::instance().remove(id_);
}

}  // namespace engine

extern "C" bool native_port_post(NativePortId port, NativeMessage* message) {
  if (!message) return false;
  return engine::PortTable::instance().post(port, *message);
}

#pragma once
// Reply ports of one window. A port is numbered by a process-wide 64-bit id; messages that native
// code posts to it from any thread are queued to the thread of the window's mailbox and handed to
// the port's handler there, in arrival order.
#include <QObject>
#include <functional>
#include <memory>

#include "engine/native_port.h"
#include "engine/native_port_value.h"

namespace engine {

struct ReceivePortState;

// Lives on the window's UI thread; closes every port of the window when it goes, and tells each
// port's gone callback on a later loop turn.
class PortMailbox : public QObject {
 public:
  explicit PortMailbox(QObject* parent = nullptr);
  ~PortMailbox() override;
};

class ReceivePort {
 public:
  using Handler = std::function<void(PortValue)>;
  using Gone = std::function<void()>;

  // Opens a port whose messages reach handler on the mailbox's thread; gone runs once, after the
  // mailbox went with the port still open and the port still lives.
  ReceivePort(PortMailbox& mailbox, Handler handler, Gone gone = {});
  ~ReceivePort();
  ReceivePort(const ReceivePort&) = delete;
  ReceivePort& operator=(const ReceivePort&) = delete;

  NativePortId id() const { return id_; }
  bool isOpen() const;
  // Later posts fail and messages already queued are not delivered.
  void close();

 private:
  NativePortId id_;
  std::shared_ptr<ReceivePortState> state_;
};

}  // namespace engine

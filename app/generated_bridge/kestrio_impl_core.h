#pragma once
// What every facade method shares: the platform with its encoders, the three call kinds and the
// result decoders. KestrioImpl adds one method per core operation.
#include <QUuid>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include "engine/native_port_mailbox.h"
#include "generated_bridge/bridge_error.h"
#include "generated_bridge/event_to_ui.h"
#include "generated_bridge/kestrio_platform.h"
#include "generated_bridge/operation_descriptor.h"
#include "generated_bridge/reply_message.h"
#include "generated_bridge/reply_port.h"

namespace bridge {

class KestrioImplCore {
 public:
  // Binds the core found through libraryHandle (RTLD_DEFAULT: the process's own scope) for the
  // window whose ports live in mailbox. Fails when the window already has a bridge, or when the
  // core has no store_vm_post_cobject, the one call made here.
  KestrioImplCore(void* libraryHandle, engine::PortMailbox& mailbox);
  KestrioImplCore(SymbolLookup lookup, engine::PortMailbox& mailbox);
  ~KestrioImplCore();
  KestrioImplCore(const KestrioImplCore&) = delete;
  KestrioImplCore& operator=(const KestrioImplCore&) = delete;

  static void _wire2api_unit(const engine::PortValue& value);
  static std::string _wire2api_String(const engine::PortValue& value);
  static std::optional<std::string> _wire2api_opt_String(const engine::PortValue& value);
  static bool _wire2api_bool(const engine::PortValue& value);
  static std::optional<bool> _wire2api_opt_box_autoadd_bool(const engine::PortValue& value);
  static int32_t _wire2api_i32(const engine::PortValue& value);
  static std::optional<int32_t> _wire2api_opt_box_autoadd_i32(const engine::PortValue& value);
  static int64_t _wire2api_i64(const engine::PortValue& value);
  static size_t _wire2api_usize(const engine::PortValue& value);
  static double _wire2api_f64(const engine::PortValue& value);
  static std::vector<std::string> _wire2api_StringList(const engine::PortValue& value);
  static std::optional<std::vector<int32_t>> _wire2api_opt_int_32_list(const engine::PortValue& value);
  static EventToUI _wire2api_event_to_ui(const engine::PortValue& value);

 protected:
  KestrioPlatform& platform() { return platform_; }
  KestrioWire& wire() { return platform_.wire(); }

  // async: the port and the native call now, the result later on the window's UI thread.
  template <typename Call, typename Decode>
  auto runAsync(const OperationDescriptor& descriptor, Call call, Decode decode) {
    using Result = std::invoke_result_t<Decode, const engine::PortValue&>;
    auto port = std::make_unique<ReplyPort>(mailbox_, ReplyPort::Mode::OneShot);
    call(port->id());
    return awaitReply<Result>(descriptor, std::move(port), decode);
  }

  // sync: the native call now; its reply object is released exactly once.
  template <typename Call, typename Decode>
  auto runSync(const OperationDescriptor&, Call call, Decode decode) {
    WireSyncReturn reply = nullptr;
    KestrioWire::free_WireSyncReturn_fn release = nullptr;
    try {
      release = wire().free_WireSyncReturn();
      reply = call();
      if (!reply) throw std::runtime_error("the core returned no reply object");
    } catch (const std::exception& error) {
      throw BridgeError(kExecuteSyncAbort, error.what(), {callStackText()});
    }
    SyncReplyRelease released(release, reply);
    try {
      return decode(syncReplyValue(*reply));
    } catch (const BridgeError&) {
      throw;
    } catch (const std::exception& error) {
      throw BridgeError(kExecuteSyncAbort, error.what(), {callStackText()});
    }
  }

  // stream: nothing happens until the stream gets its listener; dropping it closes the port.
  template <typename Call, typename Decode>
  auto runStream(const OperationDescriptor&, Call call, Decode decode) {
    using Result = std::invoke_result_t<Decode, const engine::PortValue&>;
    return streamReplies<Result>(mailbox_, std::move(call), decode);
  }

 private:
  class SyncReplyRelease {
   public:
    SyncReplyRelease(KestrioWire::free_WireSyncReturn_fn release, WireSyncReturn reply)
        : release_(release), reply_(reply) {}
    ~SyncReplyRelease() { release_(reply_); }
    SyncReplyRelease(const SyncReplyRelease&) = delete;
    SyncReplyRelease& operator=(const SyncReplyRelease&) = delete;

   private:
    KestrioWire::free_WireSyncReturn_fn release_;
    WireSyncReturn reply_;
  };

  template <typename Result, typename Decode>
  static QCoro::Task<Result> awaitReply(const OperationDescriptor& descriptor,
                                        std::unique_ptr<ReplyPort> port, Decode decode) {
    const engine::PortValue message = co_await port->next();
    const std::optional<engine::PortValue> value = replyValue(message);
    if (!value) throw std::runtime_error(std::string(descriptor.debugName) + ": the reply port was closed");
    co_return decode(*value);
  }

  template <typename Result, typename Call, typename Decode>
  static QCoro::AsyncGenerator<Result> streamReplies(engine::PortMailbox& mailbox, Call call, Decode decode) {
    ReplyPort port(mailbox, ReplyPort::Mode::Stream);
    call(port.id());
    while (true) {
      const engine::PortValue message = co_await port.next();
      const std::optional<engine::PortValue> value = replyValue(message);
      if (!value) co_return;
      co_yield decode(*value);
    }
  }

  engine::PortMailbox& mailbox_;
  KestrioPlatform platform_;
};

}  // namespace bridge

#pragma once
// PlatformFFI: one window's binding to the core. It builds the window's KestrioImpl, hands the
// core the window's facts, dispatches the window's global events to the handlers registered by
// name (or to one fallback callback), and lends the core's frames to the session view in place.
#include <QUuid>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include "engine/native_port_mailbox.h"
#include "generated_bridge/kestrio_impl.h"

namespace models {

class PlatformFFI {
 public:
  using Event = nlohmann::json;  // a JSON object
  using EventHandler = std::function<QCoro::Task<>(const Event& event)>;
  using SessionGetRgbaFn = const uint8_t* (*)(const char* sessionId, int32_t display);

  // What the platform reports about the device; documentsDirectory throws when there is none.
  struct DevicePlatform {
    std::function<std::string()> documentsDirectory;
    std::function<std::string()> computerName;
    std::function<std::string()> hardwareGuid;  // "" when the platform has none

    static DevicePlatform system();
  };

  // What the launch arguments say about the window; set by the start-up before init.
  struct WindowFacts {
    bool isConnectionManager = false;  // the current desktop type is cm
    std::optional<int64_t> windowId;   // the current window id of a session window
  };

  // The system's device facts and the process's own symbol scope.
  PlatformFFI();
  PlatformFFI(DevicePlatform device, bridge::SymbolLookup lookup);
  ~PlatformFFI();
  PlatformFFI(const PlatformFFI&) = delete;
  PlatformFFI& operator=(const PlatformFFI&) = delete;

  void setWindowFacts(WindowFacts facts) { facts_ = std::move(facts); }

  // Binds the window for appType ("main", "cm", "remote", "file transfer", "view camera",
  // "port forward", "terminal"); a failing step is logged and skips the rest, it never throws.
  QCoro::Task<> init(std::string appType);
  bool isMain() const { return _appType == "main"; }
  // The window's facade; throws while init has not built it, CoreLibraryMissing when init found no core.
  bridge::KestrioImpl& ffiBind();
  const std::string& documentsDir() const { return _documentsDir; }

  // False when handlerName is already registered for eventName and replace is not set.
  bool registerEventHandler(const std::string& eventName, const std::string& handlerName, EventHandler handler,
                            bool replace = false);
  void unregisterEventHandler(const std::string& eventName, const std::string& handlerName);
  // Runs the handlers registered under the event's "name" one after the other; false when none.
  QCoro::Task<bool> tryHandle(Event event);
  // The handler of the global events that no registered handler takes; the last one set wins.
  void setEventCallback(EventHandler handler) { _eventCallback = std::move(handler); }

  size_t getRgbaSize(const QUuid& sessionId, size_t display);
  // The display's current frame in the core's memory, valid until nextRgba; none without a frame.
  std::optional<std::span<const uint8_t>> getRgba(const QUuid& sessionId, int32_t display, size_t size);
  void nextRgba(const QUuid& sessionId, size_t display);
  void registerGpuTexture(const QUuid& sessionId, size_t display, uintptr_t ptr);
  void registerPixelbufferTexture(const QUuid& sessionId, size_t display, uintptr_t ptr);
  std::string translate(const std::string& name, const std::string& locale);
  // A host method of the mobile builds: false on the desktop.
  QCoro::Task<bool> invokeMethod(const std::string& method, nlohmann::json arguments);

 private:
  using HandlerList = std::vector<std::pair<std::string, EventHandler>>;

  QCoro::Task<> listenGlobalEvents();
  QCoro::Task<> handleGlobalEvent(std::string text);
  std::string globalStreamArgument() const;

  DevicePlatform device_;
  bridge::SymbolLookup lookup_;
  WindowFacts facts_;
  std::unique_ptr<engine::PortMailbox> mailbox_;

  std::string _documentsDir;
  const std::string _homeDir;
  std::map<std::string, HandlerList> _eventHandlers;
  std::unique_ptr<bridge::KestrioImpl> _ffiBind;
  std::optional<std::string> _appType;
  std::optional<EventHandler> _eventCallback;
  SessionGetRgbaFn _sessionGetRgba = nullptr;
  bool coreMissing_ = false;  // init found no core in the process
  std::optional<QCoro::AsyncGenerator<std::string>> globalEvents_;
};

}  // namespace models

/*
 * Ties a window to the core library through symbols looked up at run time. init has to come first:
 * it builds the binding, starts the global event stream and hands the core the device's details.
 * After that, calls go through ffiBind, and events travel the other way: each is parsed as JSON
 * and given to the handlers registered for its name, or to the one fallback callback when there
 * are none.
 */
#include "models/native_model.h"

#include "models/core_library.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace models {

namespace {

void log(const std::string& text) { qInfo().noquote() << QString::fromStdString(text); }

std::string uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toStdString(); }

}  // namespace

PlatformFFI::DevicePlatform PlatformFFI::DevicePlatform::system() {
  return {
      [] {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Qt reports a missing location as an empty string; throwing lets init tell it from a real
        // path and log it.
        if (dir.isEmpty()) throw std::runtime_error("the platform has no documents directory");
        return dir.toStdString();
      },
      [] { return QSysInfo::machineHostName().toStdString(); },
      [] { return QString::fromUtf8(QSysInfo::machineUniqueId()).toStdString(); },
  };
}

// RTLD_DEFAULT searches the libraries already loaded into the process, so nothing is opened here;
// the core has to be loaded before init looks for its symbols.
PlatformFFI::PlatformFFI() : PlatformFFI(DevicePlatform::system(), bridge::symbolLookupIn(RTLD_DEFAULT)) {}

PlatformFFI::PlatformFFI(DevicePlatform device, bridge::SymbolLookup lookup)
    : device_(std::move(device)), lookup_(std::move(lookup)), mailbox_(std::make_unique<engine::PortMailbox>()) {}

PlatformFFI::~PlatformFFI() = default;

bridge::KestrioImpl& PlatformFFI::ffiBind() {
  // Tells two states apart: init ran and found no core, or the binding has not been built, as
  // before init.
  if (!_ffiBind && coreMissing_) throw CoreLibraryMissing();
  if (!_ffiBind) throw std::logic_error("the core binding of this window is not built");
  return *_ffiBind;
}

// Logs standard exceptions instead of passing them on, so the caller's wait ends normally even
// when the setup failed. A failure after the binding was made leaves it in place and usable
// through ffiBind.
QCoro::Task<> PlatformFFI::init(std::string appType) {
  _appType = appType;
  log("initializing FFI " + appType);
  try {
    // This symbol doubles as the test for the core's presence, and it is kept because getRgba
    // calls it directly and not through the binding.
    _sessionGetRgba = reinterpret_cast<SessionGetRgbaFn>(lookup_("session_get_rgba"));
    if (!_sessionGetRgba) {
      // Without the core nothing can be bound: one plain line, no call stack.
      coreMissing_ = true;
      log(std::string("initialize failed: ") + CoreLibraryMissing().what());
      co_return;
    }
    try {
      // A missing documents directory does not stop the setup: _documentsDir keeps its value and
      // is passed to mainInit as it is.
      _documentsDir = device_.documentsDirectory();
    } catch (const std::exception& error) {
      log(std::string("Failed to get documents directory: ") + error.what());
    }
    _ffiBind = std::make_unique<bridge::KestrioImpl>(lookup_, *mailbox_);
    if (isMain()) (void)_ffiBind->mainStartIpcUrlServer();
    (void)listenGlobalEvents();
    const std::string name = device_.computerName();
    const std::string guid = device_.hardwareGuid();
    // The hardware identifier seals the stored secrets; it stays out of the log.
    log("_appType:" + appType + ",info2-name:" + name + ",dir:" + _documentsDir);
    if (facts_.isConnectionManager) co_await _ffiBind->cmInit();
    // Each call is awaited before the next, so the id, the name and the home directory have been
    // handed over when mainInit runs.
    co_await _ffiBind->mainDeviceId(guid);
    co_await _ffiBind->mainDeviceName(name);
    co_await _ffiBind->mainSetHomeDir(_homeDir);
    co_await _ffiBind->mainInit(_documentsDir, "");
  } catch (const std::exception& error) {
    log(std::string("initialize failed: ") + error.what() + "\n" + bridge::callStackText());
  }
}

// A remote window with id 7 gives "remote,7". Other types, and a remote window without an id, give
// the bare type, and an unset type gives an empty text.
std::string PlatformFFI::globalStreamArgument() const {
  if (_appType == "remote" && facts_.windowId) return "remote," + std::to_string(*facts_.windowId);
  return _appType.value_or("");
}

// Runs until the stream ends or fails, which is why init starts it without waiting; otherwise the
// device calls that follow would be held up.
QCoro::Task<> PlatformFFI::listenGlobalEvents() {
  // The generator is kept in a member because the loop's iterators refer to it across every wait.
  globalEvents_.emplace(_ffiBind->startGlobalEventStream(globalStreamArgument()));
  auto& events = *globalEvents_;
  try {
    for (auto item = co_await events.begin(); item != events.end(); co_await ++item) {
      (void)handleGlobalEvent(*item);
    }
  } catch (const std::exception&) {
    // The stream's errors and its end are not handled; the window goes on without it.
  }
}

QCoro::Task<> PlatformFFI::handleGlobalEvent(std::string text) {
  // Parse errors and exceptions from handlers end in the same catch, so neither gets out to the
  // event loop.
  try {
    const Event event = Event::parse(text);
    if (!event.is_object()) throw std::runtime_error("not a JSON object: " + text);
    // Nothing of this object is used after the wait: the window may go meanwhile.
    const std::optional<EventHandler> fallback = _eventCallback;
    const bool handled = co_await tryHandle(event);
    if (!handled && fallback) co_await (*fallback)(event);
  } catch (const std::exception& error) {
    log(std::string("json.decode fail(): ") + error.what());
  }
}

// Handler names are unique within an event. A second registration under the same name is refused
// with false, or with replace takes over the old place in the calling order; a new name goes to
// the end.
bool PlatformFFI::registerEventHandler(const std::string& eventName, const std::string& handlerName,
                                       EventHandler handler, bool replace) {
  log("registerEventHandler " + eventName + " " + handlerName);
  HandlerList& handlers = _eventHandlers[eventName];
  for (auto& [name, existing] : handlers) {
    if (name != handlerName) continue;
    if (!replace) return false;
    existing = std::move(handler);
    return true;
  }
  handlers.emplace_back(handlerName, std::move(handler));
  return true;
}

void PlatformFFI::unregisterEventHandler(const std::string& eventName, const std::string& handlerName) {
  log("unregisterEventHandler " + eventName + " " + handlerName);
  auto it = _eventHandlers.find(eventName);
  if (it == _eventHandlers.end()) return;
  // Removing the last handler leaves an empty list in the map, which tryHandle treats like an
  // unknown event.
  std::erase_if(it->second, [&](const auto& entry) { return entry.first == handlerName; });
}

QCoro::Task<bool> PlatformFFI::tryHandle(Event event) {
  const auto name = event.find("name");
  // An event without a textual name counts as not handled, so it still reaches the fallback
  // callback.
  if (name == event.end() || !name->is_string()) co_return false;
  auto it = _eventHandlers.find(name->get<std::string>());
  if (it == _eventHandlers.end() || it->second.empty()) co_return false;
  const HandlerList handlers = it->second;  // handlers may change the registry while they run
  // Handlers run one after another in the order of the list. One that throws keeps those after it
  // from running, and one unregistered by an earlier handler still runs from the copy.
  for (const auto& [handlerName, handler] : handlers) co_await handler(event);
  co_return true;
}

size_t PlatformFFI::getRgbaSize(const QUuid& sessionId, size_t display) {
  return ffiBind().sessionGetRgbaSize(sessionId, display);
}

// Returns a view of the core's own pixels without copying them. The size is taken from the caller
// unchecked, so it must fit the same session and display; a null pointer from the core gives
// nullopt.
std::optional<std::span<const uint8_t>> PlatformFFI::getRgba(const QUuid& sessionId, int32_t display, size_t size) {
  if (!_sessionGetRgba) return std::nullopt;
  const std::unique_ptr<char, decltype(&std::free)> id(strdup(uuidText(sessionId).c_str()), &std::free);
  if (!id) throw std::bad_alloc();
  const uint8_t* pixels = _sessionGetRgba(id.get(), display);
  if (!pixels) return std::nullopt;
  return std::span<const uint8_t>(pixels, size);
}

void PlatformFFI::nextRgba(const QUuid& sessionId, size_t display) { ffiBind().sessionNextRgba(sessionId, display); }

void PlatformFFI::registerGpuTexture(const QUuid& sessionId, size_t display, uintptr_t ptr) {
  ffiBind().sessionRegisterGpuTexture(sessionId, display, ptr);
}

void PlatformFFI::registerPixelbufferTexture(const QUuid& sessionId, size_t display, uintptr_t ptr) {
  ffiBind().sessionRegisterPixelbufferTexture(sessionId, display, ptr);
}

std::string PlatformFFI::translate(const std::string& name, const std::string& locale) {
  return ffiBind().translate(name, locale);
}

QCoro::Task<bool> PlatformFFI::invokeMethod(const std::string&, nlohmann::json) { co_return false; }

}  // namespace models

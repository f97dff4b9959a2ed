// The session's stream of events, frame notices and texture notices, and the cached data of a moved session.
#include <QDebug>

#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/texture_model.h"
#include "utils/inter_window.h"

namespace models {

namespace {

void log(const std::string& text) { qInfo().noquote() << QString::fromStdString(text); }

}  // namespace

void FFI::listenStream(QCoro::AsyncGenerator<bridge::EventToUI> stream) {
  // The generator moves into the session before the reader gets its address, so the pointer stays
  // good as long as stream_ is not replaced or destroyed.
  stream_.emplace(std::move(stream));
  engine::spawn(readStream(weak_from_this(), &*stream_));
}

// The stream belongs to the session object; when the object goes, so does the stream, and this reader is
// never resumed again.
QCoro::Task<> FFI::readStream(std::weak_ptr<FFI> weak, QCoro::AsyncGenerator<bridge::EventToUI>* stream) {
  auto alive = engine::guard(weak);
  try {
    auto it = co_await alive(stream->begin());
    while (it != stream->end()) {
      // The lock is used without a test because the guard has just let the reader go on, which
      // means the session still exists.
      weak.lock()->onStreamItem(*it);
      // Handling an item can release the last share of the session, and the stream with it, so
      // this is checked again before the iterator moves.
      alive.check();
      co_await alive(++it);
    }
  } catch (const std::exception& error) {
    // An error ends the reader, and no further items are read from this stream.
    log(std::string("session stream failed: ") + error.what());
  }
}

void FFI::onStreamItem(const bridge::EventToUI& item) {
  if (closed) return;
  // A session taken over from another window asks that window for its cached data once, at the
  // first item. The flag is set before the task is posted, so the next items do not ask again.
  if (tabWindowId_ && !cachedDataRequested_) {
    cachedDataRequested_ = true;
    std::weak_ptr<FFI> weak = weak_from_this();
    engine::post(&window_, [weak] { engine::spawn(requestCachedData(weak)); });
  }
  // The handler gets its own copy of the item and a share of the session, since the reader does
  // not wait for it. A slow item therefore does not hold up the stream, and a later one may finish
  // first.
  engine::spawn(handleStreamItem(shared_from_this(), item));
}

QCoro::Task<> FFI::handleStreamItem(std::shared_ptr<FFI> self, bridge::EventToUI item) {
  try {
    if (const auto* event = item.as<bridge::EventToUI::Event>()) {
      // This word is plain text and not JSON, so it has to be tested before the parse. Setting
      // closed makes onStreamItem drop everything after it.
      if (event->field0 == "close") {
        self->closed = true;
        log("Exit session event loop");
        co_return;
      }
      nlohmann::json map;
      try {
        map = nlohmann::json::parse(event->field0);
        // A JSON null is skipped silently, while any other value that is no object is logged as a
        // decoding error.
        if (map.is_null()) co_return;
        if (!map.is_object()) throw std::invalid_argument("not a map of text to value");
      } catch (const std::exception& error) {
        log(std::string("json.decode fail1(): ") + error.what() + ", " + event->field0);
        co_return;
      }
      // Called through a copy, because a new start() may replace the member while this call is
      // suspended.
      const FfiModel::Dispatcher dispatcher = self->dispatcher;
      if (dispatcher) co_await dispatcher(std::move(map));
    } else if (const auto* frame = item.as<bridge::EventToUI::Rgba>()) {
      co_await handleFrame(self, static_cast<int>(frame->field0));
    } else if (const auto* texture = item.as<bridge::EventToUI::Texture>()) {
      const int display = static_cast<int>(texture->field0);
      const bool gpu = texture->field1;
      log("EventToUI_Texture display:" + std::to_string(display) + ", gpuTexture:" + (gpu ? "true" : "false"));
      // A software texture is always accepted; a GPU texture only when the core reported support
      // for it at the start.
      if (!gpu || self->hasGpuTextureRender_) {
        self->textureModel->setTextureType(display, gpu);
        co_await self->onEvent2UIRgba();
      } else {
        log("the gpuTexture is not supported.");
      }
    }
  } catch (const std::exception& error) {
    log(std::string("session stream item failed: ") + error.what());
  }
}

QCoro::Task<> FFI::handleFrame(std::shared_ptr<FFI> self, int display) {
  PlatformFFI& platform = platformFFI(self->window_);
  const size_t size = platform.getRgbaSize(self->sessionId, static_cast<size_t>(display));
  if (size == 0) {
    // With no frame to draw, imageModel->onRgba is not reached, so the core is told here to move
    // on to the next frame. The same holds when the bytes cannot be had.
    platform.nextRgba(self->sessionId, static_cast<size_t>(display));
    co_return;
  }
  // The span does not own the bytes; they belong to the platform side and are handed on without a
  // copy.
  const std::optional<std::span<const uint8_t>> bytes = platform.getRgba(self->sessionId, display, size);
  if (!bytes) {
    platform.nextRgba(self->sessionId, static_cast<size_t>(display));
    co_return;
  }
  // Spawned and not awaited, so the picture below does not wait for the work that goes with an
  // arriving image.
  engine::spawn(self->onEvent2UIRgba());
  co_await self->imageModel->onRgba(display, *bytes);
}

QCoro::Task<> FFI::requestCachedData(std::weak_ptr<FFI> weak) {
  std::shared_ptr<FFI> self = weak.lock();
  if (!self || !self->tabWindowId_) co_return;
  engine::LifetimeGuard alive = self->windowGuard_;
  // No start display means the whole session moves here, so the other window is asked to close its
  // own: "close" is true. With a start display, 0 included, it is false and both windows go on.
  nlohmann::json request = {{"id", self->id}, {"close", !self->startDisplay_.has_value()}};
  const std::string method = "get_cached_session_data";
  const engine::EncodableValue argument(request.dump());
  const engine::EncodableValue reply =
      co_await alive(utils::invokeWindow(self->window_, *self->tabWindowId_, method, argument));
  const std::string* answer = reply.asString();
  if (!answer) {
    log("Unreachable, the cached data is empty.");
    co_return;
  }
  std::optional<CachedPeerData> data = CachedPeerData::fromString(*answer);
  if (!data) {
    log("Unreachable, the cached data cannot be decoded.");
    co_return;
  }
  // The permissions are set before the cached events are replayed, so that the replay already runs
  // under them.
  self->ffiModel->setPermissions(*data->permissions);
  // A copy, because close() empties id and may run while the replay is suspended.
  const std::string peerId = self->id;
  co_await alive(self->ffiModel->handleCachedPeerData(std::move(*data), peerId));
  // Read after the replay, which brings in the peer's displays; before it these values could be
  // out of date.
  const int currentDisplay = self->ffiModel->pi->currentDisplay;
  const size_t displayCount = self->ffiModel->pi->displays.size();
  co_await alive(sessionRefreshVideo(self->window_, self->sessionId, currentDisplay, displayCount));
  // All displays shown (-1): each display's messages.
  bridge::KestrioImpl& core = platformFFI(self->window_).ffiBind();
  // The range runs from first up to but not including last. With -1 and three displays it is 0 to
  // 3, so displays 0, 1 and 2; with display 1 it is 1 to 2, so display 1 alone. The test for -1
  // must come before the cast, which would turn it into a huge number.
  const size_t first = currentDisplay == -1 ? 0 : static_cast<size_t>(currentDisplay);
  const size_t last = currentDisplay == -1 ? displayCount : first + 1;
  for (size_t display = first; display < last; ++display) {
    co_await alive(core.sessionRequestNewDisplayInitMsgs(self->sessionId, display));
  }
}

QCoro::Task<> sessionRefreshVideo(engine::Engine& window, QUuid sessionId, int currentDisplay, size_t displayCount) {
  auto alive = engine::guard(window);
  bridge::KestrioImpl& core = platformFFI(window).ffiBind();
  // For all displays (-1) they are refreshed one after another, each waiting for the one before; a
  // count of 0 refreshes none. For a single display the count is not used.
  if (currentDisplay == -1) {
    for (size_t display = 0; display < displayCount; ++display) co_await alive(core.sessionRefresh(sessionId, display));
  } else {
    co_await core.sessionRefresh(sessionId, static_cast<size_t>(currentDisplay));
  }
}

}  // namespace models

#include "common/window_position.h"

#include <QDebug>
#include <QMarginsF>
#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "models/state_model.h"
#include "utils/inter_window.h"
#include "utils/launch_state.h"
#include "utils/window_manager.h"

namespace common {

using consts::WindowType;

namespace {

constexpr double kDefaultWidth = 1280;
constexpr double kDefaultHeight = 720;
constexpr double kLargest = 6480;
constexpr double kSmallest = 1;
constexpr double kFallbackDesktop = 3840;
constexpr double kOnScreen = 10;
constexpr double kMovedWidth = 600;
constexpr double kMovedHeight = 400;
constexpr double kMovedInset = 30;
constexpr std::chrono::milliseconds kSaveDelay(1000);
constexpr std::chrono::milliseconds kStateDelay(300);
constexpr const char* kNoRestoreEnv = "DISABLE_KESTRIO_RESTORE_WINDOW_POSITION";

using models::core;

// The last computed frame and the pending debounced store of one window.
struct SaveState {
  std::optional<LastWindowPosition> last;
  std::unique_ptr<engine::PeriodicTimer> pending;
};

SaveState& saveState(engine::Engine& window) { return window.global<SaveState>(); }

struct Frame {
  double x = 0, y = 0, width = 0, height = 0;
};

double overlap(const Frame& a, const Frame& b) {
  const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

std::optional<Frame> frameOf(const engine::EncodableValue& value) {
  auto x = value.find("x"), y = value.find("y"), w = value.find("width"), h = value.find("height");
  if (!x || !y || !w || !h || !x->asNumber() || !y->asNumber() || !w->asNumber() || !h->asNumber()) return std::nullopt;
  return Frame{*x->asNumber(), *y->asNumber(), *w->asNumber(), *h->asNumber()};
}

bool replyFlag(const engine::MethodReply& reply) { return reply.ok() && reply.value.asBool() && *reply.value.asBool(); }

std::string frameKey(engine::Engine& window, WindowType kind) {
  return windowFramePrefix(window) + consts::windowTypeName(kind);
}

utils::WindowManager windowManagerOf(engine::Engine& window, WindowType kind, std::optional<int64_t> windowId) {
  return kind != WindowType::Main && windowId ? utils::WindowManager(window, *windowId) : utils::WindowManager(window);
}

bool perPeerKind(WindowType kind) { return kind == WindowType::RemoteDesktop || kind == WindowType::ViewCamera; }

std::string describe(const std::optional<double>& a, const std::optional<double>& b) {
  auto text = [](const std::optional<double>& v) { return v ? QString::number(*v).toStdString() : std::string("null"); };
  return "(" + text(a) + ", " + text(b) + ")";
}

QCoro::Task<> saveSessionWindowPosition(engine::Engine& window, WindowType kind, int64_t windowId,
                                        LastWindowPosition record) {
  auto alive = engine::guard(window);
  engine::EncodableValue answer =
      co_await alive(utils::invokeWindow(window, windowId, "get_remote_list", engine::EncodableValue()));
  auto list = answer.asString();
  if (!list) co_return;
  const std::string key = frameKey(window, kind);
  bool plain = !record.isMaximized.value_or(false) && !record.isFullscreen.value_or(false);
  for (const QString& peer : QString::fromStdString(*list).split(',', Qt::SkipEmptyParts)) {
    std::string peerId = peer.toStdString();
    LastWindowPosition stored = record;
    if (!plain) {
      auto own = LastWindowPosition::loadFromString(core(window).mainGetPeerUiOptionSync(peerId, key));
      if (own) {
        stored.width = own->width ? own->width : record.width;
        stored.height = own->height ? own->height : record.height;
        stored.offsetWidth = own->offsetWidth ? own->offsetWidth : record.offsetWidth;
        stored.offsetHeight = own->offsetHeight ? own->offsetHeight : record.offsetHeight;
      }
    }
    core(window).mainSetPeerUiOptionSync(peerId, key, stored.toString());
  }
}

QCoro::Task<> saveWindowPositionActual(engine::Engine& window, WindowType kind, std::optional<int64_t> windowId) {
  auto alive = engine::guard(window);
  std::optional<LastWindowPosition> record = saveState(window).last;
  if (!record) co_return;
  qInfo().noquote() << QString::fromStdString(
      "Saving frame: " + (windowId ? std::to_string(*windowId) : std::string("null")) + " size " +
      describe(record->width, record->height) + " offset " + describe(record->offsetWidth, record->offsetHeight) +
      " maximized " + (record->isMaximized.value_or(false) ? "true" : "false") + " fullscreen " +
      (record->isFullscreen.value_or(false) ? "true" : "false"));
  std::string key = frameKey(window, kind);
  std::string text = record->toString();
  co_await alive(core(window).setLocalUiOption(key, text));
  if (perPeerKind(kind) && windowId) co_await alive(saveSessionWindowPosition(window, kind, *windowId, *record));
}

double adjustedWidth(std::optional<double> width) {
  return !width || *width < kSmallest || *width > kLargest ? kDefaultWidth : *width;
}
double adjustedHeight(std::optional<double> height) {
  return !height || *height < kSmallest || *height > kLargest ? kDefaultHeight : *height;
}

QCoro::Task<std::vector<Frame>> visibleScreenFrames(engine::Engine& window) {
  engine::MethodChannel sizes(window.appMessenger(), engine::channels::kWindowSize);
  std::string method = "getScreenList";
  engine::MethodReply reply = co_await sizes.call(method);
  std::vector<Frame> frames;
  if (!reply.ok() || !reply.value.asList()) co_return frames;
  for (const auto& screen : *reply.value.asList()) {
    auto visible = screen.find("visibleFrame");
    if (auto frame = visible ? frameOf(*visible) : std::nullopt) frames.push_back(*frame);
  }
  co_return frames;
}

// A frame with the window manager's decoration around its content, and the content of such a frame.
Frame decorated(Frame f, const QMarginsF& d) {
  return {f.x, f.y, f.width + d.left() + d.right(), f.height + d.top() + d.bottom()};
}
Frame undecorated(Frame f, const QMarginsF& d) {
  return {f.x, f.y, f.width - d.left() - d.right(), f.height - d.top() - d.bottom()};
}

// A frame moved into a free area, shrunk to it when larger.
Frame movedInside(Frame f, const Frame& area) {
  f.width = std::min(f.width, area.width);
  f.height = std::min(f.height, area.height);
  f.x = std::clamp(f.x, area.x, area.x + area.width - f.width);
  f.y = std::clamp(f.y, area.y, area.y + area.height - f.height);
  return f;
}

// The frame `steps` places on in a cascade that starts at a frame inside the free area: each place lies down and
// right of the last by kNewWindowOffset, more than a title bar's height. A frame that would leave the area there
// is shrunk to it, but not below half the area's width or height; else the cascade goes on from the area's
// top-left at the first size.
Frame cascaded(const Frame& first, const Frame& area, int steps) {
  Frame f = first;
  for (int i = 0; i < steps; ++i) {
    Frame next{f.x + consts::kNewWindowOffset, f.y + consts::kNewWindowOffset, f.width, f.height};
    next.width = std::min(next.width, area.x + area.width - next.x);
    next.height = std::min(next.height, area.y + area.height - next.y);
    const bool tooNarrow = next.width < f.width && 2 * next.width < area.width;
    const bool tooLow = next.height < f.height && 2 * next.height < area.height;
    if (tooNarrow || tooLow) next = {area.x, area.y, first.width, first.height};
    f = next;
  }
  return f;
}

// The frame (position and content size) a restore places, `steps` places on in the cascade: the whole frame,
// decoration included, moved inside the free area of the screen it overlaps most and shrunk to it when larger;
// none (centred) when it is off every screen or has no offset.
QCoro::Task<std::optional<Frame>> placedFrame(engine::Engine& window, QMarginsF decoration, std::optional<double> left,
                                              std::optional<double> top, double width, double height, int steps) {
  if (!left || !top) co_return std::nullopt;
  std::vector<Frame> screens = co_await visibleScreenFrames(window);
  const Frame outer = decorated({*left, *top, width, height}, decoration);
  if (screens.empty()) {
    const double shift = steps * consts::kNewWindowOffset;
    const double l = outer.x + shift, t = outer.y + shift, r = l + outer.width;
    if (l + kOnScreen > kFallbackDesktop || t + kOnScreen > kFallbackDesktop || r - kOnScreen < 0 || t < 0) {
      co_return std::nullopt;
    }
    co_return Frame{l, t, width, height};
  }
  const Frame* most = nullptr;
  double mostOverlap = 0;
  for (const Frame& s : screens) {
    if (overlap(outer, s) > mostOverlap) most = &s, mostOverlap = overlap(outer, s);
  }
  if (!most) co_return std::nullopt;
  co_return undecorated(cascaded(movedInside(outer, *most), *most, steps), decoration);
}

QCoro::Task<> fullscreenLater(engine::Engine& window, int64_t windowId) {
  auto alive = engine::guard(window);
  co_await alive(engine::delay(kStateDelay));
  if (utils::launchState(window).currentWindowId == windowId) {
    state_model::stateGlobal(window).setFullscreen(true);
  } else {
    co_await alive(utils::invokeWindow(window, windowId, "set_fullscreen", "true"));
  }
}

QCoro::Task<> maximizeLater(engine::Engine& window, int64_t windowId) {
  auto alive = engine::guard(window);
  co_await alive(engine::delay(kStateDelay));
  co_await alive(utils::WindowManager(window, windowId).call("maximize"));
}

}  // namespace

nlohmann::ordered_json LastWindowPosition::toJson() const {
  auto value = [](const auto& v) { return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr); };
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["width"] = value(width);
  json["height"] = value(height);
  json["offsetWidth"] = value(offsetWidth);
  json["offsetHeight"] = value(offsetHeight);
  json["isMaximized"] = value(isMaximized);
  json["isFullscreen"] = value(isFullscreen);
  return json;
}

bool LastWindowPosition::equals(const LastWindowPosition& o) const {
  return width == o.width && height == o.height && offsetWidth == o.offsetWidth && offsetHeight == o.offsetHeight &&
         isMaximized == o.isMaximized && isFullscreen == o.isFullscreen;
}

std::optional<LastWindowPosition> LastWindowPosition::loadFromString(const std::string& text) {
  if (text.empty()) return std::nullopt;
  try {
    auto json = nlohmann::json::parse(text);
    auto real = [&](const char* key) -> std::optional<double> {
      const auto& v = json.at(key);
      if (v.is_null()) return std::nullopt;
      if (!v.is_number_float()) throw std::runtime_error(std::string(key) + " is not a real number");
      return v.get<double>();
    };
    auto flag = [&](const char* key) -> std::optional<bool> {
      auto it = json.find(key);
      if (it == json.end() || it->is_null()) return std::nullopt;
      if (!it->is_boolean()) throw std::runtime_error(std::string(key) + " is not a truth value");
      return it->get<bool>();
    };
    auto optionalReal = [&](const char* key) { return json.contains(key) ? real(key) : std::nullopt; };
    if (!json.is_object()) throw std::runtime_error("not an object");
    return LastWindowPosition{optionalReal("width"),       optionalReal("height"), optionalReal("offsetWidth"),
                              optionalReal("offsetHeight"), flag("isMaximized"),   flag("isFullscreen")};
  } catch (const std::exception& error) {
    qDebug().noquote() << QString::fromStdString("Failed to load LastWindowPosition \"" + text + "\" " + error.what());
    return std::nullopt;
  }
}

std::string windowFramePrefix(engine::Engine& window) {
  if (core(window).isIncomingOnly()) return "wm_incoming_";
  if (core(window).isOutgoingOnly()) return "wm_outgoing_";
  return "wm_";
}

QCoro::Task<> saveWindowPosition(engine::Engine& window, WindowType kind, std::optional<int64_t> windowId, bool flush) {
  auto alive = engine::guard(window);
  bool sub = kind != WindowType::Main;
  if (sub && !windowId) {
    qInfo("Error: windowId cannot be null when saving positions for sub window");
    co_return;
  }
  bool isFullscreen = state_model::stateGlobal(window).fullscreen.get();
  bool maximized = false;
  std::optional<double> width, height, left, top;
  utils::WindowManager manager = windowManagerOf(window, kind, windowId);
  if (!sub && core(window).isIncomingOnly()) {
    maximized = false;
  } else {
    engine::MethodReply answer = co_await alive(manager.call("isMaximized"));
    maximized = replyFlag(answer);
  }
  if (isFullscreen || maximized) {
    auto previous = LastWindowPosition::loadFromString(core(window).getLocalUiOption(frameKey(window, kind)));
    if (previous) {
      if (previous->offsetWidth && previous->offsetHeight) {
        left = previous->offsetWidth;
        top = previous->offsetHeight;
      }
      if (previous->width && previous->height) {
        width = previous->width;
        height = previous->height;
      }
    }
  } else if (sub) {
    engine::MethodReply reply = co_await alive(manager.call("getFrame"));
    auto frame = reply.ok() ? frameOf(reply.value) : std::nullopt;
    if (!frame) {
      qInfo().noquote() << QString::fromStdString("Failed to get frame of window " + std::to_string(*windowId) +
                                                  ", it may be hidden");
      co_return;
    }
    left = frame->x, top = frame->y, width = frame->width, height = frame->height;
  } else {
    engine::MethodReply position = co_await alive(manager.call("getPosition"));
    engine::MethodReply size = co_await alive(manager.call("getSize"));
    auto x = position.value.find("x"), y = position.value.find("y");
    auto w = size.value.find("width"), h = size.value.find("height");
    if (x && y && x->asNumber() && y->asNumber()) left = *x->asNumber(), top = *y->asNumber();
    if (w && h && w->asNumber() && h->asNumber()) width = *w->asNumber(), height = *h->asNumber();
  }
  LastWindowPosition record{width, height, left, top, maximized, isFullscreen};
  SaveState& state = saveState(window);
  bool changed = !state.last || !record.equals(*state.last);
  bool pending = state.pending != nullptr;
  if (!changed && !pending) co_return;
  state.last = record;
  if (flush) {
    state.pending.reset();
    co_await alive(saveWindowPositionActual(window, kind, windowId));
    co_return;
  }
  if (!changed) co_return;
  engine::Engine* w = &window;
  state.pending = std::make_unique<engine::PeriodicTimer>(&window, kSaveDelay, [w, kind, windowId] {
    // One store per wait: the timer goes before the store runs.
    saveState(*w).pending.reset();
    engine::spawn(saveWindowPositionActual(*w, kind, windowId));
  });
}

namespace {

// Whether this session window has placed its own frame before: a new session then reuses it.
struct SessionFramePlaced {
  bool placed = false;
};

// A session window that placed itself takes the frame it shows as its last computed one, with no store pending: a
// placement is no move of the user's, so the stored frame that the next windows cascade from stays as it is.
QCoro::Task<> keepPlacementUnsaved(engine::Engine& window, int64_t windowId) {
  auto alive = engine::guard(window);
  if (utils::launchState(window).currentWindowId != windowId) co_return;
  const std::optional<QRectF> frame = co_await alive(utils::WindowManager(window, windowId).getFrame());
  if (!frame) co_return;
  SaveState& state = saveState(window);
  state.pending.reset();
  state.last = LastWindowPosition{frame->width(), frame->height(), frame->x(), frame->y(), false,
                                  state_model::stateGlobal(window).fullscreen.get()};
}

// A sub-window stays where it is when its whole frame is on a screen, else it comes inside the one it overlaps
// most, or to the centre.
QCoro::Task<> keepOnScreen(engine::Engine& window, int64_t windowId) {
  auto alive = engine::guard(window);
  utils::WindowManager manager(window, windowId);
  const std::optional<QRectF> bounds = co_await alive(manager.getBounds());
  if (!bounds) co_return;
  const QMarginsF decoration = co_await alive(manager.getFrameMargins());
  auto placed =
      co_await alive(placedFrame(window, decoration, bounds->x(), bounds->y(), bounds->width(), bounds->height(), 0));
  if (!placed) {
    co_await alive(manager.center());
  } else if (QRectF(placed->x, placed->y, placed->width, placed->height) != *bounds) {
    co_await alive(manager.setFrame(QRectF(placed->x, placed->y, placed->width, placed->height)));
  } else {
    co_return;
  }
  co_await alive(keepPlacementUnsaved(window, windowId));
}

// Applies the peer's own frame, or with kindFrameToo the kind's when the peer has none; without either the window
// only keeps on a screen.
QCoro::Task<> restoreFrame(engine::Engine& window, WindowType kind, std::optional<int64_t> windowId,
                           std::optional<std::string> peerId, std::optional<int> display, bool kindFrameToo) {
  auto alive = engine::guard(window);
  if (!core(window).mainGetEnv(kNoRestoreEnv).empty()) co_return;
  bool sub = kind != WindowType::Main;
  if (sub && !windowId) {
    qInfo("Error: windowId cannot be null when saving positions for sub window");
    co_return;
  }
  if (sub && utils::launchState(window).currentWindowId == *windowId) window.global<SessionFramePlaced>().placed = true;
  const std::string key = frameKey(window, kind);
  std::string text;
  bool fromPeer = false;
  if (perPeerKind(kind) && windowId && peerId) {
    text = core(window).mainGetPeerUiOptionSync(*peerId, key);
    fromPeer = !text.empty();
  }
  if (!fromPeer && !kindFrameToo) {
    co_await alive(keepOnScreen(window, *windowId));
    co_return;
  }
  if (!fromPeer) text = core(window).getLocalUiOption(key);
  auto record = LastWindowPosition::loadFromString(text);
  if (!record) {
    qInfo("No window position saved, trying to center the window.");
    co_return;
  }
  // Remote and camera windows cascade from the kind's frame in the order of their ids, and by display.
  int steps = 0;
  if (perPeerKind(kind)) {
    if (!fromPeer && windowId) steps += int(std::max<int64_t>(0, *windowId));
    if (display) steps += std::max(0, *display);
  }
  double width = adjustedWidth(record->width);
  double height = adjustedHeight(record->height);
  const QMarginsF decoration = co_await alive(windowManagerOf(window, kind, windowId).getFrameMargins());
  auto placed =
      co_await alive(placedFrame(window, decoration, record->offsetWidth, record->offsetHeight, width, height, steps));
  std::optional<std::pair<double, double>> offset;
  if (placed) {
    offset = std::make_pair(placed->x, placed->y);
    width = placed->width;
    height = placed->height;
  }
  bool maximized = record->isMaximized.value_or(false);
  bool fullscreen = record->isFullscreen.value_or(false);
  qInfo().noquote() << QString::fromStdString(
      "restore lpos: size " + describe(width, height) + " offset " +
      (offset ? describe(offset->first, offset->second) : std::string("null")) + " maximized " +
      (maximized ? "true" : "false") + " fullscreen " + (fullscreen ? "true" : "false"));
  if (sub) {
    utils::WindowManager manager(window, *windowId);
    if (fullscreen) {
      engine::spawn(fullscreenLater(window, *windowId));
      co_return;
    }
    if (offset) {
      co_await alive(manager.setFrame(QRectF(offset->first, offset->second, width, height)));
    } else {
      co_await alive(manager.center());
    }
    co_await alive(keepPlacementUnsaved(window, *windowId));
    if (maximized) engine::spawn(maximizeLater(window, *windowId));
    co_return;
  }
  utils::WindowManager manager(window);
  bool incoming = core(window).isIncomingOnly();
  bool outgoing = core(window).isOutgoingOnly();
  if (!maximized && (!incoming || outgoing)) co_await alive(manager.setSize(int(width), int(height)));
  if (offset) {
    engine::EncodableValue position = engine::makeMap({{"x", offset->first}, {"y", offset->second}});
    co_await alive(manager.call("setPosition", position));
  } else {
    co_await alive(manager.center());
  }
  if (maximized && !incoming && !outgoing) co_await alive(manager.call("maximize"));
}

}  // namespace

QCoro::Task<> restoreWindowPosition(engine::Engine& window, WindowType kind, std::optional<int64_t> windowId,
                                    std::optional<std::string> peerId, std::optional<int> display) {
  co_await restoreFrame(window, kind, windowId, std::move(peerId), display, true);
}

QCoro::Task<> restoreReusedWindowPosition(engine::Engine& window, WindowType kind, int64_t windowId,
                                          std::string peerId) {
  co_await restoreFrame(window, kind, windowId, std::move(peerId), std::nullopt, false);
}

QCoro::Task<> placeNewSessionWindow(engine::Engine& window, int64_t windowId, double width, double height) {
  auto alive = engine::guard(window);
  utils::WindowManager manager(window, windowId);
  std::vector<Frame> screens = co_await alive(visibleScreenFrames(window));
  const QMarginsF decoration = co_await alive(manager.getFrameMargins());
  auto holdsOrigin = [](const Frame& f) { return f.x <= 0 && 0 < f.x + f.width && f.y <= 0 && 0 < f.y + f.height; };
  auto screen = std::find_if(screens.begin(), screens.end(), holdsOrigin);
  if (screen == screens.end() && !screens.empty()) screen = screens.begin();
  const Frame outer = decorated({0, 0, width, height}, decoration);
  if (screen != screens.end() && (outer.width > screen->width || outer.height > screen->height)) {
    // Larger than the screen's free area: its title bar or its bottom would be out of reach.
    Frame fitted = movedInside(outer, *screen);
    fitted.x = screen->x + (screen->width - fitted.width) / 2;
    fitted.y = screen->y + (screen->height - fitted.height) / 2;
    fitted = undecorated(fitted, decoration);
    co_await alive(manager.setFrame(QRectF(fitted.x, fitted.y, fitted.width, fitted.height)));
    co_return;
  }
  co_await alive(manager.setFrame(QRectF(0.0, 0.0, width, height)));
  co_await alive(manager.center());
}

QCoro::Task<std::vector<ScreenRect>> getScreenRectList(engine::Engine& window) {
  std::vector<ScreenRect> rects;
  if (!core(window).mainCurrentIsWayland()) {
    std::string text = core(window).mainGetDisplays();
    if (text.empty()) co_return rects;
    try {
      for (const auto& d : nlohmann::json::parse(text)) {
        double x = d.at("x").get<double>(), y = d.at("y").get<double>();
        rects.push_back({x, y, x + d.at("w").get<double>(), y + d.at("h").get<double>()});
      }
    } catch (const std::exception& error) {
      qInfo().noquote() << "Failed to parse displays:" << error.what();
    }
    co_return rects;
  }
  auto type = utils::launchState(window).currentDesktopType;
  if (type == consts::DesktopType::main || type == consts::DesktopType::cm) {
    engine::MethodChannel sizes(window.appMessenger(), engine::channels::kWindowSize);
    std::string method = "getScreenList";
    engine::MethodReply reply = co_await sizes.call(method);
    if (auto list = reply.value.asList()) {
      for (const auto& screen : *list) {
        auto frameValue = screen.find("frame");
        if (auto f = frameValue ? frameOf(*frameValue) : std::nullopt) {
          rects.push_back({f->x, f->y, f->x + f->width, f->y + f->height});
        }
      }
    }
    co_return rects;
  }
  engine::EncodableValue answer = co_await utils::invokeWindow(window, 0, "get_screen_list", "");
  try {
    for (const auto& screen : nlohmann::json::parse(answer.asString() ? *answer.asString() : std::string())) {
      const auto& f = screen.at("frame");
      rects.push_back({f.at("l").get<double>(), f.at("t").get<double>(), f.at("r").get<double>(), f.at("b").get<double>()});
    }
  } catch (const std::exception& error) {
    qInfo().noquote() << "Failed to parse screenList:" << error.what();
  }
  co_return rects;
}

QCoro::Task<> tryMoveToScreenAndSetFullscreen(engine::Engine& window, std::optional<ScreenRect> rect) {
  auto alive = engine::guard(window);
  if (!rect) co_return;
  auto& state = state_model::stateGlobal(window);
  utils::WindowManager manager(window, state.windowId);
  engine::MethodReply reply = co_await alive(manager.call("getFrame"));
  auto frame = frameOf(reply.value);
  double left = rect->l + kMovedInset, top = rect->t + kMovedInset;
  if (state.fullscreen.get() && frame && frame->x <= left && frame->y <= top && frame->width >= kMovedWidth &&
      frame->height >= kMovedHeight) {
    co_return;
  }
  co_await alive(manager.setFrame(QRectF(left, top, kMovedWidth, kMovedHeight)));
  co_await alive(engine::delay(kStateDelay));
  state_model::stateGlobal(window).setFullscreen(true);
}

QCoro::Task<> setNewConnectWindowFrame(engine::Engine& window, int64_t windowId, std::string peerId,
                                       int preSessionCount, WindowType kind, std::optional<int> display,
                                       std::optional<ScreenRect> rect) {
  auto alive = engine::guard(window);
  bool& placed = window.global<SessionFramePlaced>().placed;
  const bool reused = placed;
  if (rect) {
    placed = true;
    co_await alive(tryMoveToScreenAndSetFullscreen(window, rect));
  } else if (preSessionCount == 0 && reused) {
    co_await alive(restoreReusedWindowPosition(window, kind, windowId, peerId));
  } else if (preSessionCount == 0) {
    co_await alive(restoreWindowPosition(window, kind, windowId, peerId, display));
  }
}

std::optional<ScreenRect> parseParamScreenRect(const nlohmann::json& params) {
  auto it = params.find("screen_rect");
  if (it == params.end() || !it->is_object()) return std::nullopt;
  for (const char* key : {"l", "t", "r", "b"}) {
    if (!it->contains(key) || !it->at(key).is_number()) return std::nullopt;
  }
  return ScreenRect{it->at("l").get<double>(), it->at("t").get<double>(), it->at("r").get<double>(),
                    it->at("b").get<double>()};
}

QCoro::Task<> windowOnTop(engine::Engine& window, std::optional<int64_t> windowId) {
  auto alive = engine::guard(window);
  qInfo().noquote() << QString::fromStdString("Bring window '" + (windowId ? std::to_string(*windowId) : "null") +
                                              "' on top");
  if (!windowId) {
    utils::WindowManager manager(window);
    if (state_model::stateGlobal(window).isMinimized) co_await alive(manager.call("restore"));
    co_await alive(manager.show());
    co_await alive(manager.focus());
    co_await alive(utils::kestrioWinManager(window).registerActiveWindow(0));
    co_return;
  }
  utils::WindowManager manager(window, *windowId);
  co_await alive(manager.focus());
  co_await alive(manager.show());
  engine::EncodableValue shown = engine::makeMap({{"id", *windowId}});
  co_await alive(utils::invokeWindow(window, 0, "show", shown));
}

}  // namespace common

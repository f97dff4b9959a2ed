// Peer info and displays: which display or displays the session shows, the shown area told to the view
// and the core, the restore of the user's display after a reconnect and the spread over local screens.
#include <QDebug>
#include <algorithm>

#include "common/common.h"
#include "common/monitor_session.h"
#include "common/shared_state.h"
#include "common/window_position.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/canvas_model.h"
#include "models/chat_model.h"
#include "models/cursor_model.h"
#include "models/event_fields.h"
#include "models/ffi_model.h"
#include "models/file_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/session_models.h"
#include "models/session_view.h"
#include "models/state_model.h"
#include "models/terminal_model.h"

namespace models {

namespace {

using event_fields::parseInt;
using event_fields::requiredText;
using event_fields::textOrEmpty;

void setCurrentDisplayState(engine::Engine& window, const std::string& peerId, int display) {
  try {
    shared_state::CurrentDisplayState.find(window, peerId).set(display);
  } catch (const std::out_of_range&) {
    // No page keeps the peer's display.
  }
}

// The order of the JSON list is kept, because a display's position in it is the index used
// everywhere else. Malformed text throws, and the caller's list is then not yet touched.
std::vector<Display> decodeDisplays(const std::string& text) {
  std::vector<Display> displays;
  for (const auto& d : nlohmann::json::parse(text)) displays.push_back(FfiModel::evtToDisplay(d));
  return displays;
}

// The text parsed as a real, or the fallback.
double realOr(const std::string& text, double fallback) {
  try {
    size_t used = 0;
    const double value = std::stod(text, &used);
    // The whole text must be consumed: "12.5" gives 12.5, while "12px" gives the fallback.
    return used == text.size() ? value : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

int intOr(const std::string& text, int fallback) {
  try {
    return parseInt(text);
  } catch (const std::exception&) {
    return fallback;
  }
}

}  // namespace

Display FfiModel::evtToDisplay(const Event& d) {
  Display display;
  // The type of the fallback picks the type read: 0.0 reads a double, 1080 an int. A missing key
  // or a value that is no JSON number gives the fallback, and a JSON true is no number either.
  auto number = [&](const char* key, auto fallback) {
    auto it = d.find(key);
    return it != d.end() && it->is_number() ? it->get<decltype(fallback)>() : fallback;
  };
  display.x = number("x", 0.0);
  display.y = number("y", 0.0);
  display.width = number("width", 1080);
  display.height = number("height", 720);
  display.cursorEmbedded = number("cursor_embedded", 0) == 1;
  display.originalWidth = number("original_width", -1);
  display.originalHeight = number("original_height", -1);
  auto scaled = d.find("scaled_width");
  if (scaled != d.end()) {
    // The scaled width may come as text or as a number; dump turns the number 1920 into "1920", so
    // both take the same parse.
    const std::string text = scaled->is_string() ? scaled->get<std::string>() : scaled->dump();
    const int sw = intOr(text, 0);
    if (sw > 0 && display.width > 0) {
      // The scale is physical width over scaled width, at least 1: 3840 over 1920 gives 2.0, while
      // 1920 over 2560 would be 0.75 and becomes 1.0.
      display.scale = std::max(1.0, static_cast<double>(display.width) / sw);
    } else {
      qDebug().noquote() << QString::fromStdString("Invalid scaled_width (" + text + ") or width (" +
                                                   std::to_string(display.width) + "), using default scale 1.0");
    }
  }
  return display;
}

// Takes JSON text holding either the list itself or an object with the list under "resolutions".
// The new list is built aside and moved in at the end, so input that fails to parse is logged and
// leaves the earlier resolutions in place.
void FfiModel::handleResolutions(const Event& value) {
  try {
    if (!value.is_string()) throw std::invalid_argument("not a text");
    nlohmann::json list = nlohmann::json::parse(value.get<std::string>());
    if (list.is_object()) list = list.at("resolutions");
    if (!list.is_array()) throw std::invalid_argument("not a list");
    std::vector<Resolution> resolutions;
    for (const auto& item : list) {
      auto w = item.find("width");
      auto h = item.find("height");
      // An entry without two integer sides is skipped and does not spoil the rest of the list.
      if (w == item.end() || h == item.end() || !w->is_number_integer() || !h->is_number_integer()) continue;
      const Resolution r{w->get<int>(), h->get<int>()};
      if (r.width > 0 && r.height > 0) resolutions.push_back(r);
    }
    std::sort(resolutions.begin(), resolutions.end(), [](const Resolution& a, const Resolution& b) {
      // Widest first, and the taller one first at equal width: 1920x1200, 1920x1080, 1280x720.
      return a.width != b.width ? a.width > b.width : a.height > b.height;
    });
    pi->resolutions = std::move(resolutions);
  } catch (const std::exception& error) {
    qDebug().noquote() << "Failed to parse resolutions:" << error.what();
  }
}

// Fills the peer state when a session gets its peer info, live or replayed from the cache
// (isCache). A replay leaves out the resolutions, the pending display restore and the spread over
// local screens. The order matters: displays come before the checks that use their indexes, and
// infoReceived is set once the fields are filled.
QCoro::Task<> FfiModel::handlePeerInfo(Event event, std::string peerId, bool isCache) {
  auto alive = guardSession(parent).checked();
  std::shared_ptr<FFI> session = parent.lock();
  bridge::KestrioImpl& core = platformFFI(window_).ffiBind();
  if (session) session->chatModel->voiceCallStatus.set(VoiceCallStatus::notStarted);
  {
    QCoro::Task<> audit = _queryAuditGuid(peerId);
    engine::spawn(std::move(audit));
  }
  // The copy kept for replay goes without the resolutions. handleSyncPeerInfo and
  // handlePlatformAdditions later update its displays and additions, so it follows the live state.
  nlohmann::ordered_json cached = nlohmann::ordered_json::parse(event.dump());
  cached.erase("resolutions");
  cachedPeerData.peerInfo = cached;
  engine::spawn(core.mainLoadRecentPeers());
  if (session) session->view().closeAllDialogs();

  pi->version = requiredText(event, "version");
  pi->isSupportMultiUiSession = core.isSupportMultiUiSession(pi->version);
  pi->username = requiredText(event, "username");
  pi->hostname = requiredText(event, "hostname");
  pi->platform = requiredText(event, "platform");
  pi->sasEnabled = textOrEmpty(event, "sas_enabled") == "true";

  const int d = parseInt(requiredText(event, "current_display"));
  // Set by the first peer info and kept after that, so a reconnect does not move it;
  // handleSyncPeerInfo falls back to this display when the current one is unplugged.
  if (pi->initialDisplay == -1) pi->initialDisplay = d;
  const ConnType kind = session ? session->connType : ConnType::defaultConn;
  // With several sessions of this kind to the same peer, each keeps the display it already shows;
  // the peer's current display is taken over when there is at most one.
  if (core.peerGetSessionsCount(peerId, coreConnTypeIndex(kind)) <= 1) pi->currentDisplay = d;
  setCurrentDisplayState(window_, peerId, pi->currentDisplay);

  if (isPeerAndroid()) {
    _touchMode = true;
  } else {
    const std::string local = core.mainGetLocalOption("touch-mode");
    // The local option decides when it is set: "Y" turns touch mode on and any other text turns it
    // off. When it is empty, the session's own option is asked.
    if (local == "Y") {
      _touchMode = true;
    } else if (!local.empty()) {
      _touchMode = false;
    } else {
      const std::string option = "touch-mode";
      const std::optional<std::string> value = co_await alive(core.sessionGetOption(sessionId, option));
      // An absent session option counts as on, because "x" stands in for it; an option present but
      // empty is off, and any other text is on.
      _touchMode = value.value_or("x") != "";
    }
  }

  const bool desktopOrCamera = kind == ConnType::defaultConn || kind == ConnType::viewCamera;
  if (session && kind == ConnType::fileTransfer) {
    session->fileModel->onReady();
  } else if (session && kind == ConnType::terminal) {
    for (auto& [id, terminal] : session->terminalModels) terminal->onReady();
  } else if (desktopOrCamera) {
    const std::vector<Display> displays = decodeDisplays(requiredText(event, "displays"));
    pi->displays.assign(displays);
    pi->displaysCount.set(static_cast<int>(displays.size()));
    // The value -1 for all displays passes this test too, and updateCurDisplay then takes the area
    // around all of them.
    if (pi->currentDisplay < static_cast<int>(displays.size())) {
      QCoro::Task<> updating = updateCurDisplay(sessionId);
      engine::spawn(std::move(updating));
    }

    // Decides whether the display the user had selected must be brought back. It is dropped for a
    // replay, when the peer already shows it, when the displays are spread over the local screens,
    // or when it no longer exists. With 2 selected and 0 reported, three displays keep the 2
    // pending, while two displays drop it.
    std::optional<int> candidate = _userSelectedDisplay;
    if (isCache || !candidate || *candidate == d ||
        core.sessionGetUseAllMyDisplaysForTheRemoteSession(sessionId).value_or("") == "Y" ||
        !((*candidate == -1 && !displays.empty()) || pi->isValidDisplay(*candidate))) {
      candidate.reset();
    }
    _pendingRestoreDisplay = candidate;
    // A newer peer info replaces the earlier plan, so the old timer must go even when nothing is
    // pending now.
    _pendingRestoreTimer.reset();
    if (candidate) {
      std::weak_ptr<FFI> weak = parent;
      // The restore runs after 1.5 seconds. The timer holds a weak pointer, so it does not keep a
      // closed session alive, and it does nothing once the session is gone.
      _pendingRestoreTimer = std::make_unique<common::OneShotTimer>(&window_, std::chrono::milliseconds(1500), [weak] {
        if (std::shared_ptr<FFI> s = weak.lock()) engine::spawn(s->_applyPendingMonitorRestore());
      });
    }

    // Displays in the peer info mean the connection works: the retry delay goes back to 1 second,
    // the offline mark and restart timer are cleared, and the wait for a first image begins.
    if (!displays.empty()) {
      _retryDelaySeconds = 1;
      _offlineSince.reset();
      _restartTimer.reset();
      waitingForFirstImage.set(true);
      _waitingAfterTextureSwitch = false;
    }
    pi->features.privacyMode = nlohmann::json::parse(requiredText(event, "features")).value("privacy_mode", false);
    if (!isCache) handleResolutions(event.value("resolutions", Event()));
    if (session) session->elevationModel->onPeerInfo(*pi);
  }

  if (kind == ConnType::defaultConn) {
    setViewOnly(peerId, core.sessionGetToggleOptionSync(sessionId, "view-only"));
    setShowMyCursor(core.sessionGetToggleOptionSync(sessionId, "show-my-cursor"));
  }
  if (desktopOrCamera) {
    const std::string additions = textOrEmpty(event, "platform_additions");
    if (!additions.empty()) {
      try {
        // Replaces the whole map, unlike handlePlatformAdditions, which merges. The parse comes
        // before the assignment, so malformed text leaves the earlier map as it was.
        pi->platformAdditions = nlohmann::json::parse(additions);
      } catch (const std::exception& error) {
        qWarning().noquote() << "Failed to decode platformAdditions" << error.what();
      }
    }
  }
  pi->infoReceived.set(true);
  state_model::stateGlobal(window_).resetLastResolutionGroupValues(peerId);

  // The keyboard mode is chosen before the input model updates its own, so that the update follows
  // the choice.
  QCoro::Task<> keyboardMode = checkDesktopKeyboardMode();
  co_await alive(std::move(keyboardMode));
  if (session) {
    QCoro::Task<> rereading = session->inputModel->updateKeyboardMode();
    co_await alive(std::move(rereading));
  }
  notifyListeners();
  if (!isCache) {
    QCoro::Task<> spreading = tryUseAllMyDisplaysForTheRemoteSession(peerId);
    engine::spawn(std::move(spreading));
  }
}

// Takes a changed display list during a running session. Three cases follow: the shown display
// still exists and its area is refreshed, it was unplugged and another takes its place, or no
// display is left and the user is told so.
QCoro::Task<> FfiModel::handleSyncPeerInfo(Event event, QUuid session, std::string peerId) {
  auto alive = guardSession(parent).checked();
  std::shared_ptr<FFI> ffi = parent.lock();
  if (!ffi) co_return;
  bridge::KestrioImpl& core = platformFFI(window_).ffiBind();
  if (event.contains("displays")) {
    const std::string text = requiredText(event, "displays");
    // The raw text goes into the cached peer info, so a later replay starts from these displays
    // and not from those of the first connection.
    cachedPeerData.peerInfo["displays"] = text;
    const std::vector<Display> displays = decodeDisplays(text);
    pi->displays.assign(displays);
    pi->displaysCount.set(static_cast<int>(displays.size()));
    if (pi->currentDisplay == -1 || pi->isValidDisplay(pi->currentDisplay)) {
      QCoro::Task<> updating = updateCurDisplay(session);
      co_await alive(std::move(updating));
    } else if (!displays.empty()) {
      ffi->view().showMessageBox({.session = session, .type = "custom-nook-nocancel-hasclose-info", .title = "Prompt",
                                  .text = "display_is_plugged_out_msg"});
      // With display 2 shown and two displays left, index 2 is invalid; the view goes to
      // initialDisplay when that still exists, else to 0.
      const int next = pi->isValidDisplay(pi->initialDisplay) ? pi->initialDisplay : 0;
      const std::vector<int32_t> list{next};
      engine::spawn(core.sessionSwitchDisplay(true, session, list));
      // A peer with multi UI session support is switched here at once. For other peers
      // currentDisplay is moved by handleSwitchDisplay, when the peer's event arrives.
      if (pi->isSupportMultiUiSession) switchToNewDisplay(next, session, peerId);
    } else {
      ffi->view().showMessageBox({.session = session, .type = "nocancel-error", .title = "Prompt", .text = "No Displays"});
    }
  }
  engine::spawn(ffi->canvasModel->tryUpdateScrollStyle(std::chrono::milliseconds(300), std::nullopt));
  notifyListeners();
}

// Merges a partial update into the stored additions. An event without the key changes nothing, and
// an empty text removes just the two virtual display entries.
QCoro::Task<> FfiModel::handlePlatformAdditions(Event event) {
  auto it = event.find("platform_additions");
  if (it == event.end()) co_return;
  const std::string text = it->is_string() ? it->get<std::string>() : std::string();
  if (!text.empty()) {
    try {
      const nlohmann::json additions = nlohmann::json::parse(text);
      for (const char* key : {"kestrio_virtual_displays", "amyuni_virtual_displays"}) {
        // For these two keys absence means that there are no virtual displays any more, so the old
        // entry goes; other keys missing from the update keep their value. With is_installed and
        // amyuni_virtual_displays stored, an update holding neither keeps the first and erases the
        // second.
        if (!additions.contains(key)) pi->platformAdditions.erase(key);
      }
      for (auto [key, value] : additions.items()) pi->platformAdditions[key] = value;
    } catch (const std::exception& error) {
      qWarning().noquote() << "Failed to decode platformAdditions" << error.what();
    }
  } else {
    pi->platformAdditions.erase("kestrio_virtual_displays");
    pi->platformAdditions.erase("amyuni_virtual_displays");
  }
  // The merged map is cached, not the partial text, since a replay through handlePeerInfo replaces
  // the whole map with what it finds here.
  cachedPeerData.peerInfo["platform_additions"] = pi->platformAdditions.dump();
}

// Applies the peer's report of a display's new position and size. While all displays are shown,
// currentDisplay stays -1 and the entry n is still updated.
void FfiModel::handleSwitchDisplay(const Event& event, QUuid session, const std::string& peerId) {
  bridge::KestrioImpl& core = platformFFI(window_).ffiBind();
  const int n = parseInt(requiredText(event, "display"));
  if (pi->currentDisplay != -1) {
    std::shared_ptr<FFI> ffi = parent.lock();
    const ConnType kind = ffi ? ffi->connType : ConnType::defaultConn;
    // Several sessions can show different displays of one peer; a report about a display other
    // than the one shown here is then ignored.
    if (core.peerGetSessionsCount(peerId, coreConnTypeIndex(kind)) > 1 && n != pi->currentDisplay) return;
    if (!pi->isSupportMultiUiSession) pi->currentDisplay = n;
  }
  Display display;
  display.x = realOr(requiredText(event, "x"), display.x);
  display.y = realOr(requiredText(event, "y"), display.y);
  display.width = intOr(requiredText(event, "width"), display.width);
  display.height = intOr(requiredText(event, "height"), display.height);
  display.cursorEmbedded = intOr(requiredText(event, "cursor_embedded"), 0) == 1;
  display.originalWidth = intOr(textOrEmpty(event, "original_width"), -1);
  display.originalHeight = intOr(textOrEmpty(event, "original_height"), -1);
  // The scale is carried over from the entry about to be replaced, so it must be read before the
  // replace below.
  display.scale = pi->scaleOfDisplay(n);
  if (!pi->isValidDisplay(n)) throw std::out_of_range("switch_display: no display " + std::to_string(n));
  pi->displays.replace(static_cast<size_t>(n), display);
  // With multi UI session support a report can concern a display that is not shown here; the shown
  // area and the resolutions then stay as they are.
  const bool follows = !pi->isSupportMultiUiSession || n == pi->currentDisplay;
  if (follows) engine::spawn(updateCurDisplay(session));
  if (!pi->isSupportMultiUiSession) setCurrentDisplayState(window_, peerId, n);
  // The text is wrapped as a JSON string because handleResolutions accepts nothing else.
  if (follows) handleResolutions(Event(requiredText(event, "resolutions")));
  notifyListeners();
}

QCoro::Task<> FfiModel::handleFollowCurrentDisplay(Event event, QUuid session, std::string peerId) {
  auto alive = guardSession(parent).checked();
  // A view of all displays does not follow the peer's current display, as it already shows that
  // one.
  if (event.contains("display_idx") && pi->currentDisplay != -1) {
    const int display = parseInt(requiredText(event, "display_idx"));
    pi->currentDisplay = display;
    setCurrentDisplayState(window_, peerId, display);
    const std::vector<int32_t> list{display};
    QCoro::Task<> switching = platformFFI(window_).ffiBind().sessionSwitchDisplay(true, session, list);
    co_await alive(std::move(switching));
  }
  notifyListeners();
}

void FfiModel::switchToNewDisplay(int display, QUuid session, const std::string& peerId, bool updateCursorPos) {
  // Must be set before updateCurDisplay, which finds the new area through currentDisplay.
  pi->currentDisplay = display;
  engine::spawn(updateCurDisplay(session, updateCursorPos));
  setCurrentDisplayState(window_, peerId, display);
}

// Gives the smallest rectangle around the displays. When scaled, the sides are divided by the
// scale and cut to whole numbers, while the positions are used as they are. A 3840x2160 display at
// 0,0 with scale 2 and a 1920x1080 one at 1920,0 with scale 1 give 3840x1080 scaled, and 3840x2160
// unscaled. For a Linux peer the sides are scaled in either case.
std::optional<QRectF> FfiModel::_getDisplaysRect(const std::vector<Display>& displays, bool useDisplayScale) const {
  if (displays.empty()) return std::nullopt;
  const bool scaled = useDisplayScale || isPeerLinux();
  auto side = [scaled](int length, double scale) {
    return scaled ? static_cast<int>(length / (scale > 1.0 ? scale : 1.0)) : length;
  };
  // Starts from the first display and not from zero, so displays that all lie away from the origin
  // do not stretch the area to 0,0.
  double left = displays[0].x, top = displays[0].y;
  double right = displays[0].x + side(displays[0].width, displays[0].scale);
  double bottom = displays[0].y + side(displays[0].height, displays[0].scale);
  for (const Display& d : displays) {
    left = std::min(left, d.x);
    top = std::min(top, d.y);
    right = std::max(right, d.x + side(d.width, d.scale));
    bottom = std::max(bottom, d.y + side(d.height, d.scale));
  }
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::optional<QRectF> FfiModel::displaysRect() const { return _getDisplaysRect(pi->getCurDisplays(), false); }

std::optional<QRectF> FfiModel::globalDisplaysRect() const { return _getDisplaysRect(pi->displays.items(), true); }

// Brings the cursor, the canvas and the core in line with the shown area. It works from
// currentDisplay and the displays list, so both must be up to date before the call; with no shown
// display, or an area equal to the last one, it does nothing.
QCoro::Task<> FfiModel::updateCurDisplay(QUuid session, bool updateCursorPos) {
  const std::optional<QRectF> r = displaysRect();
  if (!r) co_return;
  if (_shownRect && *_shownRect == *r) co_return;
  auto alive = guardSession(parent).checked();
  std::shared_ptr<FFI> ffi = parent.lock();
  if (!ffi) co_return;
  // A pure change of size leaves the origin alone, so the cursor model is told just when the left
  // or top edge moved or no area was known.
  if (!_shownRect || _shownRect->left() != r->left() || _shownRect->top() != r->top()) {
    ffi->cursorModel->updateDisplayOrigin(r->left(), r->top(), updateCursorPos);
  }
  // Stored before the wait below, so a second call for the same area during that wait returns
  // early.
  _shownRect = r;
  {
    QCoro::Task<> viewStyle = ffi->canvasModel->updateViewStyle();
    co_await alive(std::move(viewStyle));
  }
  bridge::KestrioImpl& core = platformFFI(window_).ffiBind();
  // A side of zero or less is not sent: cast to size_t, a negative number would become a huge one.
  if (r->width() <= 0 || r->height() <= 0) {
    qDebug().noquote() << QString("invalid display size (%1,%2)").arg(r->width()).arg(r->height());
  } else {
    const std::vector<Display> shown = pi->getCurDisplays();
    if (shown.size() == 1) {
      // All displays shown with a single one in the list means index 0, as -1 cannot be cast to a
      // valid index.
      const size_t index = pi->currentDisplay == -1 ? 0 : static_cast<size_t>(pi->currentDisplay);
      engine::spawn(core.sessionSetSize(session, index, static_cast<size_t>(r->width()),
                                        static_cast<size_t>(r->height())));
    } else {
      // More than one shown display occurs just for -1, when the list is complete, so i is the
      // display's own index. Each size goes out unscaled here, unlike the single case, which uses
      // the sides of the area.
      for (size_t i = 0; i < shown.size(); ++i) {
        engine::spawn(core.sessionSetSize(session, i, static_cast<size_t>(shown[i].width),
                                          static_cast<size_t>(shown[i].height)));
      }
    }
  }
  // The centre that holds the pointer in relative mouse mode depends on the shown area, so it is
  // worked out again after the change.
  if (ffi->inputModel->isRelativeMouseMode()) ffi->inputModel->updatePointerLockCenter();
}

QCoro::Task<> FFI::_applyPendingMonitorRestore() {
  FfiModel& model = *ffiModel;
  // Copied out before the cancel, so the check and the opening below do not depend on the pending
  // state it clears up.
  const std::optional<int> display = model._pendingRestoreDisplay;
  model._cancelPendingMonitorRestore();
  if (!display || closed) co_return;
  const PeerInfo& pi = *model.pi;
  // Checked again because the displays may have changed since handlePeerInfo planned the restore.
  if (!((*display == -1 && !pi.displays.items().empty()) || pi.isValidDisplay(*display))) co_return;
  common::openMonitorInTheSameTab(*display, *this, pi, {.recordSelection = false, .updateCursorPos = false});
}

// Puts the peer's displays on the local screens one to one: this window takes display 0 on the
// first screen, and each further pair gets its own tab or window. It needs the session option at
// "Y", multi UI session support, and more than one display as well as more than one screen.
QCoro::Task<> FfiModel::tryUseAllMyDisplaysForTheRemoteSession(std::string peerId) {
  bridge::KestrioImpl& core = platformFFI(window_).ffiBind();
  if (core.sessionGetUseAllMyDisplaysForTheRemoteSession(sessionId).value_or("") != "Y") co_return;
  if (!pi->isSupportMultiUiSession || pi->displays.size() <= 1) co_return;
  auto alive = guardSession(parent).checked();
  QCoro::Task<std::vector<utils::ScreenRect>> fetching = common::getScreenRectList(window_);
  const std::vector<utils::ScreenRect> screens = co_await alive(std::move(fetching));
  if (screens.size() <= 1) co_return;
  const std::vector<int32_t> first{0};
  engine::spawn(core.sessionSwitchDisplay(true, sessionId, first));
  pi->currentDisplay = 0;
  setCurrentDisplayState(window_, peerId, 0);
  {
    QCoro::Task<> moving = common::tryMoveToScreenAndSetFullscreen(window_, screens[0]);
    co_await alive(std::move(moving));
  }
  // The shorter list sets the number of pairs: three displays on two screens open one more view,
  // for display 1, and display 2 is left out.
  const size_t count = std::min(pi->displays.size(), screens.size());
  for (size_t i = 1; i < count; ++i) {
    const utils::ScreenRect& s = screens[i];
    common::openMonitorInNewTabOrWindow(window_, static_cast<int>(i), peerId, *pi,
                                        QRectF(QPointF(s.l, s.t), QPointF(s.r, s.b)));
  }
}

// Makes sure the session uses a keyboard mode the peer supports. With the UI input source the
// first supported of map and legacy is set whatever the current mode is. Otherwise a supported
// current mode stays, and an unsupported or absent one gives way to the first supported of map,
// translate and legacy. With none supported, nothing is set.
QCoro::Task<> FfiModel::checkDesktopKeyboardMode() {
  auto alive = guardSession(parent).checked();
  bridge::KestrioImpl& core = platformFFI(window_).ffiBind();
  const QUuid session = sessionId;
  if (common::isInputSourceUi(window_)) {
    for (std::string mode : {"map", "legacy"}) {
      if (!core.sessionIsKeyboardModeSupported(session, mode)) continue;
      QCoro::Task<> setting = core.sessionSetKeyboardMode(session, mode);
      // Nothing after this wait touches the model, so it is awaited without the session guard.
      co_await std::move(setting);
      co_return;
    }
    co_return;
  }
  const std::optional<std::string> current = co_await alive(core.sessionGetKeyboardMode(session));
  if (current && core.sessionIsKeyboardModeSupported(session, *current)) co_return;
  for (std::string mode : {"map", "translate", "legacy"}) {
    if (!core.sessionIsKeyboardModeSupported(session, mode)) continue;
    engine::spawn(core.sessionSetKeyboardMode(session, mode));
    co_return;
  }
}

bool FfiModel::isOriginalResolution() const {
  // While all displays are shown there is no single display to judge, so this and the two
  // questions below answer false.
  const std::optional<Display> d = pi->tryGetDisplayIfNotAllDisplay();
  return d && d->isOriginalResolution();
}

bool FfiModel::isOriginalResolutionSet() const {
  const std::optional<Display> d = pi->tryGetDisplayIfNotAllDisplay();
  // The value -1 is what evtToDisplay leaves when the peer sent no original size. A size of 0
  // counts as set, so a display that isVirtualDisplayResolution accepts passes here too.
  return d && d->originalWidth != -1 && d->originalHeight != -1;
}

bool FfiModel::isVirtualDisplayResolution() const {
  const std::optional<Display> d = pi->tryGetDisplayIfNotAllDisplay();
  return d && d->originalWidth == 0 && d->originalHeight == 0;
}

}  // namespace models

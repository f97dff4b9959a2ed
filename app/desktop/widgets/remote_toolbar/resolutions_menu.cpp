/*
 * Builds the entries of a submenu that changes the size of the shown remote display and carries a
 * chosen size through to the peer. Each time the entries are made, they are worked out from the
 * session's current display, the local screen size read earlier and the choice stored for this
 * peer and display. A listed or typed size passes through onChanged, which stores it and parses
 * it, while the original and fit-local entries start the change directly. Both ways end in one
 * coroutine that sends the request, waits, compares the peer's rectangle with the request and only
 * then has the window adjusted. The session is held weakly by the menu and by that coroutine, so
 * each step locks it again and stops when it has gone.
 */
#include "desktop/widgets/remote_toolbar/resolutions_menu.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "common/common.h"
#include "desktop/widgets/remote_toolbar/logged_task.h"
#include "desktop/widgets/remote_toolbar/screen_adjustor.h"
#include "desktop/widgets/remote_toolbar/text_entries.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/state_model.h"

namespace remote_toolbar {

namespace {

constexpr int kInputWidth = 42;
// Limits a typed side to 9999, well inside the range of int.
constexpr int kInputMaxLength = 4;

using models::core;

QString translated(engine::Engine& window, const std::string& key) {
  return QString::fromStdString(common::translate(window, key));
}

// The result serves as label and as group value, and onChanged splits it at the "x" again, so the
// separator here and there must stay the same.
std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// Tags the entry, for instance as "resolution:1920x1080", and hands the same pointer back so that
// the call can wrap a new expression.
template <typename W>
W* named(W* widget, const std::string& name) {
  widget->setProperty(kEntryProperty, QString::fromStdString("resolution:" + name));
  return widget;
}

// A whole decimal number, nothing else.
std::optional<int> parseSide(const std::string& text) {
  // The test for empty text is needed because all_of is true for an empty range. Signs and spaces
  // fail the digit test, so a result is never negative.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // Digits alone can still exceed int: "99999999999" makes stoi throw, which is answered as no
  // number.
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The integer parts of the rectangle's sides; 0 for each while it is unknown.
std::pair<int, int> sides(const std::optional<QRectF>& rect) {
  if (!rect) return {0, 0};
  // The cast drops the fraction: a 2560 wide display at scale 1.5 gives 1706.67 and so 1706.
  return {static_cast<int>(rect->width()), static_cast<int>(rect->height())};
}

// Asks the peer for the size and, when it runs at it 3 s later, fits the window around it.
QCoro::Task<> changeResolution(std::weak_ptr<models::FFI> weak, std::weak_ptr<ScreenAdjustor> weakAdjustor, int width,
                               int height) {
  // Every wait below goes through this guard, which is also given the window once the session has
  // been locked.
  auto alive = models::guardSession(weak);
  std::shared_ptr<models::FFI> session = weak.lock();
  if (!session) co_return;
  const int display = session->ffiModel->pi->currentDisplay;
  if (display == -1) co_return;
  engine::Engine* window = &session->window();
  alive.watch(*window);
  const QUuid sessionId = session->sessionId;
  // The strong reference is dropped before the waits, so that this coroutine does not keep the
  // session alive through the request and the delay. What the request needs, the display and the
  // session id, has been copied by now.
  session.reset();
  co_await alive(core(*window).sessionChangeResolution(sessionId, display, width, height));
  co_await alive(engine::delay(kResolutionCheckDelay));
  session = weak.lock();
  std::shared_ptr<ScreenAdjustor> adjustor = weakAdjustor.lock();
  if (!session || !adjustor) co_return;
  // The rectangle as the peer reports it, not divided by the display's scale.
  const bool applied = sides(session->ffiModel->_shownRect) == std::make_pair(width, height);
  session.reset();
  // A peer that refused the size or chose another one leaves the local window as it is.
  if (!applied) co_return;
  // The adjustor's own tasks end with it.
  QCoro::Task<bool> checking = adjustor->isWindowCanBeAdjusted();
  // The task is created while the adjustor is held, then the reference is released before waiting,
  // so a running check does not prolong the adjustor's life. The same pattern follows for the
  // fitting.
  adjustor.reset();
  const bool adjustable = co_await alive(std::move(checking));
  adjustor = weakAdjustor.lock();
  if (!adjustable || !adjustor) co_return;
  QCoro::Task<> fitting = adjustor->doAdjustWindow();
  adjustor.reset();
  co_await alive(std::move(fitting));
}

// Runs the change without waiting for it. The shared adjustor becomes a weak pointer in this call,
// so the caller's reference is what keeps it alive.
void startChange(const std::weak_ptr<models::FFI>& session, const std::shared_ptr<ScreenAdjustor>& adjustor, int width,
                 int height) {
  engine::spawn(logFailure(changeResolution(session, adjustor, width, height), "change the resolution"));
}

}  // namespace

QLineEdit* resolutionInput(const QString& text) {
  auto field = new QLineEdit(text);
  field->setFrame(false);
  field->setFixedWidth(kInputWidth);
  field->setMaxLength(kInputMaxLength);
  // The pattern also accepts empty text, so a side can be cleared while typing; parseSide then
  // yields nothing and onChanged sends no request. The field is the validator's parent and deletes
  // it.
  field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), field));
  field->setInputMethodHints(Qt::ImhDigitsOnly);
  field->setStyleSheet("QLineEdit { background: transparent; padding: 0; }");
  return field;
}

QWidget* resolutionsMenu(std::string peerId, std::shared_ptr<models::FFI> ffi,
                         std::shared_ptr<ScreenAdjustor> adjustor) {
  const models::PeerInfo& pi = *ffi->ffiModel->pi;
  // With a single supported size there is nothing to switch to, unless the display is virtual and
  // can take a typed size. An index of -1 means that no single display is selected to be resized.
  const bool offered = ffi->ffiModel->keyboard() &&
                       (ffi->ffiModel->isVirtualDisplayResolution() || pi.resolutions.size() > 1) &&
                       pi.currentDisplay != -1;
  if (!offered) return nullptr;
  return new ResolutionsMenu(std::move(peerId), std::move(ffi), std::move(adjustor));
}

// The base is constructed before the members, so the callback given to it must not run until
// construction is over: entries() reads all of them.
ResolutionsMenu::ResolutionsMenu(std::string peerId, std::shared_ptr<models::FFI> ffi,
                                 std::shared_ptr<ScreenAdjustor> adjustor)
    : SubmenuButton(ffi, menuText(translated(ffi->window(), "Resolution")), [this] { return entries(); }),
      peerId_(std::move(peerId)),
      ffi_(ffi),
      adjustor_(std::move(adjustor)) {
  setProperty(kEntryProperty, "resolution");
  // Once the menu stands: the local screen's size.
  engine::post(this, [this] { readLocalResolution(); });
}

std::optional<QRectF> ResolutionsMenu::scaledRect() const {
  std::shared_ptr<models::FFI> session = ffi_.lock();
  if (!session || !session->ffiModel->_shownRect) return std::nullopt;
  const QRectF rect = *session->ffiModel->_shownRect;
  // Only the sides are divided, the position stays as reported: 3840x2160 at scale 2 becomes
  // 1920x1080.
  const double scale = session->ffiModel->pi->scaleOfDisplay(session->ffiModel->pi->currentDisplay);
  return QRectF(rect.left(), rect.top(), rect.width() / scale, rect.height() / scale);
}

std::string ResolutionsMenu::groupValue() const {
  std::shared_ptr<models::FFI> session = ffi_.lock();
  if (!session) return {};
  const std::optional<std::string> last = state_model::stateGlobal(session->window())
                                              .getLastResolutionGroupValue(peerId_, session->ffiModel->pi->currentDisplay);
  // Any other stored value is ignored in favour of the size now shown, so the mark follows what
  // the peer really runs at and not a request that had no effect. With no rectangle known the
  // value is "0x0".
  if (last == "custom") return "custom";
  const auto [width, height] = sides(scaledRect());
  return sizeText(width, height);
}

// Finds the local screen size by one of two ways: on Wayland by an asynchronous call to the
// window-size channel, otherwise at once from the main display's JSON. Until a size is known,
// bestFit() has no answer and the fit-local entry is not shown.
void ResolutionsMenu::readLocalResolution() {
  std::shared_ptr<models::FFI> session = ffi_.lock();
  if (!session) return;
  engine::Engine& window = session->window();
  if (core(window).mainCurrentIsWayland()) {
    QPointer<ResolutionsMenu> self = this;
    // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
    // while captures would be lost with the lambda when this function returns.
    auto read = [](QPointer<ResolutionsMenu> menu, engine::Engine* w) -> QCoro::Task<> {
      auto alive = engine::guard(menu.data(), *w);
      engine::MethodChannel sizes(w->appMessenger(), engine::channels::kWindowSize);
      std::string method = "getWindowInfo";
      engine::MethodReply reply = co_await alive(sizes.call(method));
      // Each lookup passes a null on, so a failed reply or a missing level ends at the one test
      // below and leaves the stored size unchanged.
      const engine::EncodableValue* screen = reply.ok() ? reply.value.find("screen") : nullptr;
      const engine::EncodableValue* frame = screen ? screen->find("frame") : nullptr;
      const engine::EncodableValue* width = frame ? frame->find("width") : nullptr;
      const engine::EncodableValue* height = frame ? frame->find("height") : nullptr;
      if (!width || !height || !width->asNumber() || !height->asNumber()) co_return;
      menu->localResolution_ = models::Resolution{static_cast<int>(*width->asNumber()),
                                                  static_cast<int>(*height->asNumber())};
    };
    engine::spawn(read(self, &window));
    return;
  }
  // Cleared first, so that an empty or unreadable answer leaves no size rather than an outdated
  // one.
  localResolution_.reset();
  const std::string text = core(window).mainGetMainDisplay();
  if (text.empty()) return;
  // Both malformed text and a side of the wrong type throw here; they are logged and the size
  // stays unset.
  try {
    const nlohmann::json display = nlohmann::json::parse(text);
    if (display.is_object() && display.contains("w") && display.contains("h")) {
      localResolution_ = models::Resolution{display.at("w").get<int>(), display.at("h").get<int>()};
    }
  } catch (const std::exception& error) {
    qDebug().noquote() << QString::fromStdString("Failed to decode " + text + ", " + error.what());
  }
}

std::optional<models::Resolution> ResolutionsMenu::bestFit() const {
  std::shared_ptr<models::FFI> session = ffi_.lock();
  if (!session || !localResolution_) return std::nullopt;
  // A virtual display is offered the local size whether or not the peer lists it. Other displays
  // need an exact match: a local 1920x1080 against a list with only 1920x1200 gives none.
  if (session->ffiModel->isVirtualDisplayResolution()) return localResolution_;
  for (const models::Resolution& r : session->ffiModel->pi->resolutions) {
    if (r.width == localResolution_->width && r.height == localResolution_->height) return r;
  }
  return std::nullopt;
}

bool ResolutionsMenu::fitsLocal() const {
  const std::optional<models::Resolution> fit = bestFit();
  // Having no size to fit counts as fitting, which is what hides the entry.
  if (!fit) return true;
  return sides(scaledRect()) == std::make_pair(fit->width, fit->height);
}

void ResolutionsMenu::onChanged(std::optional<std::string> value) {
  std::shared_ptr<models::FFI> session = ffi_.lock();
  if (!session) return;
  const int display = session->ffiModel->pi->currentDisplay;
  if (display == -1) return;
  // Stored before the sides are checked, so "custom" stays the selected entry even while its
  // fields are empty and no request goes out.
  state_model::stateGlobal(session->window()).setLastResolutionGroupValue(peerId_, display, value);
  if (!value) return;
  std::optional<int> width, height;
  if (*value == "custom") {
    width = parseSide(customWidth_.value_or(QString()).toStdString());
    height = parseSide(customHeight_.value_or(QString()).toStdString());
  } else {
    // "1920x1080" gives two parts, 1920 and 1080; any other number of parts leaves both sides
    // unset and ends below.
    const QStringList parts = QString::fromStdString(*value).split('x');
    if (parts.size() == 2) {
      width = parseSide(parts[0].toStdString());
      height = parseSide(parts[1].toStdString());
    }
  }
  if (!width || !height) return;
  // The display runs at that size already.
  if (sides(scaledRect()) == std::make_pair(*width, *height)) return;
  startChange(session, adjustor_, *width, *height);
}

QWidget* ResolutionsMenu::customEntry(const std::shared_ptr<models::FFI>& session, const std::string& group) {
  engine::Engine& window = session->window();
  // Filled from the shown size at first use only, so later openings of the submenu bring back what
  // was typed.
  if (!customWidth_ || !customHeight_) {
    const std::optional<QRectF> rect = scaledRect();
    const auto [width, height] = sides(rect);
    customWidth_ = rect ? QString::number(width) : QString();
    customHeight_ = rect ? QString::number(height) : QString();
  }
  auto row = new QWidget;
  auto layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new QLabel(translated(window, "resolution_custom_tip") + " "));
  QLineEdit* width = resolutionInput(*customWidth_);
  width->setObjectName("customWidth");
  // Typing only updates the member; nothing is sent until the entry is chosen, when onChanged
  // reads both members. Having the menu as context ends the connection when the menu is destroyed.
  QObject::connect(width, &QLineEdit::textChanged, this, [this](const QString& text) { customWidth_ = text; });
  layout->addWidget(width);
  layout->addWidget(new QLabel(" x "));
  QLineEdit* height = resolutionInput(*customHeight_);
  height->setObjectName("customHeight");
  QObject::connect(height, &QLineEdit::textChanged, this, [this](const QString& text) { customHeight_ = text; });
  layout->addWidget(height);
  std::function<void(std::string)> choose = [self = QPointer<ResolutionsMenu>(this)](std::string value) {
    if (self) self->onChanged(value);
  };
  return named(rdoMenuButton<std::string>(session, row, "custom", group, choose, true), "custom");
}

// Makes a new set of widgets on each call: original size, local size and typed size where they
// apply, then the peer's list. Without a session the submenu is empty.
std::vector<QWidget*> ResolutionsMenu::entries() {
  std::shared_ptr<models::FFI> session = ffi_.lock();
  if (!session) return {};
  engine::Engine& window = session->window();
  const models::FfiModel& model = *session->ffiModel;
  const models::PeerInfo& pi = *model.pi;
  const bool showOriginal = model.isOriginalResolutionSet() && !model.isOriginalResolution();
  const bool showFitLocal = !fitsLocal();
  const bool virtualDisplay = model.isVirtualDisplayResolution();
  const std::string group = groupValue();
  QPointer<ResolutionsMenu> self = this;
  // The original-size callback keeps this weak pointer, so an open menu entry does not hold the
  // session.
  std::weak_ptr<models::FFI> weak = session;
  std::vector<QWidget*> items;

  const std::optional<models::Display> display = pi.tryGetDisplayIfNotAllDisplay();
  // The original size is offered only if the peer also lists it, and the test for a display comes
  // first because none is returned when all displays are shown.
  const bool originalSupported =
      display && std::any_of(pi.resolutions.begin(), pi.resolutions.end(), [&](const models::Resolution& r) {
        return r.width == display->originalWidth && r.height == display->originalHeight;
      });
  if (originalSupported && showOriginal) {
    const int width = display->originalWidth, height = display->originalHeight;
    const QString label = translated(window, "resolution_original_tip") + " " + QString::fromStdString(sizeText(width, height));
    std::shared_ptr<ScreenAdjustor> adjustor = adjustor_;
    items.push_back(named(new MenuButton(session, menuText(label),
                                         [weak, adjustor, width, height] { startChange(weak, adjustor, width, height); }),
                          "original"));
  }
  if (showFitLocal) {
    // The entry is shown only when bestFit() has found a size, which requires a local one, so the
    // 0-or-default fallback is not what the label shows.
    const models::Resolution local = localResolution_.value_or(models::Resolution{});
    const QString label =
        translated(window, "resolution_fit_local_tip") + " " + QString::fromStdString(sizeText(local.width, local.height));
    items.push_back(named(new MenuButton(session, menuText(label),
                                         [self] {
                                           if (!self) return;
                                           // Asked again at the click, so the request uses the
                                           // state of that moment and not that of the menu's
                                           // building. This way does not store a group value.
                                           if (auto fit = self->bestFit()) {
                                             startChange(self->ffi_, self->adjustor_, fit->width, fit->height);
                                           }
                                         }),
                          "fitLocal"));
  }
  if (virtualDisplay) items.push_back(customEntry(session, group));
  if (showOriginal || showFitLocal || virtualDisplay) items.push_back(menuDivider());
  std::function<void(std::string)> choose = [self](std::string value) {
    if (self) self->onChanged(value);
  };
  for (const models::Resolution& r : pi.resolutions) {
    // One string is label, value and name of the entry, and it is comparable with the group value
    // because sizeText made both.
    const std::string value = sizeText(r.width, r.height);
    items.push_back(
        named(rdoMenuButton<std::string>(session, menuText(QString::fromStdString(value)), value, group, choose, true),
              value));
  }
  return items;
}

}  // namespace remote_toolbar

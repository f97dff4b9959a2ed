/*
 * Shows a session's toolbar docked to an edge of the page, lets the user drag it and stores where
 * it lands. State changes reach buildRoot through scheduleBuild, which holds off during a drag;
 * nothing is drawn until the toggles are read and dockingReady_ is set. The docking comes from the
 * cache or from syncDockingOptions. A drag runs through startDrag, updatePreview and
 * commitPreview, and counters let a suspended sync notice that its result is out of date. Changes
 * of geometry have to be followed by updatePointerRegion, which sets the widget's mask and informs
 * the listener.
 */
#include "desktop/widgets/remote_toolbar/remote_toolbar.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "common/common.h"
#include "common/shared_state.h"
#include "common/theme.h"
#include "desktop/widgets/remote_toolbar/bar_buttons.h"
#include "desktop/widgets/remote_toolbar/docking_cache.h"
#include "desktop/widgets/remote_toolbar/drag_handle.h"
#include "desktop/widgets/remote_toolbar/logged_task.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "desktop/widgets/remote_toolbar/menu_slots.h"
#include "desktop/widgets/remote_toolbar/monitor_menu.h"
#include "desktop/widgets/remote_toolbar/plugin_entries.h"
#include "desktop/widgets/remote_toolbar/reactive_item.h"
#include "desktop/widgets/remote_toolbar/surface_look.h"
#include "desktop/widgets/remote_toolbar/toolbar_state.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/session_models.h"
#include "models/state_model.h"

namespace remote_toolbar {

namespace {

constexpr const char* kMultiEdgeOption = "allow-multi-edge-toolbar-dock";
constexpr const char* kEdgeOption = "remote-menubar-edge";
constexpr const char* kFractionOption = "remote-menubar-frac";
constexpr const char* kDragXOption = "remote-menubar-drag-x";
constexpr const char* kDragLeftOption = "remote-menubar-drag-left";
constexpr const char* kDragRightOption = "remote-menubar-drag-right";

// Where the toolbar will land while it is dragged.
class DragPreview : public QWidget {
 public:
  DragPreview() {
    setObjectName("toolbarDragPreview");
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor primary = palette().color(QPalette::Highlight);
    QColor fill = primary;
    fill.setAlphaF(0.10);
    QColor border = primary;
    border.setAlphaF(0.55);
    painter.setPen(QPen(border, 1.5));
    painter.setBrush(fill);
    // The inset is half of the 1.5-wide pen, so the whole stroke stays inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
  }
};

// The bar's frame: a 1-wide border with corner radius 4 on the menu-bar background, which changes over 200 ms.
class BarFrame : public QFrame {
 public:
  explicit BarFrame(engine::Engine& window)
      : window_(window), fill_(new ColorFade(this, common::MyTheme::themeOf(common::MyTheme::shell(window).mode.get()).dialogBackground)) {
    setObjectName("toolbarBar");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The target colour is handed over on each paint, so a changed surface colour is picked up at
    // the next repaint.
    fill_->to(common::MyTheme::surfaceOf(this));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(common::MyTheme::color(window_).border, 1));
    painter.setBrush(fill_->value());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }

 private:
  engine::Engine& window_;
  ColorFade* fill_;
};

// The bar in a view that scrolls along its edge when the page is too short for it; the wheel scrolls it.
class BarScroll : public QScrollArea {
 public:
  BarScroll(QWidget* bar, bool horizontal) : horizontal_(horizontal) {
    setObjectName("toolbarScroll");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setStyleSheet("QScrollArea#toolbarScroll { background: transparent; }");
    viewport()->setAutoFillBackground(false);
    setWidget(bar);
  }
  // The longest the view may be along its edge.
  void setLongest(int length) {
    // placeRoot calls this on each placing, and updateGeometry makes the root's layout ask for
    // another one. Without this return an unchanged length would keep that circle going.
    if (length == longest_) return;
    longest_ = length;
    updateGeometry();
  }
  // The view asks for the bar's own size, cut along the edge. A bar 900 wide on a page 600 wide
  // asks for 600 and leaves 300 to scroll. minimumSizeHint gives the same size, so the layout does
  // not squeeze the view further.
  QSize sizeHint() const override {
    QSize size = widget() ? widget()->sizeHint() : QSize();
    if (horizontal_) {
      size.setWidth(std::min(size.width(), longest_));
    } else {
      size.setHeight(std::min(size.height(), longest_));
    }
    return size;
  }
  QSize minimumSizeHint() const override { return sizeHint(); }
  QScrollBar* along() const { return horizontal_ ? horizontalScrollBar() : verticalScrollBar(); }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // Either wheel direction moves the bar along its edge.
    int step = !pixels.isNull() ? (pixels.y() != 0 ? pixels.y() : pixels.x())
                                : (angle.y() != 0 ? angle.y() : angle.x()) * kPixelsPerNotch / 120;
    along()->setValue(along()->value() - step);
    event->accept();
  }

 private:
  static constexpr int kPixelsPerNotch = 40;
  bool horizontal_;
  int longest_ = QWIDGETSIZE_MAX;
};

IconButtonLook slotLook(const char* svg, const char* tooltip) {
  IconButtonLook look;
  look.svg = svg;
  look.tooltip = tooltip;
  return look;
}

}  // namespace

RemoteToolbar::RemoteToolbar(engine::Engine& window, std::string id, std::shared_ptr<models::FFI> ffi,
                             std::shared_ptr<desktop::ToolbarState> state, RegisterImageHover registerImageHover,
                             UnregisterImageHover unregisterImageHover, std::function<void()>)
    : window_(window), windowAlive_(engine::guard(window)), id_(std::move(id)), ffi_(std::move(ffi)), state_(std::move(state)),
      unregisterImageHover_(std::move(unregisterImageHover)), hoverKey_(reinterpret_cast<intptr_t>(this)),
      debouncerHide_(this, std::chrono::seconds(5), 0, [this](int) { debouncerHideProc(); }) {
  setObjectName("remoteToolbar");
  preview_ = new DragPreview;
  preview_->setParent(this);
  preview_->hide();
  const bool multiEdge = common::mainGetLocalBoolOptionSync(window_, kMultiEdgeOption);
  const std::optional<ToolbarDockingOptions> entry = cachedToolbarDockingOptions(window_, sessionId());
  // A multi-edge place in the cache no longer counts once the option is off, as its edge may not
  // be the top one. It is then left unused and the sync below is forced to read the session's
  // options.
  const bool stale = entry && entry->multiEdge && !multiEdge;
  if (entry && !stale) {
    edge_ = entry->edge;
    fraction_ = entry->fraction;
    multiEdgeDock_ = multiEdge;
    dockingReady_ = true;
  }
  const bool force = !entry || stale;
  engine::post(this, [this, force] {
    if (!windowAlive_) return;
    // The toolbar comes in as a parameter and not as a capture: a coroutine keeps its parameters
    // in its own frame, while captures would go with the closure, which is destroyed before the
    // coroutine resumes. The docking is settled before the toggles are read, and buildRoot needs
    // both.
    auto settle = [](RemoteToolbar* toolbar, bool force) -> QCoro::Task<> {
      auto alive = engine::guard(toolbar);
      co_await alive(toolbar->syncDockingOptions(force));
      std::shared_ptr<desktop::ToolbarState> state = toolbar->state_;
      co_await alive(logFailure(state->init(toolbar->sessionId()), "read the toolbar toggles"));
    };
    engine::spawn(logFailure(settle(this, force), "settle the toolbar"));
  });
  // The hover callback is kept outside this object, so it reaches the toolbar through a pointer
  // that turns null when the toolbar is destroyed.
  QPointer<RemoteToolbar> self = this;
  if (registerImageHover) {
    registerImageHover(hoverKey_, [self](bool over) {
      if (!self) return;
      self->pointerOverImage_ = over;
      if (over) self->triggerAutoHide();
    });
  }
  auto rebuild = [this] { scheduleBuild(); };
  watches_.push_back(state_->initialized.listen(rebuild));
  watches_.push_back(state_->hide.listen(rebuild));
  watches_.push_back(state_->collapse.listen(rebuild));
  watches_.push_back(state_model::stateGlobal(window_).fullscreen.listen(rebuild));
  loadDragBounds();
  buildRoot();
}

RemoteToolbar::~RemoteToolbar() {
  ++syncGeneration_;
  watches_.clear();
  if (unregisterImageHover_) unregisterImageHover_(hoverKey_);
}

QUuid RemoteToolbar::sessionId() const { return ffi_->sessionId; }

void RemoteToolbar::setPointerRegionListener(std::function<void(const QRegion&)> listener) {
  pointerRegionListener_ = std::move(listener);
  updatePointerRegion();
}

int RemoteToolbar::triggerAutoHide() {
  const int value = debouncerHide_.value() + 1;
  debouncerHide_.setValue(value);
  return value;
}

// The conditions are read when the delay ends, not when it was started. Pinning the toolbar,
// moving the pointer off the image or beginning a drag in the meantime therefore keeps the bar
// open.
void RemoteToolbar::debouncerHideProc() {
  if (state_->pin()) return;
  if (!state_->collapse.get() && pointerOverImage_ && !dragging_) state_->collapse.set(true);
}

void RemoteToolbar::setFullscreen(bool on) { state_model::stateGlobal(window_).setFullscreen(on); }

void RemoteToolbar::resizeEvent(QResizeEvent*) {
  placeRoot();
  updatePointerRegion();
}

bool RemoteToolbar::eventFilter(QObject* watched, QEvent* event) {
  // A layout request means that something in the root wants another size. The placing is posted so
  // that the root handles the request first, and the false below lets the event go on to it.
  if (watched == root_ && event->type() == QEvent::LayoutRequest) {
    engine::post(root_, [this] {
      placeRoot();
      updatePointerRegion();
    });
  }
  return false;
}

// Several changes in one turn lead to one build. If the posted call meets a drag, it returns with
// buildPending_ still set: later requests then stop at the first line, and commitPreview finds the
// flag and schedules the build again.
void RemoteToolbar::scheduleBuild() {
  if (buildPending_) return;
  buildPending_ = true;
  engine::post(this, [this] {
    if (dragging_ || !windowAlive_) return;  // the release builds
    buildPending_ = false;
    buildRoot();
  });
}

void RemoteToolbar::buildRoot() {
  buildPending_ = false;
  // The handle and the bar are descendants of the root and are deleted with it, so the pointers to
  // them are cleared before the early return below.
  delete root_;
  root_ = nullptr;
  bar_ = nullptr;
  handle_ = nullptr;
  // With nothing to show, the region is updated all the same: it becomes empty, and the pointer
  // goes through to the page.
  if (!state_->initialized.get() || !dockingReady_ || state_->hide.get()) {
    updatePointerRegion();
    return;
  }
  root_ = new QWidget(this);
  root_->setObjectName("remote_toolbar_root");
  root_->installEventFilter(this);
  const bool horizontal = isHorizontal(edge_);
  auto layout = new QBoxLayout(horizontal ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, root_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  handle_ = new DragHandle(*this, edge_);
  const QColor shadow = common::MyTheme::color(window_).shadow;
  addElevation3Shadow(handle_, shadow);
  BarScroll* scroll = nullptr;
  if (!state_->collapse.get()) {
    bar_ = buildBar();
    scroll = new BarScroll(bar_, horizontal);
    addElevation3Shadow(scroll, shadow);
  }
  barScroll_ = scroll;
  // The bar lies against the edge and the handle faces into the page. At the top and left the bar
  // is therefore added first, at the bottom and right the handle.
  const bool barFirst = edge_ == ToolbarEdge::top || edge_ == ToolbarEdge::left;
  const Qt::Alignment across = horizontal ? Qt::AlignHCenter : Qt::AlignVCenter;
  if (scroll && barFirst) layout->addWidget(scroll, 0, across);
  layout->addWidget(handle_, 0, across);
  if (scroll && !barFirst) layout->addWidget(scroll, 0, across);
  // The keyboard stays with the session.
  for (QWidget* child : root_->findChildren<QWidget*>()) child->setFocusPolicy(Qt::NoFocus);
  root_->show();
  placeRoot();
  updatePointerRegion();
  engine::post(root_, [this] { measure(); });
}

// Items that come and go with the session's state are wrapped in a ReactiveItem, the fixed ones go
// straight into the layout. The builders run again long after this function has returned, so they
// capture copies and shared or guarded pointers, no references to locals.
QWidget* RemoteToolbar::buildBar() {
  auto frame = new BarFrame(window_);
  const bool horizontal = isHorizontal(edge_);
  auto layout = new QBoxLayout(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, frame);
  layout->setContentsMargins(horizontal ? 4 : 1, horizontal ? 1 : 4, horizontal ? 4 : 1, horizontal ? 1 : 4);
  layout->setSpacing(0);
  engine::Engine* w = &window_;
  const std::string id = id_;
  std::shared_ptr<models::FFI> ffi = ffi_;
  std::shared_ptr<desktop::ToolbarState> state = state_;
  const ToolbarEdge edge = edge_;
  QPointer<RemoteToolbar> self = this;
  // An item made again can change the length of the bar. The root has to be placed anew and the
  // mask has to follow, or a grown bar would be cut off at the old outline.
  auto changed = [self] {
    if (!self) return;
    self->placeRoot();
    self->updatePointerRegion();
    engine::post(self, [self] {
      if (self) self->measure();
    });
  };
  // Nothing is built again once the window has gone.
  auto add = [&](ReactiveItem::Build build, std::vector<const engine::ChangeNotifier*> sources = {}) {
    auto guarded = [alive = windowAlive_, build = std::move(build)]() -> QWidget* { return alive ? build() : nullptr; };
    layout->addWidget(new ReactiveItem(guarded, std::move(sources), changed));
  };
  // The monitor items are left out under privacy mode unless switching is allowed there.
  auto monitorsShown = [w, id, ffi](int least) {
    // The value is dropped on purpose: reading it inside a builder makes the item's read tracker
    // subscribe to it, so the monitor items are built again when the current display changes.
    shared_state::CurrentDisplayState.find(*w, id).get();
    return ffi->ffiModel->pi->displaysCount.get() >= least && displaySwitchAllowed(*w, id, *ffi);
  };
  add([w, state] { return pinMenu(*w, state); }, {&state->pinValue()});
  add([w, id, ffi, monitorsShown]() -> QWidget* {
    if (!monitorsShown(2) || !common::mainGetLocalBoolOptionSync(*w, "allow-monitor-switch-main-toolbar")) return nullptr;
    return mainMonitorSwitchButton(*w, id, ffi);
  });
  add([w, ffi] { return mobileActionMenu(*w, ffi); });
  add([w, id, ffi, edge, monitorsShown]() -> QWidget* {
    return monitorsShown(2) ? monitorMenu(*w, id, ffi, edge) : nullptr;
  });
  std::function<void(bool)> setFullscreen = [self](bool on) {
    if (self) self->setFullscreen(on);
  };
  auto context = std::make_shared<MenuSlotContext>(MenuSlotContext{
      window_, id_, ffi_, setFullscreen, [w, id, ffi] {
        return plugin::LocationItem::createLocationItem(*w, id, ffi, pluginMenuEntries(ffi));
      }});
  auto slot = [w, ffi, context](const char* svg, const char* tooltip, auto children, const char* name) {
    // The getter shares the context with the other slots, which keeps it alive for as long as one
    // of the buttons can still open its menu.
    auto getter = [context, children](IconSubmenuButton& button) { return children(*context, button); };
    auto button = new IconSubmenuButton(*w, ffi, getter, slotLook(svg, tooltip));
    button->setObjectName(name);
    return button;
  };
  layout->addWidget(slot("assets/actions.svg", "Control Actions", controlMenuChildren, "controlMenu"));
  layout->addWidget(slot("assets/display.svg", "Display Settings", displayMenuChildren, "displayMenu"));
  if (ffi_->connType == models::ConnType::defaultConn) {
    // Absent without the keyboard permission; an open menu follows every change of the session.
    struct KeyboardSlot {
      engine::Observable<bool> allowed{false};
      QPointer<IconSubmenuButton> button;
      engine::Subscription watch;
    };
    auto keyboard = std::make_shared<KeyboardSlot>();
    models::FfiModel* model = ffi_->ffiModel.get();
    keyboard->allowed.set(model->keyboard());
    // The listener takes a raw pointer because its subscription is stored in the same struct. A
    // shared pointer here would make the struct own itself, and it would not be freed. The builder
    // added below is what keeps it alive.
    keyboard->watch = model->listen([raw = keyboard.get(), model] {
      raw->allowed.set(model->keyboard());
      if (raw->button && raw->button->menuOpen()) raw->button->setState();
    });
    add([keyboard, slot]() -> QWidget* {
      if (!keyboard->allowed.get()) return nullptr;
      keyboard->button = slot("assets/keyboard_mouse.svg", "Keyboard Settings", keyboardMenuChildren, "keyboardMenu");
      return keyboard->button;
    }, {&keyboard->allowed});
  }
  layout->addWidget(chatMenu(window_, ffi_));
  add([w, ffi] { return voiceCallMenu(*w, ffi); });
  add([w, ffi] { return recordMenu(*w, ffi); }, {ffi->recordingModel.get(), ffi->ffiModel.get()});
  layout->addWidget(closeMenu(window_, id_, ffi_));
  return frame;
}

// The order counts: the limit on the scroll view changes the size hint that adjustSize then works
// with, and the offset is computed from the size already bounded to the page. With another order
// the root could be placed for a size it does not have.
void RemoteToolbar::placeRoot() {
  if (!root_) return;
  // A bar longer than the page scrolls; a vertical bar shares no length with its handle.
  if (auto scroll = static_cast<BarScroll*>(barScroll_.data())) {
    scroll->setLongest(isHorizontal(edge_) ? width() : height());
  }
  root_->adjustSize();
  QSize wanted = root_->sizeHint().boundedTo(size());
  const QPointF offset = toolbarOffsetForEdge(edge_, QSizeF(size()), QSizeF(wanted), fraction_);
  root_->setGeometry(QRect(QPoint(qRound(offset.x()), qRound(offset.y())), wanted));
}

void RemoteToolbar::measure() {
  // measuredSize_ is the base for the grab offset and the preview, so it stays as it was while a
  // drag is running. A size without area is passed over too, which keeps the last usable
  // measurement.
  if (!root_ || dragging_) return;
  const QSizeF laidOut = root_->size();
  if (laidOut.isEmpty()) return;
  if (measuredSize_ != laidOut) measuredSize_ = laidOut;
}

// During a drag the whole page takes the pointer, otherwise the root's rectangle does. When that
// leaves an empty region, the widget lets mouse events through and drops its mask. The listener
// hears the region in each of these cases.
void RemoteToolbar::updatePointerRegion() {
  QRegion region;
  if (dragging_) {
    region = QRegion(rect());
  } else if (root_) {
    region = QRegion(root_->geometry());
  }
  setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
  if (region.isEmpty()) {
    clearMask();
  } else {
    setMask(region);
  }
  if (pointerRegionListener_) pointerRegionListener_(region);
}

void RemoteToolbar::applyDocking(ToolbarEdge edge, double fraction, bool multiEdge) {
  // Another edge needs a new build because the direction of the layouts and the place of the
  // handle depend on it, and so does the first docking, before which nothing was drawn. A changed
  // fraction just moves the root.
  const bool rebuild = edge != edge_ || !dockingReady_;
  edge_ = edge;
  fraction_ = fraction;
  multiEdgeDock_ = multiEdge;
  dockingReady_ = true;
  cacheToolbarDockingOptions(window_, edge, multiEdge, sessionId(), fraction);
  syncDeferred_ = false;
  if (rebuild) {
    scheduleBuild();
  } else {
    placeRoot();
    updatePointerRegion();
  }
}

void RemoteToolbar::writeSessionOption(const std::string& key, const std::string& value) {
  engine::spawn(logFailure(models::platformFFI(window_).ffiBind().sessionPeerOption(sessionId(), key, value),
                           "store " + key));
}

// Settles edge and fraction from the cache and the session's options. Each call takes a new
// generation, so when calls overlap the older ones give up after their awaits. The drag epoch is
// compared at the end: if a drag began in the meantime, the result is dropped and the sync is put
// off, for the place chosen by hand goes first.
QCoro::Task<> RemoteToolbar::syncDockingOptions(bool force) {
  const int generation = ++syncGeneration_;
  if (dragging_) {
    deferDockingOptionsSync();
    co_return;
  }
  const int epoch = dragEpoch_;
  // Members are used after each await, so the awaits go through a guard on both the toolbar and
  // the window.
  auto alive = engine::guard(this, window_);
  auto& core = models::platformFFI(window_).ffiBind();
  const QUuid session = sessionId();
  const bool multiEdge = common::mainGetLocalBoolOptionSync(window_, kMultiEdgeOption);
  const std::optional<ToolbarDockingOptions> entry = cachedToolbarDockingOptions(window_, session);
  if (!entry && !ffi_->ffiModel->pi->infoReceived.get()) co_return;
  const bool cachedMultiEdge = entry ? entry->multiEdge : multiEdgeDock_;
  // A cached entry made under the same multi-edge setting is current, so an unforced call ends
  // here without reading the session's options.
  if (!force && entry && multiEdge == cachedMultiEdge) {
    syncDeferred_ = false;
    co_return;
  }
  std::optional<std::string> fractionStored = co_await alive(core.sessionGetOption(session, kFractionOption));
  const std::optional<std::string> dragX = co_await alive(core.sessionGetOption(session, kDragXOption));
  if (syncGeneration_ != generation) co_return;
  ToolbarEdge edge = ToolbarEdge::top;
  bool fromCache = false;
  // The stored edge is read when the call is forced, the cached place was already multi-edge or
  // there is no cached place. The other branch is for the option having just been turned on: the
  // cached edge and fraction are kept, so the toolbar does not jump, and are stored further down.
  // With the option off, the edge remains the top.
  if (multiEdge && (force || cachedMultiEdge || !entry)) {
    const std::optional<std::string> edgeStored = co_await alive(core.sessionGetOption(session, kEdgeOption));
    if (syncGeneration_ != generation) co_return;
    edge = parseEdge(edgeStored);
  } else if (multiEdge) {
    edge = entry->edge;
    fractionStored = fractionText(entry->fraction);
    fromCache = true;
  }
  const std::string text = toolbarRawFraction(edge, dragX, multiEdge, fractionStored);
  const double left = parseNumber(core.mainGetLocalOption(kDragLeftOption)).value_or(0.0);
  const double right = parseNumber(core.mainGetLocalOption(kDragRightOption)).value_or(1.0);
  const auto [low, high] = fractionBoundsForEdge(edge, left, right);
  // A text that is no number counts as 0.5; the result is then held within the bounds for this
  // edge.
  const double fraction = keepWithin(parseNumber(text).value_or(0.5), low, high);
  if (dragging_ || dragEpoch_ != epoch) {
    deferDockingOptionsSync();
    co_return;
  }
  applyDocking(edge, fraction, multiEdge);
  // A place just read from the session under multi-edge needs no writing back. It is written when
  // the option is off, which makes the stored edge the top one, or when it came from the cache.
  if (!multiEdge || fromCache) {
    writeSessionOption(kEdgeOption, edgeText(edge));
    writeSessionOption(kFractionOption, fractionText(fraction));
  }
}

void RemoteToolbar::deferDockingOptionsSync() {
  syncDeferred_ = true;
  // During a drag the mark is enough, as commitPreview looks at it. If the drag has already ended,
  // no release will follow to start the sync, so it is posted from here.
  if (!dragging_) syncDockingOptionsAfterDragIfNeeded();
}

void RemoteToolbar::syncDockingOptionsAfterDragIfNeeded() {
  if (!syncDeferred_) return;
  engine::post(this, [this] {
    if (windowAlive_) engine::spawn(logFailure(syncDockingOptions(false), "sync the toolbar's docking"));
  });
}

void RemoteToolbar::loadDragBounds() {
  auto& core = models::platformFFI(window_).ffiBind();
  const std::pair<const char*, double*> bounds[] = {{kDragLeftOption, &dragLeft_}, {kDragRightOption, &dragRight_}};
  for (const auto& [key, target] : bounds) {
    // A bound that is absent or no number keeps the member's present value, which is then stored,
    // so the option can be read the next time.
    if (const std::optional<double> value = parseNumber(core.mainGetLocalOption(key))) {
      *target = *value;
    } else {
      engine::spawn(logFailure(core.mainSetLocalOption(key, fractionText(*target)), std::string("store ") + key));
    }
  }
}

void RemoteToolbar::pointerDownOnGrip(QPointF position) { pointerDownPosition_ = position; }

void RemoteToolbar::ensureDragGrabOffset(QPointF position) {
  // The offset is fixed once per drag, from the press position or, if there was none, from the
  // first move. With the toolbar's corner at (300, 0) and a press at (340, 10) it is (40, 10); the
  // part along the edge is 40 on a horizontal edge and 10 on a vertical one.
  if (grabOffset_) return;
  dragStartSize_ = toolbarSizeForEdge(edge_, measuredSize_);
  grabOffset_ = position - toolbarOffsetForEdge(edge_, QSizeF(size()), *dragStartSize_, fraction_);
  grabAxisOffset_ = isHorizontal(edge_) ? grabOffset_->x() : grabOffset_->y();
}

void RemoteToolbar::startDrag() {
  ++dragEpoch_;
  if (pointerDownPosition_) ensureDragGrabOffset(*pointerDownPosition_);
  dragging_ = true;
  previewEdge_ = edge_;
  previewFraction_ = fraction_;
  if (handle_) {
    auto copy = new QLabel(this);
    copy->setObjectName("toolbarHandleDragged");
    copy->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The picture has to be taken before the opacity effect is set below, or the copy would be as
    // invisible as the handle. The handle itself is made transparent and not hidden, so it stays
    // in place while the copy follows the pointer.
    copy->setPixmap(handle_->grab());
    copy->resize(handle_->size());
    const QPoint handleAt = handle_->mapTo(this, QPoint(0, 0));
    dragCopyGrab_ = pointerDownPosition_.value_or(QPointF(handleAt)) - QPointF(handleAt);
    copy->move(handleAt);
    copy->show();
    dragCopy_ = copy;
    auto hidden = new QGraphicsOpacityEffect(handle_);
    hidden->setOpacity(0);
    handle_->setGraphicsEffect(hidden);
  }
  updatePointerRegion();
}

void RemoteToolbar::updatePreview(QPointF p) {
  ensureDragGrabOffset(p);
  const QSizeF window(size());
  const ToolbarEdge edge = multiEdgeDock_ ? nearestToolbarEdge(p, window, edge_, previewEdge_) : edge_;
  previewEdge_ = edge;
  const QSizeF toolbar = toolbarSizeForEdge(edge, dragStartSize_);
  const bool horizontal = isHorizontal(edge);
  const double length = horizontal ? toolbar.width() : toolbar.height();
  // The grab was measured along the edge where the drag began, and the toolbar may be shorter
  // along this one. A grab of 400 on a toolbar 300 long counts as 300, its far end.
  const double grab = keepWithin(grabAxisOffset_.value_or(0), 0, length);
  // The stored left and right bounds apply to horizontal edges; along a vertical edge the whole
  // range from 0 to 1 is open.
  previewFraction_ = horizontal ? fractionForAlignedDrag(p.x(), grab, dragLeft_, window.width(), dragRight_, toolbar.width())
                                : fractionForAlignedDrag(p.y(), grab, 0, window.height(), 1, toolbar.height());
  if (dragCopy_) {
    QPointF at = p - dragCopyGrab_;
    // With a single edge the copy slides sideways and keeps its height, since the toolbar cannot
    // leave that edge.
    if (!multiEdgeDock_) at.setY(dragCopy_->y());
    dragCopy_->move(at.toPoint());
    dragCopy_->raise();
  }
  const QSizeF shown = toolbarSizeForEdge(edge, measuredSize_);
  const QPointF corner = toolbarOffsetForEdge(edge, window, shown, *previewFraction_);
  preview_->setGeometry(QRectF(corner, shown).toRect());
  preview_->show();
  preview_->lower();
}

// Ends the drag and makes the previewed place the real one. The preview values are copied before
// they are cleared; if either is missing, nothing is stored and the toolbar stays where it was.
void RemoteToolbar::commitPreview() {
  const std::optional<ToolbarEdge> edge = previewEdge_;
  const std::optional<double> fraction = previewFraction_;
  previewEdge_.reset();
  previewFraction_.reset();
  dragging_ = false;
  // A sync that has been waiting since before the drag finds a changed epoch even though dragging_
  // is false again, so it cannot put the old place back.
  ++dragEpoch_;
  pointerDownPosition_.reset();
  grabOffset_.reset();
  grabAxisOffset_.reset();
  dragStartSize_.reset();
  preview_->hide();
  delete dragCopy_;
  dragCopy_ = nullptr;
  // The shadow takes the place of the opacity effect set by startDrag, which makes the handle
  // visible again.
  if (handle_) addElevation3Shadow(handle_, common::MyTheme::color(window_).shadow);
  // The sync is just posted here and runs after the new place has been cached below. Finding that
  // entry under an unchanged multi-edge setting, it returns and leaves the toolbar where it was
  // dropped.
  syncDockingOptionsAfterDragIfNeeded();
  if (edge && fraction) {
    const bool moved = *edge != edge_;
    edge_ = *edge;
    fraction_ = *fraction;
    cacheToolbarDockingOptions(window_, edge_, multiEdgeDock_, sessionId(), fraction_);
    const std::string text = fractionText(fraction_);
    writeSessionOption(kEdgeOption, edgeText(edge_));
    writeSessionOption(kFractionOption, text);
    if (!multiEdgeDock_) writeSessionOption(kDragXOption, text);
    if (moved) buildPending_ = true;
  }
  // The flag stands for a changed edge as well as for builds asked for during the drag. It has to
  // be cleared first, because scheduleBuild returns at once while it is set.
  if (buildPending_) {
    // The handle under the pointer goes after this event.
    buildPending_ = false;
    scheduleBuild();
  } else {
    placeRoot();
  }
  updatePointerRegion();
  engine::post(this, [this] { measure(); });
}

}  // namespace remote_toolbar

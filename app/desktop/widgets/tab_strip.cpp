/*
 * Lays out a chip per tab in a scroll area without visible bars, scrolls it with timed animations
 * and tracks which chips are cut off. The wheel and the tab controller's scroll controller both
 * end in animateTo(), which moves the horizontal bar. Changes of the bar's value or range,
 * rebuilds and resizes schedule a visibility check, which updates the key list shared with the
 * owner through onVisibility(). Scrolling and checking both read the chips' laid-out positions, so
 * they depend on the layout being up to date.
 */
#include "desktop/widgets/tab_strip.h"

#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "engine/engine.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"

namespace desktop {
namespace {

constexpr std::chrono::milliseconds kAnimationStep{10};

// The "ease" curve.
QEasingCurve easeCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
  return curve;
}

bool hasTab(const common::DesktopTabState& state, const std::string& key) {
  return std::any_of(state.tabs.begin(), state.tabs.end(), [&](const common::TabInfo& t) { return t.key == key; });
}

}  // namespace

bool showsChips(common::DesktopTabType type, size_t tabCount) {
  if (type == common::DesktopTabType::install) return false;
  return !(type == common::DesktopTabType::main && tabCount == 1);
}

TabStrip::TabStrip(engine::Engine& window, std::shared_ptr<common::DesktopTabController> controller,
                   engine::ObservableList<std::string>& invisibleTabKeys, TabStripOptions options, QWidget* parent)
    : QScrollArea(parent),
      window_(window),
      controller_(std::move(controller)),
      invisibleTabKeys_(invisibleTabKeys),
      options_(std::move(options)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  viewport()->setAutoFillBackground(false);
  row_ = new engine::ReactiveView([this](engine::ViewBuilder& ui) { build(ui); });
  setWidget(row_);
  row_->setAutoFillBackground(false);  // the bar shows through, as setWidget had turned it on
  // The hidden bar still holds the offset and range, so its signals cover scrolling as well as
  // changes of the content's width.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleVisibilityCheck(); });
  connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { scheduleVisibilityCheck(); });
  // Detached by the destructor.
  controller_->state.get().scrollController->attach(
      [this](int index, std::chrono::milliseconds duration, QEasingCurve curve) { scrollToIndex(index, duration, curve); });
}

// The controller is shared and may outlive the strip, and the attached callback captures the
// strip, so it has to go first.
TabStrip::~TabStrip() {
  auto scroll = controller_->state.get().scrollController;
  scroll->detach();
}

void TabStrip::build(engine::ViewBuilder& ui) {
  const common::DesktopTabState& state = controller_->state.get();
  ui.row({}, [&] {
    if (showsChips(controller_->tabType, state.tabs.size())) {
      for (size_t i = 0; i < state.tabs.size(); ++i) {
        const common::TabInfo& tab = state.tabs[i];
        TabChip* chip = ui.make(tab.key, [this] { return new TabChip(window_); });
        chip->configure(chipConfig(tab, int64_t(i), state.selected));
      }
    }
    // Not a tab key: keys of tabs hold no blanks.
    trailing_ = ui.add<QWidget>(" trailing room");
    // The width is kept in a member so that a rebuild restores the room the last scrollToIndex()
    // asked for.
    trailing_->setFixedWidth(trailingRoom_);
    ui.stretch();
  });
  updateGeometry();
  scheduleVisibilityCheck();
}

ChipConfig TabStrip::chipConfig(const common::TabInfo& tab, int64_t index, int64_t selected) const {
  ChipConfig c;
  c.index = index;
  c.key = tab.key;
  c.selectedIcon = tab.selectedIcon;
  c.unselectedIcon = tab.unselectedIcon;
  c.closable = tab.closable;
  c.label = options_.labelGetter ? options_.labelGetter(tab.label)
                                 : std::make_shared<engine::Observable<std::string>>(tab.label);
  c.tabType = controller_->tabType;
  c.selected = selected;
  std::weak_ptr<common::DesktopTabController> weak = controller_;
  // A tab's own onClose replaces the removal. The index is that of this build, so chips need a new
  // configuration whenever tabs change places.
  c.closeAction = tab.onClose ? tab.onClose : std::function<void()>([weak, index] {
    if (auto controller = weak.lock()) controller->remove(index);
  });
  c.tapAction = [weak, index, onTap = tab.onTap] {
    if (auto controller = weak.lock()) controller->jumpTo(index);
    if (onTap) onTap();
  };
  c.tabBuilder = options_.tabBuilder;
  c.tabMenuBuilder = options_.tabMenuBuilder;
  c.maxLabelWidth = options_.maxLabelWidth;
  c.selectedBorderColor = options_.selectedBorderColor;
  return c;
}

QSize TabStrip::sizeHint() const {
  QSize content = row_->sizeHint();
  return {content.width(), std::max(content.height(), 0)};
}

std::vector<TabChip*> TabStrip::chips() const {
  // Chips have no meta-object of their own, so they are told apart by their type.
  std::vector<TabChip*> list;
  for (QWidget* child : row_->findChildren<QWidget*>()) {
    if (auto chip = dynamic_cast<TabChip*>(child)) list.push_back(chip);
  }
  // findChildren promises no left-to-right order, and scrollToIndex() uses a position in this list
  // as the tab index.
  std::sort(list.begin(), list.end(), [](TabChip* a, TabChip* b) { return a->x() < b->x(); });
  return list;
}

TabChip* TabStrip::chip(const std::string& key) const {
  for (TabChip* c : chips()) {
    if (c->key() == key) return c;
  }
  return nullptr;
}

int TabStrip::offset() const { return horizontalScrollBar()->value(); }
bool TabStrip::canScroll() const { return horizontalScrollBar()->maximum() > 0; }

void TabStrip::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  scheduleVisibilityCheck();
}

// Several triggers before the posted call runs end in one check. The flag is cleared before the
// check, so a change the check itself sets off can schedule another.
void TabStrip::scheduleVisibilityCheck() {
  if (checkPending_) return;
  checkPending_ = true;
  engine::post(this, [this] {
    checkPending_ = false;
    checkVisibility();
  });
}

// The fraction is the share of a chip's width inside the viewport: 120 pixels with 30 cut off give
// 90 / 120 = 0.75. Only a changed fraction is passed on. Replacing reported_ as a whole forgets
// chips that are gone, so one that comes back under the same key is reported afresh.
void TabStrip::checkVisibility() {
  const QRect view = viewport()->rect();
  std::map<std::string, double> now;
  for (TabChip* c : chips()) {
    if (c->isHidden() || c->width() <= 0) continue;
    QRect placed(c->mapTo(viewport(), QPoint(0, 0)), c->size());
    double fraction = double(placed.intersected(view).width()) / double(c->width());
    now[c->key()] = fraction;
    auto last = reported_.find(c->key());
    if (last == reported_.end() || last->second != fraction) onVisibility(c->key(), fraction);
  }
  reported_ = std::move(now);
}

void TabStrip::onVisibility(const std::string& key, double fraction) {
  const auto& keys = invisibleTabKeys_.items();
  auto at = std::find(keys.begin(), keys.end(), key);
  if (fraction >= kVisibleFraction) {
    if (at != keys.end()) invisibleTabKeys_.removeAt(size_t(at - keys.begin()));
    return;
  }
  if (at == keys.end()) invisibleTabKeys_.add(key);
  const common::DesktopTabState& state = controller_->state.get();
  // A closed tab has no chip left to report itself visible, so its key is dropped here. Going
  // backwards keeps a removal from shifting the rows still to be looked at.
  for (size_t i = invisibleTabKeys_.rowCount(); i-- > 0;) {
    if (!hasTab(state, invisibleTabKeys_.row(i))) invisibleTabKeys_.removeAt(i);
  }
}

void TabStrip::wheelEvent(QWheelEvent* event) {
  event->accept();
  if (!canScroll()) return;
  // An angle delta of 120 becomes -40, and the factor 2.5 makes that a move of 100 pixels to the
  // left. A later event overwrites the value, it does not add to it.
  lastWheelDy_ = event->pixelDelta().isNull() ? -event->angleDelta().y() / 3.0 : -double(event->pixelDelta().y());
  uint64_t generation = ++wheelGeneration_;
  // Each event raises the generation, so in a burst only the timer of the last event finds its own
  // number and scrolls.
  engine::singleShot(this, kScrollDebounce, [this, generation] {
    if (generation != wheelGeneration_) return;
    animateTo(offset() + kWheelScrollFactor * lastWheelDy_, kWheelScrollDuration, easeCurve());
  });
}

void TabStrip::scrollToIndex(int index, std::chrono::milliseconds duration, QEasingCurve curve) {
  std::vector<TabChip*> list = chips();
  if (index < 0 || size_t(index) >= list.size()) return;
  TabChip* c = list[size_t(index)];
  const int viewWidth = viewport()->width();
  // With chips 100 wide, a view of 250 and offset 0, index 3 (from 300 to 400) first gives a
  // target of 150. That would cut chip 1, so the loop moves it to 200, the start of chip 2.
  int target = offset();
  if (c->x() < target) target = c->x();
  if (c->x() + c->width() > target + viewWidth) target = c->x() + c->width() - viewWidth;
  // The strip starts at a whole chip rather than at a cut one; the chip asked for stays whole.
  for (int i = 0; i < index; ++i) {
    if (list[size_t(i)]->x() < target && target < list[size_t(i) + 1]->x()) target = list[size_t(i) + 1]->x();
  }
  // Room after the last chip, so that the strip can scroll that far.
  const int chipsEnd = list.back()->x() + list.back()->width();
  // With four such chips ending at 400, a target of 200 needs 200 + 250 - 400 = 50 pixels of room.
  trailingRoom_ = target > 0 ? std::max(0, target + viewWidth - chipsEnd) : 0;
  if (trailing_) trailing_->setFixedWidth(trailingRoom_);
  // A scroll still under way to an earlier chip ends here too.
  animation_.reset();
  if (target != offset()) animateTo(target, duration, curve);
}

void TabStrip::animateTo(double target, std::chrono::milliseconds duration, QEasingCurve curve) {
  animation_.reset();
  const double from = offset();
  const auto start = engine::clockNow();
  auto step = [this, from, target, duration, curve, start] {
    // Progress comes from the clock and not from a count of steps, so late ticks do not stretch
    // the move. A duration of 0 jumps to the target on the first tick.
    double t = duration.count() > 0 ? double((engine::clockNow() - start).count()) / double(duration.count()) : 1.0;
    t = std::clamp(t, 0.0, 1.0);
    horizontalScrollBar()->setValue(int(std::lround(from + (target - from) * curve.valueForProgress(t))));
    // Cancelled rather than reset, as a reset would destroy the timer from within its own
    // callback.
    if (t >= 1.0 && animation_) animation_->cancel();
  };
  animation_ = std::make_unique<engine::PeriodicTimer>(this, kAnimationStep, step);
}

}  // namespace desktop

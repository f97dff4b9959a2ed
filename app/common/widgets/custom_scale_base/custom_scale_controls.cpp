/*
 * Keeps a percent and a slider position in step and brings the percent to the session. Slider
 * moves and single steps both end in moveTo, which shows the new state, tells the callback and
 * hands the percent to the debouncer. When that fires, _applyScale stores the option, turns the
 * view style to "custom" where needed and has the canvas update. The default percent stands until
 * readStoredScale has fetched the session's own. The session is held weakly, and both coroutines
 * stop early when it has gone.
 */
#include "common/widgets/custom_scale_base/custom_scale_controls.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "common/debug_trace.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/canvas_model.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace custom_scale_base {

namespace {

constexpr double kThird = 1.0 / 3.0;
constexpr const char* kOptionKey = "custom_scale_percent";

int clampPercent(int percent) { return models::scale::clampCustomScalePercent(percent); }

}  // namespace

CustomScaleControls::CustomScaleControls(std::shared_ptr<models::FFI> ffi, std::optional<ChangeCallback> onScaleChanged,
                                         QWidget* parent)
    : QWidget(parent),
      ffi_(ffi),
      onScaleChanged_(std::move(onScaleChanged)),
      _scaleValue(models::scale::kDefaultPercent),
      sliderPos_(_mapPercentToPos(models::scale::kDefaultPercent)),
      _debouncerScale(this, kApplyDelay, models::scale::kDefaultPercent,
                      [this](int percent) { engine::spawn(_applyScale(percent)); }) {
  // Posted rather than run here: the read ends in showScale, which is pure virtual and must not be
  // called while the derived class is still being constructed.
  engine::post(this, [this] { engine::spawn(readStoredScale()); });
}

CustomScaleControls::~CustomScaleControls() { _debouncerScale.cancel(); }

// Two straight lines meeting at 100 %: 5 gives 0, 100 gives exactly kThird, 550 gives 1/3 +
// 450/900 * 2/3 = 2/3, and 1000 gives 1.
double CustomScaleControls::_mapPercentToPos(int percent) {
  const int p = clampPercent(percent);
  if (p > 100) return kThird + (p - 100) / 900.0 * (2.0 / 3.0);
  return (p - 5) / 95.0 * kThird;
}

// The inverse of _mapPercentToPos, rounded to a whole percent: 0.2 gives 5 + 0.6 * 95 = 62, and
// 0.5 gives 100 + 0.25 * 900 = 325.
int CustomScaleControls::_mapPosToPercent(double position) {
  if (position <= 0) return models::scale::kMinPercent;
  if (position >= 1) return models::scale::kMaxPercent;
  const double percent = position > kThird ? 100 + (position - kThird) / (2.0 / 3.0) * 900
                                           : 5 + position / kThird * 95;
  return clampPercent(static_cast<int>(std::lround(percent)));
}

double CustomScaleControls::_snapNormalizedPos(double position) {
  // The snap swallows the neighbours of 100 %: a drag cannot land on 99 or on 101 to 107, but
  // nudgeScale can, since it does not snap.
  if (std::fabs(position - kThird) <= kSnapDistance) return kThird;
  return std::clamp(position, 0.0, 1.0);
}

void CustomScaleControls::moveTo(int percent, double position) {
  _scaleValue = percent;
  sliderPos_ = position;
  showScale();
  if (onScaleChanged_) (*onScaleChanged_)(percent);
  _debouncerScale.setValue(percent);
}

void CustomScaleControls::onSliderChanged(double position) {
  const double snapped = _snapNormalizedPos(position);
  const int percent = _mapPosToPercent(snapped);
  // Both values are compared because several positions round to one percent, and the thumb should
  // still follow such fine moves. An unchanged position neither calls the callback nor restarts
  // the delay.
  if (percent == _scaleValue && snapped == sliderPos_) return;
  moveTo(percent, snapped);
}

void CustomScaleControls::nudgeScale(int step) {
  const int percent = clampPercent(_scaleValue + step);
  moveTo(percent, _mapPercentToPos(percent));
}

QCoro::Task<> CustomScaleControls::readStoredScale() {
  auto alive = models::guardSession(ffi_);
  alive.watch(this);
  auto session = ffi_.lock();
  if (!session) co_return;
  engine::Engine& window = session->window();
  const QUuid sessionId = session->sessionId;
  // Dropped before the first wait, so that a suspended read does not keep the session alive.
  session.reset();
  try {
    const int percent = co_await alive(models::scale::getSessionCustomScalePercent(window, sessionId));
    _scaleValue = percent;
    sliderPos_ = _mapPercentToPos(percent);
    // A later move back to the start's 100 % is a change from the stored percent.
    _debouncerScale.reset(percent);
    showScale();
  } catch (...) {
    engine::rethrowIfOwnerGone();
    common::debugPrintWithTrace("[CustomScale] Failed to get initial value: ", std::current_exception());
  }
}

QCoro::Task<> CustomScaleControls::_applyScale(int percent) {
  // An apply under way ends for the session's sake even when the view closes meanwhile.
  auto alive = models::guardSession(ffi_);
  // The guard here follows the session only, so the widget may be destroyed during a wait. Members
  // are used directly before the first wait and through this pointer after it.
  QPointer<CustomScaleControls> self = this;
  percent = clampPercent(percent);
  _scaleValue = percent;
  showScale();
  auto session = ffi_.lock();
  if (!session) co_return;
  engine::Engine& window = session->window();
  const QUuid sessionId = session->sessionId;
  models::CanvasModel* canvas = session->canvasModel.get();
  session.reset();
  try {
    auto& core = models::platformFFI(window).ffiBind();
    co_await alive(core.sessionSetUiOption(sessionId, kOptionKey, std::to_string(percent)));
    const std::optional<std::string> style = co_await alive(core.sessionGetViewStyle(sessionId));
    // An absent style also differs from "custom" and is set.
    if (style != "custom") co_await alive(core.sessionSetViewStyle(sessionId, "custom"));
    co_await alive(canvas->updateViewStyle());
    if (self && self->onScaleChanged_) (*self->onScaleChanged_)(percent);
  } catch (...) {
    engine::rethrowIfOwnerGone();
    common::debugPrintWithTrace("[CustomScale] Apply failed: ", std::current_exception());
  }
}

}  // namespace custom_scale_base

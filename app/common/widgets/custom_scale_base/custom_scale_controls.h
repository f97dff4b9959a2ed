#pragma once
// The state of a session's custom zoom control: the percent shown (5..1000) and the matching slider
// position, where the first third of the slider covers 5..100 % and the rest 100..1000 %, snapping to
// 100 %. Moves show at once and are applied to the session after 300 ms of rest; closing drops a pending one.
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/widgets/setting_widgets/debouncer.h"

namespace models {
class FFI;
}

namespace custom_scale_base {

class CustomScaleControls : public QWidget {
 public:
  using ChangeCallback = std::function<void(int)>;
  static constexpr std::chrono::milliseconds kApplyDelay{300};
  // Positions this close to the first third snap to it (100 %).
  static constexpr double kSnapDistance = 0.006;

  ~CustomScaleControls() override;

  int scaleValue() const { return _scaleValue; }
  double sliderPos() const { return sliderPos_; }

  // step: +1 or -1 percent.
  void nudgeScale(int step);
  void onSliderChanged(double position);

  static double _mapPercentToPos(int percent);
  static int _mapPosToPercent(double position);
  static double _snapNormalizedPos(double position);

 protected:
  // onScaleChanged hears every move and every apply. The stored percent is read once the view is drawn.
  CustomScaleControls(std::shared_ptr<models::FFI> ffi, std::optional<ChangeCallback> onScaleChanged,
                      QWidget* parent = nullptr);
  // Shows the current percent and position.
  virtual void showScale() = 0;
  QCoro::Task<> _applyScale(int percent);

  std::weak_ptr<models::FFI> ffi_;

 private:
  QCoro::Task<> readStoredScale();
  void moveTo(int percent, double position);

  std::optional<ChangeCallback> onScaleChanged_;
  int _scaleValue;
  double sliderPos_;
  setting_widgets::Debouncer<int> _debouncerScale;
};

}  // namespace custom_scale_base

#pragma once
// The Display menu's custom zoom row: a minus button, the slider over 5..1000 % and a plus button, with a
// divider under them.
#include <QSlider>
#include <QToolButton>

#include "common/widgets/custom_scale_base/custom_scale_controls.h"

namespace custom_scale_base {

class CustomScaleMenuControls : public CustomScaleControls {
 public:
  static constexpr int kSliderSteps = 995;

  CustomScaleMenuControls(std::shared_ptr<models::FFI> ffi, std::optional<ChangeCallback> onScaleChanged = std::nullopt,
                          QWidget* parent = nullptr);
  QSlider* slider() const { return slider_; }
  QToolButton* decreaseButton() const { return minus_; }
  QToolButton* increaseButton() const { return plus_; }

 protected:
  void showScale() override;

 private:
  QSlider* slider_;
  QToolButton* minus_;
  QToolButton* plus_;
};

}  // namespace custom_scale_base

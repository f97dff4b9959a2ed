/*
 * Lays out the zoom row and links its three inputs to the scale kept by the base class. A slider
 * move goes to onSliderChanged as a position from 0 to 1, and a button press goes to nudgeScale.
 * showScale works the other way and writes the base's position to the slider with signals blocked,
 * so that showing a scale is not taken for a new choice.
 */
#include "desktop/widgets/remote_toolbar/custom_scale_menu_controls.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "common/common.h"
#include "common/theme.h"
#include "common/widgets/custom_scale_base/value_thumb_look.h"
#include "desktop/widgets/remote_toolbar/menu_buttons.h"
#include "models/model.h"

namespace custom_scale_base {

namespace {

QToolButton* stepButton(engine::Engine& window, common::MaterialIcon icon, const std::string& tooltip) {
  QToolButton* button = remote_toolbar::menuStepButton(window, icon);
  button->setFocusPolicy(Qt::NoFocus);
  button->setToolTip(QString::fromStdString(common::translate(window, tooltip)));
  return button;
}

}  // namespace

CustomScaleMenuControls::CustomScaleMenuControls(std::shared_ptr<models::FFI> ffi,
                                                 std::optional<ChangeCallback> onScaleChanged, QWidget* parent)
    : CustomScaleControls(ffi, std::move(onScaleChanged), parent) {
  setObjectName("customScaleControls");
  engine::Engine& window = ffi->window();
  const QColor primary = common::MyTheme::themeOf(common::MyTheme::currentThemeMode(window)).accent;
  minus_ = stepButton(window, common::MaterialIcon::remove, "Decrease");
  minus_->setObjectName("customScaleDecrease");
  plus_ = stepButton(window, common::MaterialIcon::add, "Increase");
  plus_->setObjectName("customScaleIncrease");
  connect(minus_, &QToolButton::clicked, this, [this] { nudgeScale(-1); });
  connect(plus_, &QToolButton::clicked, this, [this] { nudgeScale(+1); });

  slider_ = new QSlider(Qt::Horizontal);
  slider_->setObjectName("customScaleSlider");
  // The slider holds whole steps, and dividing by kSliderSteps gives the base's position: step 199
  // of 995 becomes 0.2.
  slider_->setRange(0, kSliderSteps);
  slider_->setSingleStep(1);
  slider_->setPageStep(1);
  slider_->setAccessibleName(QString::fromStdString(common::translate(window, "Custom scale slider")));
  ValueThumbLook::install(slider_, RectValueThumbShape(5, 1000, "%", &CustomScaleControls::_mapPosToPercent), primary,
                          [this] { return sliderPos(); });
  connect(slider_, &QSlider::valueChanged, this,
          [this](int value) { onSliderChanged(static_cast<double>(value) / kSliderSteps); });

  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto row = new QHBoxLayout;
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(4);
  row->addWidget(minus_);
  row->addWidget(slider_, 1);
  row->addWidget(plus_);
  column->addLayout(row);
  column->addWidget(remote_toolbar::menuDivider());
  setMinimumWidth(260);
  // Comes last because showScale uses slider_; called from this constructor, it runs this class's
  // version.
  showScale();
}

void CustomScaleMenuControls::showScale() {
  {
    // Without the blocker, the rounded step would come back as input: position 0.5 is 497.5 steps,
    // is set as 498 and would return as about 0.5005.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(static_cast<int>(std::lround(sliderPos() * kSliderSteps)));
  }
  slider_->setAccessibleDescription(QString::number(scaleValue()) + "%");
  // The thumb reads sliderPos(), which can change by less than one step. setValue does nothing for
  // an unchanged step, so the repaint is asked for here.
  slider_->update();
}

}  // namespace custom_scale_base

/*
 * Builds the settings controls on one pattern: a move of a StepSlider reaches onMoved, whose
 * handler updates the held value and the display. The image-quality and trackpad controls then
 * pass the value to a Debouncer, which calls the owner back after a rest, while the edge-thickness
 * and drop-down controls report directly. StepSlider's own setters are silent, so a handler may
 * reposition its slider without being called again. customImageQualitySetting ties the pattern to
 * stored options, parsing them on the way in and writing them back as text.
 */
#include "common/widgets/setting_widgets/setting_widgets.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/common.h"
#include "common/theme.h"
#include "common/view_helpers.h"
#include "common/widgets/custom_scale_base/value_thumb_look.h"
#include "engine/engine.h"
#include "models/platform_model.h"

namespace setting_widgets {
namespace {

QString wholeNumber(double value) { return QString::number(static_cast<long long>(std::llround(value))); }

QHBoxLayout* rowOf(QWidget* owner) {
  auto row = new QHBoxLayout(owner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  return row;
}

QLabel* fixedLabel(int width) {
  auto label = new QLabel;
  label->setFixedWidth(width);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

// A stored real number: "50" and "50.0" read 50; anything else none.
std::optional<double> parseReal(const std::string& text) {
  bool ok = false;
  const double value = QString::fromStdString(text).trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A real number as stored: with at least one digit after the point ("50.0", "62.5").
std::string realText(double value) {
  // Whole values below 1e15 get a fixed ".0": 50 gives "50.0", and even fifteen digits with a sign
  // fit the buffer. Others use up to 15 significant digits, so 62.5 gives "62.5".
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
  }
  return QString::number(value, 'g', 15).toStdString();
}

}  // namespace

StepSlider::StepSlider(double min, double max, int divisions, double value, QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {
  setPageStep(1);
  setSingleStep(1);
  setRange(min, max, divisions);
  setValue(value);
  connect(this, &QSlider::valueChanged, this, [this] {
    if (onMoved) onMoved(this->value());
  });
}

void StepSlider::setRange(double min, double max, int divisions) {
  // Read before min_ and step_ change, since an index means another value afterwards: 50 is index
  // 8 in 10..100 with 18 divisions, but index 4 in 10..2000 with 199.
  const double current = value();
  min_ = min;
  divisions_ = std::max(1, divisions);
  step_ = (max - min) / divisions_;
  const QSignalBlocker quiet(this);
  QSlider::setRange(0, divisions_);
  setValue(current);
}

double StepSlider::value() const { return min_ + step_ * QSlider::value(); }

void StepSlider::setValue(double value) {
  // lround picks the nearest step and QSlider limits the index to its range, so 57 in 10..100 by 5
  // becomes index 9 and reads back as 55. The blocker keeps this call from reaching onMoved.
  const QSignalBlocker quiet(this);
  QSlider::setValue(static_cast<int>(std::lround((value - min_) / step_)));
}

// Members are initialised in declaration order, and this relies on it: options_ is sanitised
// first, the values are copied from it, and wide_ and the debouncers start from those copies. A
// debouncer ignores a value equal to its starting one, so opening the widget reports nothing.
CustomImageQualityWidget::CustomImageQualityWidget(engine::Engine& window, CustomImageQualityOptions options,
                                                   QWidget* parent)
    : QWidget(parent),
      options_(sanitised(std::move(options))),
      qualityValue_(options_.qualityValue),
      fpsValue_(options_.fpsValue),
      wide_(qualityValue_ > 100),
      qualityDebouncer_(this, kSettleDelay, qualityValue_, [this](double v) {
        if (options_.onQualityChanged) (*options_.onQualityChanged)(v);
      }),
      fpsDebouncer_(this, kSettleDelay, fpsValue_, [this](double v) {
        if (options_.onFpsChanged) (*options_.onFpsChanged)(v);
      }) {
  setObjectName("customImageQuality");
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto qualityRow = new QWidget;
  auto row = rowOf(qualityRow);
  quality_ = new StepSlider(10, 100, 18, qualityValue_);
  quality_->setObjectName("qualitySlider");
  quality_->setEnabled(options_.onQualityChanged.has_value());
  // showQuality sets the range and value of the very slider that is moving; this does not come
  // back here because StepSlider blocks its signals meanwhile.
  quality_->onMoved = [this](double v) {
    qualityValue_ = v;
    showQuality();
    qualityDebouncer_.setValue(v);
  };
  qualityText_ = fixedLabel(56);
  row->addWidget(quality_, 1);
  row->addWidget(qualityText_);
  row->addWidget(new QLabel(common::qtr(window, "Bitrate")));
  if (options_.allowWideQuality) {
    more_ = new QCheckBox(common::qtr(window, "More"));
    more_->setObjectName("qualityMore");
    connect(more_, &QCheckBox::clicked, this, [this](bool on) { onMoreChanged(on); });
    row->addWidget(more_);
  }
  column->addWidget(qualityRow);
  if (options_.showFpsRow) {
    auto fpsRow = new QWidget;
    auto r = rowOf(fpsRow);
    fps_ = new StepSlider(5, 120, 23, fpsValue_);
    fps_->setObjectName("fpsSlider");
    fps_->setEnabled(options_.onFpsChanged.has_value());
    fpsText_ = fixedLabel(56);
    fpsText_->setText(wholeNumber(fpsValue_));
    fps_->onMoved = [this](double v) {
      fpsValue_ = v;
      fpsText_->setText(wholeNumber(v));
      fpsDebouncer_.setValue(v);
    };
    r->addWidget(fps_, 1);
    r->addWidget(fpsText_);
    r->addWidget(new QLabel(common::qtr(window, "FPS")));
    if (more_) r->addSpacing(more_->sizeHint().width() + r->spacing());
    column->addWidget(fpsRow);
  }
  showQuality();
}

// The upper limit follows allowWideQuality: a starting 800 is kept with it, but without it becomes
// 50, not 100. wide_ therefore starts false when there is no "More" box.
CustomImageQualityOptions CustomImageQualityWidget::sanitised(CustomImageQualityOptions options) {
  const double upper = options.allowWideQuality ? 2000 : 100;
  if (options.qualityValue < 10 || options.qualityValue > upper) options.qualityValue = 50;
  if (options.fpsValue < 5 || options.fpsValue > 120) options.fpsValue = 30;
  return options;
}

// Leaving the wide range caps the value before it is shown, so 800 becomes 100 and is reported
// after the delay. A value of 100 or less stays, and the debouncer ignores it if it has not
// changed.
void CustomImageQualityWidget::onMoreChanged(std::optional<bool> value) {
  if (!value) return;
  wide_ = *value;
  if (!wide_ && qualityValue_ > 100) qualityValue_ = 100;
  showQuality();
  qualityDebouncer_.setValue(qualityValue_);
}

// The range goes first, because a value's index depends on it. The label shows the held value,
// which the slider may only approximate: 55 sits at 60 in the wide range, whose steps are 10
// apart.
void CustomImageQualityWidget::showQuality() {
  if (wide_) {
    quality_->setRange(10, 2000, 199);
  } else {
    quality_->setRange(10, 100, 18);
  }
  quality_->setValue(qualityValue_);
  qualityText_->setText(wholeNumber(qualityValue_) + "%");
  if (more_) {
    const QSignalBlocker quiet(more_);
    more_->setChecked(wide_);
  }
}

QWidget* customImageQualityWidget(engine::Engine& window, CustomImageQualityOptions options) {
  return new CustomImageQualityWidget(window, std::move(options));
}

QWidget* customImageQualitySetting(engine::Engine& window) {
  auto& core = models::platformFFI(window).ffiBind();
  const std::string qualityKey = "custom_image_quality";
  const std::string fpsKey = "custom-fps";
  CustomImageQualityOptions options;
  options.qualityValue = parseReal(core.mainGetUserDefaultOption(qualityKey)).value_or(50);
  options.fpsValue = parseReal(core.mainGetUserDefaultOption(fpsKey)).value_or(30);
  engine::Engine* w = &window;
  // Each callback keeps its own copy of the key and a pointer to the window, which must outlive
  // the callback. The write is spawned as a task, so the slider does not wait for it.
  auto store = [w](std::string key) -> RealCallback {
    return [w, key](double value) {
      engine::spawn(models::platformFFI(*w).ffiBind().mainSetUserDefaultOption(key, realText(value)));
    };
  };
  if (!common::isOptionFixed(window, qualityKey)) options.onQualityChanged = store(qualityKey);
  if (!common::isOptionFixed(window, fpsKey)) options.onFpsChanged = store(fpsKey);
  options.showFpsRow = true;
  options.allowWideQuality = true;
  return customImageQualityWidget(window, std::move(options));
}

// speed must not be null: its value is read in the initialiser list, through speed_, which is
// declared before the debouncer and so is already set.
TrackpadSpeedWidget::TrackpadSpeedWidget(std::shared_ptr<SimpleWrapper<int>> speed,
                                         std::optional<std::function<void(int)>> onDebouncer, QWidget* parent)
    : QWidget(parent),
      speed_(std::move(speed)),
      onDebouncer_(std::move(onDebouncer)),
      debouncerSpeed_(this, kSettleDelay, speed_->value, [this](int v) {
        if (onDebouncer_) (*onDebouncer_)(v);
      }) {
  setObjectName("trackpadSpeed");
  auto row = rowOf(this);
  slider_ = new StepSlider(10, 1000, 99, speed_->value);
  slider_->setObjectName("trackpadSlider");
  slider_->onMoved = [this](double v) { updateValue(static_cast<int>(std::lround(v))); };
  field_ = new QLineEdit(QString::number(speed_->value));
  field_->setObjectName("trackpadField");
  field_->setFixedWidth(56);
  field_->setAlignment(Qt::AlignCenter);
  field_->setInputMethodHints(Qt::ImhDigitsOnly);
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    bool ok = false;
    const int typed = field_->text().trimmed().toInt(&ok);
    if (ok) updateValue(typed);
  });
  row->addWidget(slider_, 1);
  row->addWidget(field_);
  row->addWidget(new QLabel("%"));
}

// Slider and field both come through here. Typing 437 stores and shows 437 while the slider goes
// to its nearest step, 440; as that move is silent, 440 does not overwrite the typed number. The
// holder changes at once, only the callback waits.
void TrackpadSpeedWidget::updateValue(int speed) {
  speed = std::clamp(speed, 10, 1000);
  speed_->value = speed;
  slider_->setValue(speed);
  field_->setText(QString::number(speed));
  if (onDebouncer_) debouncerSpeed_.setValue(speed);
}

EdgeThicknessControl::EdgeThicknessControl(double value, std::optional<RealCallback> onChanged,
                                           std::optional<QColor> primary, QWidget* parent)
    : QWidget(parent) {
  setObjectName("edgeThickness");
  auto row = rowOf(this);
  slider_ = new StepSlider(20, 150, 130, std::clamp(value, 20.0, 150.0));
  slider_->setObjectName("edgeThicknessSlider");
  slider_->setEnabled(onChanged.has_value());
  // The accent is the same in both looks.
  const QColor accent = primary.value_or(common::MyTheme::lightTheme().accent);
  custom_scale_base::ValueThumbLook::install(slider_, custom_scale_base::RectValueThumbShape(20, 150, "px"), accent);
  auto show = [this] {
    slider_->setAccessibleName(wholeNumber(slider_->value()));
    slider_->setAccessibleDescription(wholeNumber(slider_->value()) + "px");
  };
  show();
  // While the handle is held, moves update only the accessible texts, and sliderReleased reports
  // the end value once. Key presses move the slider without holding the handle, so they are
  // reported here.
  slider_->onMoved = [this, show, onChanged](double v) {
    show();
    if (onChanged && !slider_->isSliderDown()) (*onChanged)(v);
  };
  connect(slider_, &QSlider::sliderReleased, this, [this, onChanged] {
    if (onChanged) (*onChanged)(slider_->value());
  });
  row->addWidget(slider_, 1);
}

ComboBox::ComboBox(engine::Engine& window, std::vector<std::string> keys, std::vector<std::string> values,
                   const std::string& initialKey, std::function<void(const std::string&)> onChanged, bool enabled,
                   QWidget* parent)
    : QWidget(parent), keys_(std::move(keys)), values_(std::move(values)), onChanged_(std::move(onChanged)), enabled_(enabled) {
  setObjectName("settingsComboBox");
  // keys and values are parallel lists matched by position. An unknown initialKey selects the
  // first entry, and shown_ stays empty if there is no value at that index.
  auto it = std::find(keys_.begin(), keys_.end(), initialKey);
  const size_t index = it == keys_.end() ? 0 : static_cast<size_t>(it - keys_.begin());
  if (index < values_.size()) shown_ = values_[index];
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 5);
  box_ = new QComboBox;
  box_->setFixedHeight(42);
  for (const auto& value : values_) box_->addItem(QString::fromStdString(value));
  box_->setCurrentIndex(static_cast<int>(index));
  box_->setEnabled(enabled_);
  const QColor border = enabled_ ? common::MyTheme::color(window).border : QColor(0xCC, 0xCC, 0xCC);
  auto textColor = common::disabledTextColor(this, enabled_);
  // The arrow sits inside the rounded field, without a frame of its own.
  box_->setStyleSheet(QString("QComboBox { border: 1px solid %1; border-radius: 8px; padding: 0 10px; font-size: 15px;%2 }"
                              "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
                              " width: 20px; border: none; background: transparent; }"
                              "QComboBox::down-arrow { image: url(:/assets/expand_more.svg); width: 14px; height: 14px; }")
                          .arg(border.name(QColor::HexArgb),
                               textColor ? QString(" color: %1;").arg(textColor->name(QColor::HexArgb)) : QString()));
  connect(box_, &QComboBox::activated, this, [this](int i) { choose(i); });
  column->addWidget(box_);
}

// Picking the current entry again also sends activated, hence the comparison with shown_. Entries
// are told apart by text: with keys a, b, c and values X, Y, Y, picking the last while X is shown
// reports b, and going from one Y to the other reports nothing. shown_ is set before the callback,
// which can already read the new value.
void ComboBox::choose(int index) {
  if (!enabled_ || index < 0 || index >= static_cast<int>(values_.size())) return;
  const std::string& chosen = values_[static_cast<size_t>(index)];
  if (chosen == shown_) return;
  shown_ = chosen;
  auto first = std::find(values_.begin(), values_.end(), chosen);
  const size_t at = static_cast<size_t>(first - values_.begin());
  if (onChanged_ && at < keys_.size()) onChanged_(keys_[at]);
}

const std::vector<std::pair<std::string, std::string>>& otherDefaultSettings() {
  // Built on the first call and shared afterwards, so the returned reference stays valid. The
  // option keys mix hyphens and underscores and have to be kept exactly as spelt.
  static const std::vector<std::pair<std::string, std::string>> list = {
      {"View Mode", "view_only"},
      {"show_monitors_tip", "show_monitors_toolbar"},
      {"Collapse toolbar", "collapse_toolbar"},
      {"Show remote cursor", "show_remote_cursor"},
      {"Follow remote cursor", "follow_remote_cursor"},
      {"Follow remote window focus", "follow_remote_window"},
      {"Zoom cursor", "zoom-cursor"},
      {"Show quality monitor", "show_quality_monitor"},
      {"Mute", "disable_audio"},
      {"Enable file copy and paste", "enable-file-copy-paste"},
      {"Disable clipboard", "disable_clipboard"},
      {"Lock after session end", "lock_after_session_end"},
      {"Privacy mode", "privacy_mode"},
      {"True color (4:4:4)", "i444"},
      {"Reverse mouse wheel", "reverse_mouse_wheel"},
      {"swap-left-right-mouse", "swap-left-right-mouse"},
      {"Show displays as individual windows", "displays_as_individual_windows"},
      {"Use all my displays for the remote session", "use_all_my_displays_for_the_remote_session"},
      {"Keep terminal sessions on disconnect", "terminal-persistent"},
  };
  return list;
}

}  // namespace setting_widgets

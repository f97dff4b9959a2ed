#pragma once
// Settings controls shared by the settings tabs, the toolbar and its dialogs: the custom image quality
// block, the trackpad speed control, the edge-scroll thickness slider, the drop-down and the list of other
// default session options.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/widgets/setting_widgets/debouncer.h"

namespace engine {
class Engine;
}

namespace setting_widgets {

inline constexpr std::chrono::milliseconds kSettleDelay{1000};

// A value shared between a control and its owner.
template <typename T>
struct SimpleWrapper {
  T value;
};

// A slider over min..max in equal steps (divisions of them); the slider's own positions are the step indexes.
class StepSlider : public QSlider {
 public:
  StepSlider(double min, double max, int divisions, double value, QWidget* parent = nullptr);
  void setRange(double min, double max, int divisions);
  double value() const;
  void setValue(double value);
  // Told the value at every move.
  std::function<void(double)> onMoved;

 private:
  double min_ = 0, step_ = 1;
  int divisions_ = 1;
};

using RealCallback = std::function<void(double)>;

struct CustomImageQualityOptions {
  double qualityValue = 50;
  double fpsValue = 30;
  // None disables the slider.
  std::optional<RealCallback> onQualityChanged{};
  std::optional<RealCallback> onFpsChanged{};
  bool showFpsRow = true;
  bool allowWideQuality = true;
};

// The quality slider (10..100 % in steps of 5, or 10..2000 % in steps of 10 with "More"), the frame-rate
// slider (5..120) and their settled values after 1 s of rest.
class CustomImageQualityWidget : public QWidget {
 public:
  CustomImageQualityWidget(engine::Engine& window, CustomImageQualityOptions options, QWidget* parent = nullptr);
  StepSlider* qualitySlider() const { return quality_; }
  StepSlider* fpsSlider() const { return fps_; }
  QCheckBox* moreBox() const { return more_; }
  QLabel* qualityLabel() const { return qualityText_; }
  double quality() const { return qualityValue_; }
  bool wideRange() const { return wide_; }
  // The "More" box's handler: none does nothing.
  void onMoreChanged(std::optional<bool> value);

 private:
  // Out-of-range starting values become 50 % and 30 frames.
  static CustomImageQualityOptions sanitised(CustomImageQualityOptions options);
  void showQuality();

  CustomImageQualityOptions options_;
  double qualityValue_, fpsValue_;
  bool wide_;
  Debouncer<double> qualityDebouncer_, fpsDebouncer_;
  StepSlider* quality_ = nullptr;
  StepSlider* fps_ = nullptr;
  QCheckBox* more_ = nullptr;
  QLabel* qualityText_ = nullptr;
  QLabel* fpsText_ = nullptr;
};

QWidget* customImageQualityWidget(engine::Engine& window, CustomImageQualityOptions options);
// The Display tab's block on the user defaults "custom_image_quality" and "custom-fps".
QWidget* customImageQualitySetting(engine::Engine& window);

// The trackpad speed in percent: a slider 10..1000 in steps of 10 and a number field; the speed is clamped,
// written back into the holder and reported after 1 s of rest.
class TrackpadSpeedWidget : public QWidget {
 public:
  TrackpadSpeedWidget(std::shared_ptr<SimpleWrapper<int>> speed, std::optional<std::function<void(int)>> onDebouncer,
                      QWidget* parent = nullptr);
  StepSlider* slider() const { return slider_; }
  QLineEdit* field() const { return field_; }
  void updateValue(int speed);

 private:
  std::shared_ptr<SimpleWrapper<int>> speed_;
  std::optional<std::function<void(int)>> onDebouncer_;
  Debouncer<int> debouncerSpeed_;
  StepSlider* slider_;
  QLineEdit* field_;
};

// The edge-scroll thickness in whole pixels 20..150, shown on the slider's thumb; without a callback the
// slider is disabled. A drag reports where it is released, the keyboard every step. primary: the colour of
// the track and the thumb, the theme's accent without it.
class EdgeThicknessControl : public QWidget {
 public:
  EdgeThicknessControl(double value, std::optional<RealCallback> onChanged, std::optional<QColor> primary = std::nullopt,
                       QWidget* parent = nullptr);
  StepSlider* slider() const { return slider_; }

 private:
  StepSlider* slider_;
};

// A drop-down of values standing for keys; a choice tells onChanged the key of the first equal value.
class ComboBox : public QWidget {
 public:
  ComboBox(engine::Engine& window, std::vector<std::string> keys, std::vector<std::string> values,
           const std::string& initialKey, std::function<void(const std::string&)> onChanged, bool enabled,
           QWidget* parent = nullptr);
  QComboBox* box() const { return box_; }
  const std::string& shownValue() const { return shown_; }
  // What choosing the value at index does.
  void choose(int index);

 private:
  std::vector<std::string> keys_, values_;
  std::function<void(const std::string&)> onChanged_;
  bool enabled_;
  std::string shown_;
  QComboBox* box_;
};

// (label key, user default option key) of each other default session option, in order.
const std::vector<std::pair<std::string, std::string>>& otherDefaultSettings();

}  // namespace setting_widgets

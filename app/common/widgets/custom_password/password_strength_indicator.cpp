/*
 * Rates a password and shows the rating as three coloured segments with a word beside them. show
 * gets a value from passwordStrength, picks colours and label by the two thresholds, and stores
 * each colour as a property, from which segmentColors reads it back.
 */
#include "common/widgets/custom_password/password_strength_indicator.h"

#include <QHBoxLayout>
#include <algorithm>

#include <zxcvbn.h>

#include "common/common.h"

namespace common {

namespace {

// Bits of entropy that count as fully strong.
constexpr double kStrongBits = 60.0;
constexpr int kSegmentHeight = 8;
constexpr int kLabelMargin = 8;
const QString kGrey = "#E0E0E0";
const QString kYellow = "#FFC107";
const QString kBlue = "#2196F3";
const QString kGreen = "#4CAF50";

}  // namespace

// Entropy in bits is scaled so that 60 or more gives 1. For example, 30 bits give 0.5, which is
// medium; weak ends at 19.8 bits and medium at 40.2.
double passwordStrength(const std::string& password) {
  if (password.empty()) return 0;
  return std::clamp(ZxcvbnMatch(password.c_str(), nullptr, nullptr) / kStrongBits, 0.0, 1.0);
}

PasswordStrengthIndicator::PasswordStrengthIndicator() : label_(new QLabel) {
  auto layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  for (auto& segment : segments_) {
    segment = new QWidget;
    segment->setFixedHeight(kSegmentHeight);
    segment->setAttribute(Qt::WA_StyledBackground);
    layout->addWidget(segment, 1);
  }
  layout->addSpacing(0);
  layout->addWidget(label_);
}

// This name hides QWidget::show, so a plain show() needs a call through QWidget. An empty password
// leaves all segments grey and has no label, rather than being called weak.
void PasswordStrengthIndicator::show(engine::Engine& window, const std::string& password) {
  const double s = passwordStrength(password);
  std::array<QString, 3> colors{kGrey, kGrey, kGrey};
  std::string label;
  if (!password.empty()) {
    // The limits belong to the higher rating: exactly 0.33 is already medium.
    if (s < kWeakBelow) {
      colors = {kYellow, kGrey, kGrey};
      label = "Weak";
    } else if (s < kMediumBelow) {
      colors = {kBlue, kBlue, kGrey};
      label = "Medium";
    } else {
      colors = {kGreen, kGreen, kGreen};
      label = "Strong";
    }
  }
  for (size_t i = 0; i < segments_.size(); ++i) {
    segments_[i]->setProperty("color", colors[i]);
    segments_[i]->setStyleSheet("background: " + colors[i] + ";");
  }
  label_->setText(label.empty() ? QString() : QString::fromStdString(translate(window, label)));
  label_->setContentsMargins(label.empty() ? 0 : kLabelMargin, 0, 0, 0);
  // Hiding the empty label leaves the whole width to the segments.
  label_->setVisible(!label.empty());
}

std::array<QString, 3> PasswordStrengthIndicator::segmentColors() const {
  return {segments_[0]->property("color").toString(), segments_[1]->property("color").toString(),
          segments_[2]->property("color").toString()};
}

}  // namespace common

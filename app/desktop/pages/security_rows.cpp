/*
 * Provides a row whose check box only displays a state while clicks run a callback, and a helper
 * that indents a widget. The box and the row's mouse handler share the same onTap, and the shown
 * state changes only when the owner builds a new row or sets the box itself.
 */
#include "desktop/pages/security_rows.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include "common/common.h"
#include "common/view_helpers.h"

namespace desktop_setting_page {

namespace {

// A box whose click asks the row instead of toggling itself.
class TapCheckBox : public QCheckBox {
 public:
  std::function<void()> onTap;

 protected:
  // The base method is not called, so a click leaves the check mark as it was until the callback's
  // outcome is known.
  void nextCheckState() override {
    if (onTap) onTap();
  }
};

}  // namespace

SwitchRow::SwitchRow(engine::Engine& window, const std::string& labelKey, SwitchRowOptions options, QWidget* parent)
    : QWidget(parent), onTap_(std::move(options.onTap)) {
  setObjectName(QString::fromStdString("row:" + labelKey));
  auto row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto box = new TapCheckBox;
  box->onTap = onTap_;
  box_ = box;
  box_->setChecked(options.checked);
  box_->setEnabled(options.boxEnabled && onTap_);
  row->addWidget(box_);
  if (options.mark) row->addWidget(options.mark);
  label_ = new QLabel(QString::fromStdString(common::translate(window, labelKey)));
  label_->setWordWrap(true);
  auto color = common::disabledTextColor(label_, options.labelEnabled);
  label_->setStyleSheet(color ? QString("font-size: 15px; color: %1;").arg(color->name(QColor::HexArgb))
                              : QString("font-size: 15px;"));
  row->addWidget(label_, 1);
}

void SwitchRow::mouseReleaseEvent(QMouseEvent* event) {
  // The release must fall inside the row, so dragging off it before letting go cancels the tap.
  if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
  QWidget::mouseReleaseEvent(event);
}

QWidget* indentedBy(int indent, QWidget* child, bool fill) {
  auto holder = new QWidget;
  auto layout = new QHBoxLayout(holder);
  layout->setContentsMargins(indent, 0, 0, 0);
  layout->addWidget(child, fill ? 1 : 0);
  if (!fill) layout->addStretch(1);
  return holder;
}

}  // namespace desktop_setting_page

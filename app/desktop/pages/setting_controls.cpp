/*
 * Builds the controls of the settings tabs and ties them to the options and handlers behind them.
 * A click on an option row is only a request: the value is stored, read back and then shown, so a
 * declined change leaves the row as it was. A radio row likewise leaves the selection to its
 * handler. Waiting steps run under engine::guard, because the row or window they use may go in the
 * meantime, and the lock card reaches its handler through the unlock sequence.
 */
#include "desktop/pages/setting_controls.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QMouseEvent>

#include "common/common.h"
#include "common/widgets/request_check_box.h"
#include "common/security_guards.h"
#include "common/service_start.h"
#include "common/widgets/dialog/unlock_pin_dialogs.h"
#include "common/view_helpers.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace desktop_setting_page {
namespace {

using models::core;

QString trKey(engine::Engine& window, const std::string& key) { return QString::fromStdString(common::translate(window, key)); }

// The label's colour: the disabled text colour when not enabled.
void paintLabel(QLabel* label, bool enabled) {
  // No colour means that the label keeps the inherited text colour. HexArgb keeps the alpha part,
  // so a translucent disabled colour stays translucent.
  auto color = common::disabledTextColor(label, enabled);
  label->setStyleSheet(color ? QString("font-size: 15px; color: %1;").arg(color->name(QColor::HexArgb))
                             : QString("font-size: 15px;"));
}

// The layout makes the new row the child's parent, and the row itself has none until the caller
// places it. The stretch takes the spare width, so the child stays at the left.
QWidget* indented(QWidget* child) {
  auto row = new QWidget;
  auto layout = new QHBoxLayout(row);
  layout->setContentsMargins(48, 0, 0, 0);
  layout->addWidget(child);
  layout->addStretch(1);
  return row;
}

// The card's column answers heights for the card's own fixed width: a column around the card asks with its
// whole width, and wrapped text would then get fewer lines than it shows.
class CardColumn : public QVBoxLayout {
 public:
  using QVBoxLayout::QVBoxLayout;
  // The parent widget is the card, whose maximum width is its fixed width. Asked for 800 with
  // frame margins of 1 on both sides, the column answers for 538 and not for 800.
  int heightForWidth(int width) const override {
    const QWidget* card = parentWidget();
    const QMargins frame = card->contentsMargins();
    return QVBoxLayout::heightForWidth(std::min(width, card->maximumWidth() - frame.left() - frame.right()));
  }
};

}  // namespace

Card::Card(engine::Engine& window, const std::string& titleKey, const std::vector<QWidget*>& children, QWidget* parent)
    : QFrame(parent) {
  setObjectName("settingsCard");
  setFixedWidth(kCardWidth);
  setFrameShape(QFrame::StyledPanel);
  auto column = new CardColumn(this);
  column->setContentsMargins(15, 10, 15, 10);
  column->setSpacing(4);
  title_ = new QLabel(trKey(window, titleKey));
  title_->setStyleSheet("font-size: 20px;");
  title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  column->addWidget(title_);
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 4, 0, 0);
  body_->setSpacing(2);
  column->addLayout(body_);
  // The body column must be in place by now, since addChild appends to it. Children added later go
  // below these, still under the title.
  for (QWidget* child : children) addChild(child);
}

void Card::addChild(QWidget* child) {
  // A null child is skipped, so a list may hold null for a control that does not apply.
  if (!child) return;
  // This replaces margins the child had set for itself.
  child->setContentsMargins(0, 2, 4, 0);
  body_->addWidget(child);
}

OptionCheckBox::OptionCheckBox(engine::Engine& window, const std::string& labelKey, const std::string& optionKey,
                               OptionCheckBoxOptions options, QWidget* parent)
    : QWidget(parent), window_(window), key_(optionKey), options_(std::move(options)) {
  setObjectName(QString::fromStdString("option:" + optionKey));
  const bool fixed = common::isOptionFixed(window_, key_);
  // A fake value turns the row off whatever "enabled" says. The label's colour follows this flag
  // alone, so a fixed option cannot be changed but keeps the normal text colour.
  const bool enabled = options_.fakeValue ? false : options_.enabled;
  interactive_ = enabled && !fixed;
  auto row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto box = new widgets::RequestCheckBox;
  box->onRequest = [this] { request(!shown_); };
  box_ = box;
  box_->setEnabled(interactive_);
  label_ = new QLabel(trKey(window_, labelKey));
  label_->setWordWrap(true);
  paintLabel(label_, enabled);
  row->addWidget(box_);
  row->addWidget(label_, 1);
  // With reverse set, a stored true shows as unchecked, as true != true is false. A fake value is
  // shown as given, without reversal.
  showValue(options_.fakeValue ? *options_.fakeValue : (read() != options_.reverse));
}

// A getter of the option's own goes before isServer. The result is the stored value, which callers
// must still turn round when reverse is set.
bool OptionCheckBox::read() const {
  if (options_.optGetter) return options_.optGetter();
  return options_.isServer ? common::mainGetBoolOptionSync(window_, key_) : common::mainGetLocalBoolOptionSync(window_, key_);
}

// Both change together, because the next request is worked out from shown_ and not from the box.
void OptionCheckBox::showValue(bool value) {
  shown_ = value;
  box_->setChecked(value);
}

void OptionCheckBox::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the row is ignored, so a press can be abandoned by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) request(!shown_);
  QWidget::mouseReleaseEvent(event);
}

void OptionCheckBox::request(bool value) {
  // The box and the row both come through here, so this one test covers them.
  if (!interactive_) return;
  engine::spawn(store(value));
}

// The same comparison converts both ways. With reverse set, a requested true is stored as false,
// and a false read back is shown as true.
QCoro::Task<> OptionCheckBox::store(bool value) {
  auto alive = engine::guard(this, window_);
  // The key and the options are copied into the coroutine, so the setter and what it captured stay
  // alive during the wait even if the row is deleted.
  const std::string key = key_;
  const OptionCheckBoxOptions options = options_;
  const bool stored = value != options.reverse;
  if (options.optSetter) {
    co_await alive(options.optSetter(key, stored));
  } else if (options.isServer) {
    co_await alive(common::mainSetBoolOption(window_, key, stored));
  } else {
    co_await alive(common::mainSetLocalBoolOption(window_, key, stored));
  }
  // The setter may have declined, so the store is asked again: if off was shown, on was requested
  // and the store still holds off, the row shows off. The update handler is then called too, with
  // that unchanged value.
  const bool readBack = read();
  showValue(readBack != options.reverse);
  if (options.update) options.update(readBack);
}

Radio::Radio(engine::Engine& window, const std::string& value, const std::string& groupValue, const std::string& labelKey,
             std::function<void(const std::string&)> onChanged, QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)) {
  setObjectName(QString::fromStdString("radio:" + value));
  auto row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  button_ = new QRadioButton;
  // Without auto-exclusion Qt does not group the button with its siblings, so a click simply
  // toggles it and the handler below can undo that.
  button_->setAutoExclusive(false);
  button_->setChecked(value == groupValue);
  button_->setEnabled(static_cast<bool>(onChanged_));
  label_ = new QLabel(trKey(window, labelKey));
  paintLabel(label_, static_cast<bool>(onChanged_));
  row->addWidget(button_);
  row->addWidget(label_, 1);
  QObject::connect(button_, &QRadioButton::clicked, this, [this] {
    // Qt has already toggled the button when clicked arrives, so flipping it again restores the
    // earlier state. setChecked does not emit clicked, so this cannot call itself.
    button_->setChecked(!button_->isChecked());  // the handler decides what is selected
    if (onChanged_) onChanged_(value_);
  });
}

void Radio::mouseReleaseEvent(QMouseEvent* event) {
  // A click on the row that is already selected calls the handler as well.
  if (onChanged_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onChanged_(value_);
  QWidget::mouseReleaseEvent(event);
}

QPushButton* Button(engine::Engine& window, const std::string& labelKey, std::function<void()> onPressed,
                    const ButtonOptions& options) {
  auto button = new QPushButton(trKey(window, labelKey));
  button->setEnabled(options.enabled);
  if (options.tip) button->setToolTip(trKey(window, *options.tip));
  if (options.style) button->setStyleSheet(*options.style);
  // The button is also the connection's context, so the handler goes away with it.
  QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
  return button;
}

QWidget* SubButton(engine::Engine& window, bool enabled, std::function<void()> onPressed) {
  // The caller gets the indented row and not the button, which can be found by its object name.
  auto button = Button(window, "Set permanent password", std::move(onPressed), {.enabled = enabled});
  button->setObjectName("setPermanentPassword");
  return indented(button);
}

QWidget* SubLabeledWidget(engine::Engine& window, const std::string& labelKey, QWidget* child, bool enabled) {
  auto inner = new QWidget;
  auto layout = new QHBoxLayout(inner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto label = new QLabel(trKey(window, labelKey) + ": ");
  // The flag only colours the label; whether the child can be used is up to the caller.
  paintLabel(label, enabled);
  layout->addWidget(label);
  layout->addSpacing(10);
  layout->addWidget(child);
  return indented(inner);
}

QCoro::Task<> runUnlockSequence(engine::Engine& window, std::function<void()> onUnlock) {
  const std::string pin = core(window).mainGetUnlockPin();
  // With a PIN in force the dialog takes over onUnlock and the sequence ends here without waiting.
  // The administrator check is the other branch and not a second chance after a wrong PIN.
  if (!pin.empty() && !common::isUnlockPinDisabled(window)) {
    dialog::checkUnlockPinDialog(window, pin, std::move(onUnlock));
    co_return;
  }
  auto alive = engine::guard(window);
  bool granted = co_await alive(common::callMainCheckSuperUserPermission(window));
  if (granted && onUnlock) onUnlock();
}

QWidget* lock(engine::Engine& window, bool locked, const std::string& labelKey, std::function<void()> onUnlock) {
  // The caller must expect null here and add nothing to its layout.
  if (!locked) return nullptr;
  auto card = new QFrame;
  card->setObjectName("lockCard");
  card->setFixedWidth(kCardWidth);
  auto layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 0);
  auto button = new QPushButton(QString::fromUtf8("\u2617 ") + trKey(window, labelKey));
  button->setFixedHeight(25);
  layout->addWidget(button);
  engine::Engine* w = &window;
  QObject::connect(button, &QPushButton::clicked, button, [w, onUnlock, alive = engine::guard(button)] {
    // The handler acts only while the card is still there.
    engine::spawn(runUnlockSequence(*w, [onUnlock, alive] {
      if (alive && onUnlock) onUnlock();
    }));
  });
  return card;
}

}  // namespace desktop_setting_page

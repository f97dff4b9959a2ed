/*
 * Builds the input fields of the dialogs in layers. DialogTextField stacks the title, the edit, a
 * counter, a helper text and the error line. PasswordWidget wraps it with a lock and an eye
 * button, and DialogVerificationCodeField wraps it with a listener that reports changes of the
 * trimmed text. The 2FA and email fields only supply options to the latter: their handler judges
 * the code, writes a message into the shared error holder and calls redraw, or runs the ready
 * callback at six characters.
 */
#include "common/widgets/dialog_fields.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QValidator>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/view_helpers.h"
#include "engine/ui_tasks.h"

namespace common {
namespace {

constexpr std::chrono::milliseconds kFocusDelay(50);
// The drawings below use fixed coordinates in a square of this side, so they have to change along
// with it.
constexpr int kIconSide = 20;
// A secondary icon: the body text at 60 %.
constexpr int kMutedIconAlpha = 0x99;

QString trimmed(const std::string& text) { return QString::fromStdString(text).trimmed(); }

// The icons of the fields, drawn in the given colour.
QIcon drawnIcon(const std::function<void(QPainter&)>& draw, const QColor& color) {
  QPixmap pixmap(kIconSide, kIconSide);
  // A new pixmap has undefined content, so it is cleared before the strokes go on.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, 1.6));
  draw(painter);
  return QIcon(pixmap);
}

QIcon lockIcon(const QColor& color) {
  return drawnIcon(
      [](QPainter& p) {
        p.drawRoundedRect(QRectF(4, 9, 12, 9), 2, 2);
        // Angles count in sixteenths of a degree, so this is the upper half of the ellipse: the
        // shackle, ending just above the body.
        p.drawArc(QRectF(6, 3, 8, 10), 0, 180 * 16);
      },
      color);
}

QIcon eyeIcon(const QColor& color, bool crossed) {
  return drawnIcon(
      [crossed](QPainter& p) {
        QPainterPath path;
        path.moveTo(2, 10);
        // A curve reaches only half way to its control point: the lids peak at y = 6 and y = 14,
        // not at 2 and 18.
        path.quadTo(10, 2, 18, 10);
        path.quadTo(10, 18, 2, 10);
        p.drawPath(path);
        p.drawEllipse(QPointF(10, 10), 2.5, 2.5);
        if (crossed) p.drawLine(QPointF(4, 16), QPointF(16, 4));
      },
      color);
}

// Rewrites every edit by the formatter (a pasted text loses what may not be typed).
class FormattingValidator : public QValidator {
 public:
  FormattingValidator(InputFormatter format, QObject* parent) : QValidator(parent), format_(std::move(format)) {}
  // The line edit takes over the changed input and position. Acceptable is the only answer, so an
  // edit is cleaned rather than refused.
  State validate(QString& input, int& position) const override {
    QString allowed = format_(input);
    if (allowed != input) {
      // The cursor moves back by the number of characters removed: "12a3" with the cursor at 3
      // becomes "123" with the cursor at 2. Characters removed behind the cursor count as well, as
      // in "ab1" at 1, which gives -1, hence the limit to 0 below.
      position = std::min<int>(position - static_cast<int>(input.size() - allowed.size()), allowed.size());
      position = std::max(position, 0);
      input = allowed;
    }
    return Acceptable;
  }

 private:
  InputFormatter format_;
};

}  // namespace

// Keeps the ASCII digits only, so "12-34" gives "1234" and digits of other scripts are dropped.
QString digitsOnly(const QString& text) {
  QString out;
  for (QChar c : text) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

// The rows are added from top to bottom, and the title, counter and helper exist only when their
// option is set. The error line is always created, hidden while there is no error, so that
// setErrorText can be called at any time.
DialogTextField::DialogTextField(DialogTextFieldOptions options, QWidget* parent) : QWidget(parent) {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(2);
  if (!options.title.empty()) {
    auto label = new QLabel(QString::fromStdString(options.title));
    label->setStyleSheet("font-size: 12px;");
    column->addWidget(label);
  }
  auto row = new QHBoxLayout;
  row->setSpacing(4);
  edit_ = new QLineEdit;
  edit_->setPlaceholderText(QString::fromStdString(options.hintText));
  if (options.prefixIcon) setPrefixIcon(*options.prefixIcon);
  if (options.maxLength) edit_->setMaxLength(*options.maxLength);
  edit_->setStyleSheet("lineedit-password-character: 8226;");
  switch (options.keyboardType) {
    case KeyboardType::number: edit_->setInputMethodHints(Qt::ImhDigitsOnly); break;
    case KeyboardType::visiblePassword: edit_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhSensitiveData); break;
    case KeyboardType::text: break;
  }
  setObscured(options.obscureText);
  // A caller that does not need the text may leave the controller out; one is made here so that
  // bind has something to work on.
  if (!options.controller) options.controller = std::make_shared<TextController>();
  options.controller->bind(edit_);
  if (options.inputFormatter) edit_->setValidator(new FormattingValidator(options.inputFormatter, edit_));
  row->addWidget(edit_, 1);
  if (options.suffixIcon) row->addWidget(options.suffixIcon);
  column->addLayout(row);
  if (options.maxLength) {
    auto counter = new QLabel;
    counter->setAlignment(Qt::AlignRight);
    counter->setStyleSheet("font-size: 12px;");
    int max = *options.maxLength;
    auto count = [counter, max](const QString& text) { counter->setText(QString("%1/%2").arg(text.size()).arg(max)); };
    count(edit_->text());
    // The label is the context object, so the connection ends when the label is destroyed.
    QObject::connect(edit_, &QLineEdit::textChanged, counter, count);
    column->addWidget(counter);
  }
  if (!options.helperText.empty()) {
    auto helper = new QLabel(QString::fromStdString(options.helperText));
    helper->setWordWrap(true);
    helper->setStyleSheet("font-size: 12px;");
    // A long helper text gets at most eight lines of height, so it cannot stretch the dialog
    // without limit.
    helper->setMaximumHeight(helper->fontMetrics().lineSpacing() * 8);
    column->addWidget(helper);
  }
  error_ = new QLabel;
  error_->setTextFormat(Qt::PlainText);
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  error_->setWordWrap(true);
  error_->setContentsMargins(12, 8, 0, 0);
  error_->setObjectName("fieldError");
  column->addWidget(error_);
  // Comes after the label joined the layout and so has a parent; showing a label without one would
  // open it as a window of its own.
  setErrorText(options.errorText);
  setFocusProxy(edit_);
  // Queued, so that the focus is asked for after the constructor has returned and the caller could
  // place the field. With the edit as context the call is dropped if the edit is destroyed first.
  if (options.autoFocus) {
    QMetaObject::invokeMethod(
        edit_, [edit = edit_] { edit->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
  }
}

void DialogTextField::setErrorText(const std::optional<std::string>& error) {
  error_->setVisible(error.has_value());
  // Set at each call: the views that show the field set it again when the look changes.
  error_->setStyleSheet(QString("font-size: 12px; color: %1;").arg(MyTheme::errorOf(this).name()));
  error_->setText(error ? QString::fromStdString(*error) : QString());
}

std::optional<std::string> DialogTextField::errorText() const {
  // Asks isHidden, not isVisible: a field whose dialog is not on screen yet is not visible, though
  // its error is set.
  if (error_->isHidden()) return std::nullopt;
  return error_->text().toStdString();
}

void DialogTextField::setObscured(bool obscured) {
  edit_->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
}

// Later calls change the icon of the existing action; adding an action each time would line up
// several icons in the edit.
void DialogTextField::setPrefixIcon(const QIcon& icon) {
  if (prefix_) {
    prefix_->setIcon(icon);
  } else {
    prefix_ = edit_->addAction(icon, QLineEdit::LeadingPosition);
  }
}

void prefixIconByLook(engine::Engine& window, DialogTextField* field, const QString& asset) {
  // The picture is rendered once and captured by the callback, which only tints it for the look it
  // is given.
  const QPixmap picture = QIcon(asset).pixmap(kIconSide, kIconSide);
  followLook(window, field, [field, picture](const ThemeData& look) {
    const QColor grey = mutedOn(look.text(), kMutedIconAlpha, look.card, kIconContrast);
    field->setPrefixIcon(QIcon(ColorFilter{grey}.apply(picture)));
  });
}

PasswordWidget::PasswordWidget(engine::Engine& window, PasswordWidgetOptions options, QWidget* parent)
    : QWidget(parent) {
  // Made before the field because it goes in as its suffix icon; the field's layout then places it
  // and takes it as a child.
  eye_ = new QToolButton;
  eye_->setAutoRaise(true);
  // Keeps the keyboard focus in the edit when the eye is clicked, and leaves the button out of the
  // tab order.
  eye_->setFocusPolicy(Qt::NoFocus);
  eye_->setCursor(Qt::PointingHandCursor);
  field_ = new DialogTextField({.title = translate(window, options.titleKey),
                                .hintText = translate(window, options.hintKey),
                                .obscureText = true,
                                .errorText = options.errorText,
                                .suffixIcon = eye_,
                                .controller = options.controller,
                                .autoFocus = false});
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(field_);
  QObject::connect(eye_, &QToolButton::clicked, this, [this] {
    visible_ = !visible_;
    showVisibility();
  });
  // The accent as an icon: it stands out from the field and the dialog in either look.
  followLook(window, this, [this](const ThemeData& look) {
    // Stored before showVisibility, which draws the eye in this colour, and kept for the clicks
    // that redraw the eye later.
    iconColour_ = look.accentText;
    field_->setPrefixIcon(lockIcon(iconColour_));
    showVisibility();
  });
  if (options.autoFocus) {
    engine::singleShot(this, kFocusDelay, [edit = field_->edit()] { edit->setFocus(Qt::OtherFocusReason); });
  }
}

PasswordWidget::~PasswordWidget() {
  // Done here while the edit still exists; the child widgets are destroyed later, by the base
  // class.
  if (field_->edit()->hasFocus()) field_->edit()->clearFocus();
}

// Keeps the edit and the eye in step: the eye is crossed out while the text is hidden.
void PasswordWidget::showVisibility() {
  field_->setObscured(!visible_);
  eye_->setIcon(eyeIcon(iconColour_, !visible_));
}

// The options are moved into the member first, so the body reads options_; the parameter is empty
// or unspecified by then.
DialogVerificationCodeField::DialogVerificationCodeField(DialogVerificationCodeFieldOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  if (!options_.controller) options_.controller = std::make_shared<TextController>();
  field_ = new DialogTextField({.title = options_.label,
                                .errorText = options_.errorText,
                                .helperText = options_.helperText,
                                .controller = options_.controller,
                                .keyboardType = options_.keyboardType,
                                .inputFormatter = options_.inputFormatter,
                                .autoFocus = false});
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(field_);
  setFocusProxy(field_);
  // The starting text counts as known, so a notification that does not change it is no edit.
  lastText_ = trimmed(options_.controller->text()).toStdString();
  listening_ = options_.controller->listen([this] {
    std::string now = trimmed(options_.controller->text()).toStdString();
    // Compares without the blanks around the text, so a blank typed at the end does not run
    // onChanged.
    if (now == lastText_) return;
    // The handler gets a way to redraw and the error holder: it writes the message into the holder
    // and then calls redraw to show it.
    if (options_.onChanged) options_.onChanged([this] { redraw(); }, holder_);
    lastText_ = now;
  });
  engine::singleShot(this, kFocusDelay, [edit = field_->edit()] { edit->setFocus(Qt::OtherFocusReason); });
}

DialogVerificationCodeField::~DialogVerificationCodeField() {
  // The listener captures this, and the controller is shared and may outlive the field, so it is
  // cut off before anything else.
  listening_.cancel();
  if (field_->edit()->hasFocus()) field_->edit()->clearFocus();
}

// An error given in the options wins over the one the handler left in the holder.
void DialogVerificationCodeField::redraw() { field_->setErrorText(options_.errorText ? options_.errorText : holder_.text); }

// True for an empty text as well, so the length has to be checked separately, as isReady does.
bool Dialog2FaField::isAllDigits(const std::string& text) {
  for (QChar c : QString::fromStdString(text)) {
    if (c.unicode() < 48 || c.unicode() > 57) return false;
  }
  return true;
}

bool Dialog2FaField::isReady(const std::string& text) {
  // Counts the characters of the QString, not the bytes of the UTF-8 text, which can be more.
  return QString::fromStdString(text).size() == 6 && isAllDigits(text);
}

// codeField runs before the base class is constructed, so it must work from its arguments alone
// and not touch a member.
Dialog2FaField::Dialog2FaField(engine::Engine& window, Dialog2FaFieldOptions options)
    : DialogVerificationCodeField(codeField(window, std::move(options))) {}

DialogVerificationCodeFieldOptions Dialog2FaField::codeField(engine::Engine& window, Dialog2FaFieldOptions options) {
  // Settled here and not left to the base class, because the handler must read the same controller
  // that the field is bound to.
  auto controller = options.controller ? options.controller : std::make_shared<TextController>();
  auto handler = [controller, onChanged = options.onChanged, ready = options.readyCallback,
                  message = translate(window, "2FA code must be 6 digits.")](const std::function<void()>& redraw,
                                                                               ErrorHolder& holder) {
    // Runs on every reported change, before the text is judged, whatever the result.
    if (onChanged) onChanged();
    const std::string& text = controller->text();
    // The order of the tests matters: "1234567" gets the message for its length, "12a" for its
    // letter, "123456" runs ready, and what is left is a short text of digits such as "123", which
    // only takes an old message away.
    if (QString::fromStdString(text).size() > 6) {
      holder.text = message;
      redraw();
    } else if (!isAllDigits(text)) {
      holder.text = message;
      redraw();
    } else if (isReady(text)) {
      if (ready) ready();
    } else if (holder.text && !holder.text->empty()) {
      holder.text.reset();
      redraw();
    }
  };
  return {.controller = controller,
          .label = options.title ? *options.title : translate(window, "2FA code"),
          .errorText = options.errorText,
          .onChanged = handler,
          .keyboardType = KeyboardType::number,
          .inputFormatter = digitsOnly};
}

DialogEmailCodeField::DialogEmailCodeField(engine::Engine& window, DialogEmailCodeFieldOptions options)
    : DialogVerificationCodeField(codeField(window, std::move(options))) {}

// Judges by length alone, so letters are fine: "a1b2c3" runs ready, a seventh character brings the
// message, and a shorter text removes it. No formatter is set for the same reason.
DialogVerificationCodeFieldOptions DialogEmailCodeField::codeField(engine::Engine& window,
                                                                   DialogEmailCodeFieldOptions options) {
  // The handler and the field have to share one controller here too, so a missing one is made
  // before both.
  auto controller = options.controller ? options.controller : std::make_shared<TextController>();
  auto handler = [controller, onChanged = options.onChanged, ready = options.readyCallback,
                  message = translate(window, "Email verification code must be 6 characters.")](
                     const std::function<void()>& redraw, ErrorHolder& holder) {
    if (onChanged) onChanged();
    auto length = QString::fromStdString(controller->text()).size();
    if (length > 6) {
      holder.text = message;
      redraw();
    } else if (length == 6) {
      if (ready) ready();
    } else if (holder.text && !holder.text->empty()) {
      holder.text.reset();
      redraw();
    }
  };
  return {.controller = controller,
          .label = translate(window, "Verification code"),
          .helperText = translate(window, "verification_tip"),
          .errorText = options.errorText,
          .onChanged = handler,
          .keyboardType = KeyboardType::visiblePassword};
}

}  // namespace common

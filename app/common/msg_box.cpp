/*
 * Builds the message boxes of a session and shows them through a dialog manager. msgBox first
 * dismisses the manager's dialogs, then reads the buttons, icon and colour from words inside the
 * type string, and fills the box with a translated title and a text whose web links can be
 * clicked. OK runs the caller's callback or, without one, may close the tab through
 * closeConnection. A type containing "insecure-connection" gets its own box, which answers the
 * core with "Y" or "N". Timed buttons count down once a second and may press themselves.
 */
#include "common/msg_box.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <exception>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/desktop_tab_controller.h"
#include "common/dialog_manager.h"
#include "common/launch_url.h"
#include "common/theme.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "models/platform_model.h"
#include "utils/launch_state.h"

namespace common {
namespace {

// Matches anywhere in the type, so one string can combine several words, as in
// "custom-nook-hasclose".
bool has(const std::string& type, const char* word) { return type.find(word) != std::string::npos; }

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Draws the icon shapes in one colour.
class MsgBoxIconView : public QWidget {
 public:
  // The shapes are drawn at fixed coordinates for a 50 by 50 widget, so another size needs new
  // coordinates.
  MsgBoxIconView(MsgBoxIcon kind, QColor color) : kind_(kind), color_(color) { setFixedSize(50, 50); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 4 pixel pen reaches 2 pixels beyond the outline; the inset of 3 keeps the circle's
    // stroke from being cut off at the edge.
    QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    QPen pen(color_, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (kind_) {
      case MsgBoxIcon::cancel:
        p.drawEllipse(r);
        p.drawLine(QPointF(17, 17), QPointF(33, 33));
        p.drawLine(QPointF(33, 17), QPointF(17, 33));
        break;
      case MsgBoxIcon::checkCircle:
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(r);
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(15, 26), QPointF(22, 33), QPointF(35, 18)}));
        break;
      case MsgBoxIcon::hourglass:
        p.drawLine(QPointF(13, 6), QPointF(37, 6));
        p.drawLine(QPointF(13, 44), QPointF(37, 44));
        p.drawPolyline(QPolygonF({QPointF(15, 6), QPointF(25, 25), QPointF(15, 44)}));
        p.drawPolyline(QPolygonF({QPointF(35, 6), QPointF(25, 25), QPointF(35, 44)}));
        break;
      case MsgBoxIcon::adminShield: {
        QPainterPath shield;
        shield.moveTo(25, 4);
        shield.lineTo(42, 11);
        shield.cubicTo(42, 30, 34, 40, 25, 46);
        shield.cubicTo(16, 40, 8, 30, 8, 11);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawPolyline(QPolygonF({QPointF(17, 25), QPointF(23, 31), QPointF(33, 19)}));
        break;
      }
      case MsgBoxIcon::info:
        p.drawEllipse(r);
        p.drawLine(QPointF(25, 22), QPointF(25, 36));
        // With a round cap, a single point comes out as a dot as wide as the pen: the dot of the
        // "i".
        p.drawPoint(QPointF(25, 15));
        break;
      case MsgBoxIcon::none: break;
    }
  }

 private:
  MsgBoxIcon kind_;
  QColor color_;
};

QLabel* titleLabel(engine::Engine& window, const std::string& key) {
  auto title = new QLabel(qs(translate(window, key)));
  // Also in the box's content, beside its icon: the size of every dialog title.
  title->setStyleSheet(QString("font-size: %1px;").arg(MyTheme::dialogTitleFontSize));
  title->setWordWrap(true);
  return title;
}

// Closes every dialog of the manager, then closes the tab unless the box keeps it.
void submitBox(engine::Engine& window, OverlayDialogManager& manager, const std::string& type,
               const std::function<void()>& onSubmit) {
  // Dismissing comes before the callback, so a dialog that the callback opens is not dismissed
  // along with this one.
  manager.dismissAll();
  if (onSubmit) {
    onSubmit();
    return;
  }
  // Without a callback the tab stays open for a type containing "custom" and in a port forwarding
  // window; otherwise OK on an "error" box closes it.
  bool portForward = utils::launchState(window).currentDesktopType == consts::DesktopType::portForward;
  if (!has(type, "custom") && !portForward) closeConnection(window);
}

QCoro::Task<> disconnectInsecure(engine::Engine* window, OverlayDialogManager* manager, QUuid sessionId) {
  auto alive = engine::guard(*window, manager);
  // The "N" is awaited before the tab is closed, so the refusal is handled while the connection's
  // tab still exists.
  co_await alive(
      models::platformFFI(*window).ffiBind().sessionSetCommon(sessionId, "continue-insecure-connection", "N"));
  manager->dismissAll();
  closeConnection(*window);
}

// Both the submit and the cancel action of this box disconnect; going on takes a press on
// "Continue" itself.
void insecureConnectionBox(engine::Engine& window, const QUuid& sessionId, const std::string& type,
                           const std::string& title, const std::string& text, const std::string& tag,
                           OverlayDialogManager& manager) {
  engine::Engine* w = &window;
  OverlayDialogManager* m = &manager;
  auto shown = manager.show<bool>(
      [w, m, sessionId, type, title, text](const DialogScope<bool>& scope) {
        auto proceed = [w, m, sessionId] {
          // The "Y" is not awaited, because nothing after it depends on its completion.
          engine::spawn(
              models::platformFFI(*w).ffiBind().sessionSetCommon(sessionId, "continue-insecure-connection", "Y"));
          m->dismissAll();
        };
        auto disconnect = [w, m, sessionId] { engine::spawn(disconnectInsecure(w, m, sessionId)); };
        return customAlertDialog(scope.ui(), {
            .content = [&](engine::ViewBuilder& ui) { ui.make({}, [&] { return msgboxContent(*w, type, title, text); }); },
            .actions =
                [&](engine::ViewBuilder& ui) {
                  dialogButton(ui, *w, "Continue", proceed, {.isOutline = true});
                  dialogButton(ui, *w, "Disconnect", disconnect);
                },
            .onSubmit = disconnect,
            .onCancel = disconnect,
        });
      },
      {.tag = tag});
  (void)shown;
}

}  // namespace

// Equal boxes of one session get equal tags. An empty link still leaves its separator, so the tag
// then ends with "-".
std::string msgBoxTag(const QUuid& sessionId, const std::string& type, const std::string& title,
                      const std::string& text, const std::string& link) {
  return sessionId.toString(QUuid::WithoutBraces).toStdString() + "-" + type + "-" + title + "-" + text + "-" + link;
}

void msgBox(engine::Engine& window, const QUuid& sessionId, const std::string& type, const std::string& title,
            const std::string& text, const std::string& link, OverlayDialogManager& dialogManager,
            MsgBoxOptions options) {
  // A new box replaces every dialog of this manager, not just one with the same tag.
  dialogManager.dismissAll();
  std::string tag = msgBoxTag(sessionId, type, title, text, link);
  // This box has fixed buttons: the options are ignored, and the link counts only as part of the
  // tag.
  if (has(type, "insecure-connection")) {
    insecureConnectionBox(window, sessionId, type, title, text, tag, dialogManager);
    return;
  }
  // "connecting", "success" and "restarting" must be the whole type, while the other words may
  // stand anywhere in it. So "error" gives OK alone, "connecting" gives Cancel alone, and
  // "custom-nook-nocancel-hasclose" gives Close alone.
  bool withOk = type != "connecting" && type != "success" && !has(type, "nook");
  bool withCancel = !has(type, "error") && !has(type, "nocancel") && type != "restarting";
  bool withClose = has(type, "hasclose");
  // The title is compared before translation, so callers have to pass the English key. A callback
  // without a timeout shows no button.
  bool withReconnect = options.reconnect && title == "Connection Error" && options.reconnectTimeout;
  // The lambda below captures by copy, and capturing a reference that way would copy the object
  // itself; hence the pointers. The strings and options are copied because the buttons are pressed
  // after this call has returned.
  engine::Engine* w = &window;
  OverlayDialogManager* m = &dialogManager;
  auto shown = dialogManager.show<bool>(
      [=](const DialogScope<bool>& scope) {
        auto submit = [w, m, type, onSubmit = options.onSubmit] { submitBox(*w, *m, type, onSubmit); };
        auto cancel = [m] { m->dismissAll(); };
        // From left to right: JumpLink, Reconnect, Close, Cancel, OK. The box's main action is the one filled
        // button: OK when there is one, else Close.
        auto actions = [&](engine::ViewBuilder& ui) {
          if (!link.empty()) {
            dialogButton(ui, *w, "JumpLink", [w, link] { launchWebLink(*w, link); }, {.isOutline = true}, "jump");
          }
          if (withReconnect) {
            auto button = ui.make("reconnect", [&] {
              // Created without a callback, the button is disabled until setCallback below. Its
              // last argument is false, so running out of time does not press it.
              return new CountDownButton(*w, "Reconnect", {}, *options.reconnectTimeout, false);
            });
            // The mark is kept on the button itself, so a build that meets a button already
            // pressed does not enable it again.
            if (!button->property("pressed").toBool()) {
              // The callback is stored inside the button it refers to; the weak pointer turns null
              // if the button has been deleted.
              QPointer<CountDownButton> guard(button);
              auto reconnect = options.reconnect;
              button->setCallback([guard, reconnect, m, sessionId] {
                // Once pressed the button stays disabled.
                if (guard) {
                  guard->setProperty("pressed", true);
                  // This replaces the stored callback while it runs. The button's click handler
                  // calls a copy, so the captured values used below stay valid.
                  guard->setCallback({});
                }
                reconnect(*m, sessionId, false);
              });
            }
          }
          if (withClose) dialogButton(ui, *w, "Close", cancel, {.isOutline = withOk}, "close");
          if (withCancel) dialogButton(ui, *w, "Cancel", cancel, {.isOutline = true}, "cancel");
          if (withOk && options.submitTimeout) {
            // The timed OK runs the same submit as a click, so an unattended box ends as if the
            // user had confirmed it.
            ui.make("ok", [&] { return new CountDownButton(*w, "OK", submit, *options.submitTimeout, true); });
          } else if (withOk) {
            dialogButton(ui, *w, "OK", submit, {}, "ok");
          }
        };
        // A type such as "custom-nook-nocancel" without link or reconnect has no button at all;
        // the dialog then gets no action part instead of an empty one.
        bool anyAction = withOk || withCancel || withClose || withReconnect || !link.empty();
        return customAlertDialog(scope.ui(), {
            .content = [&](engine::ViewBuilder& ui) { ui.make({}, [&] { return msgboxContent(*w, type, title, text); }); },
            .actions = anyAction ? BuildPart(actions) : nullptr,
            .onSubmit = withOk ? std::function<void()>(submit) : nullptr,
            .onCancel = withCancel ? std::function<void()>(cancel) : nullptr,
        });
      },
      {.tag = tag});
  (void)shown;
}

// Unlike msgBox, this leaves the manager's other dialogs open, and cancelling closes just this one
// through its scope. Content and buttons are passed as factories, so the widgets are created when
// the dialog is built.
void msgBoxCommon(OverlayDialogManager& dialogManager, const std::string& titleKey, MakeWidget content,
                  std::vector<MakeWidget> buttons) {
  engine::Engine* w = &dialogManager.window();
  auto shown = dialogManager.show<bool>([w, titleKey, content, buttons](const DialogScope<bool>& scope) {
    return customAlertDialog(scope.ui(), {
        .title = [&](engine::ViewBuilder& ui) { ui.make({}, [&] { return titleLabel(*w, titleKey); }); },
        .content = [&](engine::ViewBuilder& ui) { ui.make({}, [&] { return content(); }); },
        .actions =
            [&](engine::ViewBuilder& ui) {
              // Buttons are keyed by position, as the factories carry no names.
              for (size_t i = 0; i < buttons.size(); ++i) ui.make(engine::Key(i), [&] { return buttons[i](); });
            },
        .onCancel = [scope] { scope.close(); },
    });
  });
  (void)shown;
}

MsgBoxIcon msgboxIconKind(const std::string& type) {
  // Later tests override earlier ones, so their order is the priority: "error-info" is first given
  // the cancel icon and ends with the info icon.
  MsgBoxIcon icon = (has(type, "error") || type == "re-input-password") ? MsgBoxIcon::cancel : MsgBoxIcon::none;
  if (type == "wait-uac" || type == "wait-remote-accept-nook") {
    icon = MsgBoxIcon::hourglass;
  } else if (has(type, "success")) {
    icon = MsgBoxIcon::checkCircle;
  }
  if (type == "on-uac" || type == "on-foreground-elevated") icon = MsgBoxIcon::adminShield;
  if (has(type, "info")) icon = MsgBoxIcon::info;
  return icon;
}

// Here the first match wins, the reverse of msgboxIconKind. A type like "error-info" therefore
// shows the info icon in the red of errors.
QColor msgboxColor(const std::string& type) {
  if (type == "input-password" || type == "custom-os-password") return QColor::fromRgba(0xFFAD448E);
  if (has(type, "success")) return QColor::fromRgba(0xFF32BEA6);
  if (has(type, "error") || type == "re-input-password") return QColor::fromRgba(0xFFE04F5F);
  return QColor::fromRgba(0xFF489DFA);
}

// Null means that the type has no icon; the caller then has to leave out the space beside it as
// well.
QWidget* msgboxIcon(const std::string& type) {
  MsgBoxIcon kind = msgboxIconKind(type);
  return kind == MsgBoxIcon::none ? nullptr : new MsgBoxIconView(kind, msgboxColor(type));
}

// Title and text are translated here, so callers pass keys. The returned widget has no parent yet,
// and it owns the icon and labels through its layouts.
QWidget* msgboxContent(engine::Engine& window, const std::string& type, const std::string& title,
                       const std::string& text) {
  auto body = new QWidget;
  auto row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 12);
  row->setSpacing(0);
  if (QWidget* icon = msgboxIcon(type)) {
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addSpacing(16);
  }
  auto column = new QVBoxLayout;
  column->setSpacing(0);
  auto heading = titleLabel(window, title);
  heading->setContentsMargins(0, 0, 0, 10);
  column->addWidget(heading);
  column->addWidget(createDialogContent(window, translateMessageText(window, text)));
  row->addLayout(column, 1);
  return body;
}

// Splits composed messages so that their known parts can be looked up separately. "Failed to open:
// access denied" is translated as "Failed to open" and "access denied" and joined again with ": ";
// a text that fits neither pattern is looked up whole.
std::string translateMessageText(engine::Engine& window, const std::string& text) {
  if (text.rfind("Failed", 0) == 0 && has(text, ": ")) {
    std::string out;
    size_t start = 0;
    while (true) {
      size_t at = text.find(": ", start);
      // The last piece has no separator after it and runs to the end of the text; the loop ends
      // there.
      out += translate(window, text.substr(start, at == std::string::npos ? std::string::npos : at - start));
      if (at == std::string::npos) return out;
      out += ": ";
      start = at + 2;
    }
  }
  size_t blank = text.find(' ');
  std::string first = text.substr(0, blank);
  // Without a blank, or with nothing after it, the text is looked up whole, even if it ends in
  // "_tip".
  bool moreWords = blank != std::string::npos && blank + 1 < text.size();
  // The length test must come first: for a word under four characters the subtraction would wrap
  // around and compare would throw.
  if (moreWords && first.size() >= 4 && first.compare(first.size() - 4, 4, "_tip") == 0) {
    return translate(window, first) + " " + translate(window, text.substr(blank + 1));
  }
  return translate(window, text);
}

// Removes a whole run of marks at the end, so "help.html?!" becomes "help.html"; marks inside the
// link stay.
std::string trimLinkPunctuation(const std::string& link) {
  static const QRegularExpression trailing("[.,;!?]+$");
  return qs(link).remove(trailing).toStdString();
}

QWidget* createDialogContent(engine::Engine& window, const std::string& text) {
  // A link runs to the next white space and so takes in a sentence's closing full stop. That stop
  // stays visible in the label and is trimmed when the link is clicked.
  static const QRegularExpression links(R"((https?://[^\s]+))");
  QString source = qs(text);
  auto label = new QLabel;
  label->setWordWrap(true);
  label->setStyleSheet("font-size: 15px;");
  // Short texts stay on one line; longer ones wrap at a comfortable width.
  QFont font = label->font();
  font.setPixelSize(15);
  // The font copy only serves to measure the text. A text 200 pixels wide gets a minimum of 204;
  // one of 500 is capped at 360 and can wrap.
  label->setMinimumWidth(std::min(QFontMetrics(font).horizontalAdvance(source) + 4, 360));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (!links.match(source).hasMatch()) {
    // Plain format is set explicitly, because QLabel would otherwise guess and might render markup
    // contained in the message.
    label->setTextFormat(Qt::PlainText);
    label->setText(source);
    return label;
  }
  QString html;
  qsizetype at = 0;
  for (auto it = links.globalMatch(source); it.hasNext();) {
    auto match = it.next();
    // The text between links is escaped piece by piece, so the anchors added here are the only
    // tags that come from this loop.
    html += source.mid(at, match.capturedStart() - at).toHtmlEscaped();
    QString link = match.captured(1);
    // Both values go into one arg call, which replaces the markers in a single pass. With chained
    // calls, a link containing "%2F" would have its "%2" taken for the second marker.
    html += QString("<a href=\"%1\" style=\"color: #2196F3; text-decoration: underline;\">%2</a>")
                .arg(link.toHtmlEscaped(), link.toHtmlEscaped());
    at = match.capturedEnd();
  }
  html += source.mid(at).toHtmlEscaped();
  label->setTextFormat(Qt::RichText);
  // Line breaks are converted after escaping, since an earlier "<br>" would be escaped too. No
  // link is split by this, as a link contains no white space.
  label->setText(html.replace("\n", "<br>"));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
  // Qt must not open links itself: clicks go through launchWebLink, which accepts http and https
  // only.
  label->setOpenExternalLinks(false);
  engine::Engine* w = &window;
  QObject::connect(label, &QLabel::linkActivated, label,
                   [w](const QString& link) { launchWebLink(*w, trimLinkPunctuation(link.toStdString())); });
  return label;
}

namespace {

// The function is taken by value, so the coroutine keeps its own copy while it waits. The task is
// spawned and nobody awaits it, so a failure is logged here.
QCoro::Task<> closeTerminalWindow(std::function<QCoro::Task<>()> closeWindow) {
  try {
    co_await closeWindow();
  } catch (const std::exception& error) {
    qDebug().noquote() << "[closeConnection] Failed to close terminal window: " + QString::fromUtf8(error.what());
  }
}

}  // namespace

// Does nothing in a window without a tab controller. A terminal window with a close handler closes
// through that handler, and the id is then not used.
void closeConnection(engine::Engine& window, const std::optional<std::string>& id) {
  auto controller = common::windowTabController(window);
  if (!controller) return;
  if (controller->tabType == common::DesktopTabType::terminal && controller->onCloseWindow) {
    engine::spawn(closeTerminalWindow(controller->onCloseWindow));
    return;
  }
  controller->closeBy(id);
}

CountDownButton::CountDownButton(engine::Engine& window, std::string labelKey, std::function<void()> onPressed,
                                 int seconds, bool pressOnExpiry)
    : label_(translate(window, labelKey)),
      onPressed_(std::move(onPressed)),
      remaining_(seconds),
      pressOnExpiry_(pressOnExpiry),
      timer_(this, std::chrono::seconds(1), [this] { tick(); }) {
  auto layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The inner button is filled when the countdown presses it and outlined when the countdown
  // merely informs.
  button_ = dialogButton(
      window, labelKey,
      [this] {
        auto press = onPressed_;  // the press may replace the callback
        if (press) press();
      },
      {.isOutline = !pressOnExpiry});
  layout->addWidget(button_);
  // Focus given to this wrapper passes to the real button, so keys reach it.
  setFocusProxy(button_);
  showLabel();
}

// An empty callback disables the button without stopping the countdown.
void CountDownButton::setCallback(std::function<void()> onPressed) {
  onPressed_ = std::move(onPressed);
  button_->setEnabled(static_cast<bool>(onPressed_));
}

// Starting from 3, the ticks show 2, 1 and 0; the next tick finds 0, stops the timer and presses
// if asked to. The press thus comes one tick after "(0s)" appears.
void CountDownButton::tick() {
  if (remaining_ > 0) {
    --remaining_;
    showLabel();
    return;
  }
  // The timer is stopped before the press, so running out presses at most once.
  timer_.cancel();
  if (pressOnExpiry_ && onPressed_) onPressed_();
}

void CountDownButton::showLabel() {
  button_->setText(qs(label_ + " (" + std::to_string(remaining_) + "s)"));
  // The enabled state follows the callback on each redraw, so a button without one stays disabled
  // while its seconds run down.
  button_->setEnabled(static_cast<bool>(onPressed_));
}

}  // namespace common

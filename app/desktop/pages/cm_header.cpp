/*
 * Shows who a client is, how its connection stands and which permissions it holds. Both widgets
 * hold the shared Client and draw through ReactiveView builders, which run again when something
 * they read changes: the header reads the model and elapsedSeconds, the board reads revision_ and
 * the theme. A one-second timer feeds elapsedSeconds. A permission click passes the click guard,
 * goes to the core, is written into the Client and then bumps revision_ so that the board redraws.
 * Permission names tie permissionsOf, permissionField and glyphOf together, so a new one has to be
 * added in all three.
 */
#include "desktop/pages/cm_header.h"

#include <QColor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/formatting.h"
#include "common/text_contrast.h"
#include "common/theme.h"
#include "models/global_ffi.h"
#include "common/widgets/avatar.h"
#include "common/widgets/peer_icons.h"
#include "desktop/pages/server_page.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "generated_bridge/kestrio_impl.h"
#include "models/chat_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/server_model.h"

namespace desktop {
namespace {

constexpr int kAvatarSize = 70;
constexpr int kChatIconSize = 24;
constexpr int kAvatarRadius = 15;
constexpr int kSmallestLinePx = 8;
const QColor kOffColour{0xFF616161};
// The card's fill, deepened where its white texts would not read.
const QColor kHeaderFrom = common::darkenedUnder(QColor(0xFF3C9CF7), Qt::white);
const QColor kHeaderTo = common::darkenedUnder(QColor(0xFF1B57C9), Qt::white);

// Returns a reference into the client, so the board reads and writes a flag through the same
// lookup. A name without a branch falls through to privacyMode: that is how "privacy_mode" is
// found, and a new permission lacking its own branch would switch that flag instead.
bool& permissionField(models::Client& client, const std::string& name) {
  if (name == "keyboard") return client.keyboard;
  if (name == "clipboard") return client.clipboard;
  if (name == "audio") return client.audio;
  if (name == "file") return client.file;
  if (name == "restart") return client.restart;
  if (name == "recording") return client.recording;
  return client.privacyMode;
}

// The icons are glyphs of the system font.
QString glyphOf(const std::string& name) {
  // Built once, on the first call. at() throws std::out_of_range for a name that has no entry.
  static const std::map<std::string, QString> glyphs = {
      {"keyboard", QString::fromUtf8("\u2328")}, {"clipboard", QString::fromUtf8("\u2702")},
      {"audio", QString::fromUtf8("\u266A")},    {"file", QString::fromUtf8("\u21EA")},
      {"restart", QString::fromUtf8("\u21BB")},  {"recording", QString::fromUtf8("\u25C9")},
      {"privacy_mode", QString::fromUtf8("\u2298")}};
  return glyphs.at(name);
}

// The first character of the name ("?" for none) on a square of the name's colour.
QLabel* initialAvatar(const std::string& name) {
  auto label = new QLabel(name.empty() ? "?" : QString::fromStdString(name).left(1));
  label->setObjectName("avatar");
  label->setFixedSize(kAvatarSize, kAvatarSize);
  label->setAlignment(Qt::AlignCenter);
  const QColor colour = common::darkenedUnder(QColor::fromRgba(common::str2color(name)), Qt::white);
  label->setStyleSheet(QString("background: %1; border-radius: %2px; color: white; font-weight: bold; font-size: 55px;")
                           .arg(colour.name())
                           .arg(kAvatarRadius));
  return label;
}

// One line of the text column: drawn smaller, down to 8 pixels, when it is wider than the room it gets, and
// cut with an ellipsis beyond that; text() keeps the whole line.
class FittedLine : public QLabel {
 public:
  // With no minimum width the layout may make the line narrower than its text, which is what gives
  // paintEvent something to shrink. QLabel's own hint would let a long name push the card wider.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QFont shrunk = font();
    // QFontInfo gives pixels even for a font set in points, where QFont::pixelSize() returns -1. A
    // 20 px name can lose at most twelve pixels, one per step, before the loop stops at 8.
    int size = QFontInfo(shrunk).pixelSize();
    while (size > kSmallestLinePx && QFontMetrics(shrunk).horizontalAdvance(text()) > width()) shrunk.setPixelSize(--size);
    QPainter painter(this);
    painter.setFont(shrunk);
    // QLabel's own painting is replaced altogether, so the style sheet's colour has to be taken
    // from the palette.
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(shrunk).elidedText(text(), Qt::ElideRight, width()));
  }
};

// The style is appended last, so a color inside it wins over the white set here.
QLabel* line(engine::ViewBuilder& ui, const engine::Key& key, const QString& text, const QString& style) {
  auto label = ui.add<FittedLine>(key);
  label->setText(text);
  label->setStyleSheet("background: transparent; color: white; " + style);
  return label;
}

}  // namespace

CmHeader::CmHeader(engine::Engine& window, models::ServerModel& model, std::shared_ptr<models::Client> shown)
    : window_(window), client_(std::move(shown)) {
  setObjectName("cmHeader");
  // A plain QWidget subclass does not paint its style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QString("#cmHeader { border-radius: 10px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                        "stop:0 %1, stop:1 %2); }")
                    .arg(kHeaderFrom.name(), kHeaderTo.name()));
  auto row = new QHBoxLayout(this);
  row->setContentsMargins(10, 10, 10, 10);
  const std::string name = client_->name;
  row->addWidget(common::buildAvatarWidget(window_, client_->avatar, kAvatarSize, kAvatarRadius,
                                           [name] { return initialAvatar(name); }),
                 0, Qt::AlignTop);
  // The chat button's handlers capture these copies and not the header, so the shared client stays
  // alive for an action the click guard runs later.
  engine::Engine* w = &window_;
  auto client = client_;
  models::ServerModel* m = &model;
  auto body = new engine::ReactiveView([this, w, m, client](engine::ViewBuilder& ui) {
    // The client's fields are plain values that cannot announce a change, so the view has to
    // depend on the model to be rebuilt.
    m->watched();
    auto name = line(ui, "name", QString::fromStdString(client->name), "font-weight: bold; font-size: 20px;");
    name->setTextFormat(Qt::PlainText);
    line(ui, "peer", "(" + QString::fromStdString(client->peerId) + ")", "font-size: 14px;");
    const models::ClientType type = client->type();
    // The muted tone is worked out against the gradient's start colour, and it replaces the white
    // that line() sets.
    const QString dim = "font-size: 12px; color: " + common::mutedOn(Qt::white, 180, kHeaderFrom).name() + ";";
    // A remote desktop client gets none of these three lines. Port forwarding is recognised by its
    // non-empty text, not by the type.
    if (type == models::ClientType::terminal) line(ui, "terminal", common::qtr(*w, "Terminal"), dim);
    if (type == models::ClientType::file) line(ui, "file", common::qtr(*w, "File Transfer"), dim);
    if (type == models::ClientType::camera) line(ui, "camera", common::qtr(*w, "View Camera"), dim);
    if (!client->portForward.empty()) {
      line(ui, "portForward", "Port Forward: " + QString::fromStdString(client->portForward), dim);
    }
    ui.add<QWidget>("gap")->setFixedHeight(10);
    ui.row("status", [&] {
      // authorized is tested first, so a client that was never accepted keeps the request text
      // even once disconnected is set.
      QString status = !client->authorized      ? common::qtr(*w, "Request access to your device") + "..."
                       : client->disconnected ? common::qtr(*w, "Disconnected")
                                              : common::qtr(*w, "Connected");
      line(ui, "state", status, "font-size: 12px;");
      if (client->authorized) {
        ui.add<QWidget>("space")->setFixedWidth(8);
        // Reading elapsedSeconds inside the builder is what refreshes the time each second. After
        // a disconnect the line stays, frozen at the last count.
        const std::string time = common::formatDurationToTime(std::chrono::seconds(elapsedSeconds.get()));
        line(ui, "elapsed", QString::fromStdString(time), "font-size: 12px;");
      }
      ui.stretch();
    });
  });
  row->addWidget(body, 1);
  auto chat = new engine::ReactiveView([w, m, client](engine::ViewBuilder& ui) {
    m->watched();
    const models::ClientType type = client->type();
    // Terminal and port-forward clients get no button, nor does a client still waiting to be
    // accepted; the view then stays empty.
    const bool offered = client->authorized && (type == models::ClientType::remote || type == models::ClientType::file ||
                                                type == models::ClientType::camera);
    if (!offered) return;
    auto button = ui.add<QToolButton>("chat", [w, client](QToolButton* b) {
      QObject::connect(b, &QToolButton::clicked, [w, client] {
        server_page::checkClickTime(*w, client->id, [w, client] {
          models::ChatModel& chat = *models::globalFFI(*w).chatModel;
          // The type is looked at again when the action runs: a file client opens the transfer
          // page, the others the chat for this peer and connection id.
          if (client->type() == models::ClientType::file) {
            engine::spawn(chat.toggleCMFilePage());
          } else {
            engine::spawn(chat.toggleCMChatPage(models::MessageKey{client->peerId, client->id}));
          }
        });
      });
    });
    button->setObjectName("chatButton");
    const QString picture = type == models::ClientType::file ? "asset:file_transfer.svg" : "asset:chat2.svg";
    button->setProperty("picture", picture);
    button->setIcon(peer_icons::icon(picture, kChatIconSize, Qt::white));
    button->setIconSize(QSize(kChatIconSize, kChatIconSize));
    button->setStyleSheet("background: transparent; border: none;");
  });
  row->addWidget(chat, 0, Qt::AlignTop);

  // Counts ticks, not clock time. Ticks before the login is accepted or after the disconnect are
  // skipped, so a client accepted five seconds after its card appeared still starts from 0.
  tickTimer_ = std::make_unique<engine::PeriodicTimer>(this, std::chrono::seconds(1), [this] {
    if (client_->authorized && !client_->disconnected) elapsedSeconds.set(elapsedSeconds.get() + 1);
  });
  // Adding a tab selects it without the selection callback: this makes the client current.
  engine::post(this, [m, id = client_->id] {
    // Runs as a posted task, after the constructor has returned. Tabs are keyed by the id as
    // decimal text, so client 7 is selected as "7".
    auto& controller = *m->tabController;
    if (controller.onSelected) controller.onSelected(std::to_string(id));
  });
}

CmHeader::~CmHeader() = default;

// The order here is the order on the board. The names go to the core as they are, while the labels
// are translation keys.
std::vector<Permission> PrivilegeBoard::permissionsOf(engine::Engine& window, const models::Client& client) {
  if (client.type() == models::ClientType::camera) {
    return {{"audio", "Enable audio"}, {"recording", "Enable recording session"}};
  }
  std::vector<Permission> list = {{"keyboard", "Enable keyboard/mouse"},
                                  {"clipboard", "Enable clipboard"},
                                  {"audio", "Enable audio"},
                                  {"file", "Enable file copy and paste"},
                                  {"restart", "Enable remote restart"},
                                  {"recording", "Enable recording session"}};
  // The implementations arrive as list text, so an empty list is recognised by comparing with
  // "[]".
  if (models::platformFFI(window).ffiBind().mainSupportedPrivacyModeImpls() != "[]") {
    list.push_back({"privacy_mode", "Enable privacy mode"});
  }
  return list;
}

PrivilegeBoard::PrivilegeBoard(engine::Engine& window, std::shared_ptr<models::Client> shown)
    : window_(window), client_(std::move(shown)) {
  setObjectName("privilegeBoard");
  setFixedHeight(160);
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 10, 8);
  auto title = new QLabel(common::qtr(window_, "Permissions"));
  title->setStyleSheet("font-weight: bold; font-size: 16px;");
  column->addWidget(title);
  engine::Engine* w = &window_;
  auto client = client_;
  auto grid = new engine::ReactiveView([this, w, client](engine::ViewBuilder& ui) {
    // The value itself is unused; reading it subscribes the view, so the bump after a toggle
    // redraws the buttons.
    revision_.get();
    // Changing permissions is allowed unless the option is exactly "N"; an option that was not set
    // leaves it allowed.
    const bool enabled = models::platformFFI(*w).ffiBind().mainGetBuildinOption("enable-perm-change-in-accept-window") != "N";
    const std::vector<Permission> permissions = permissionsOf(*w, *client);
    // Rows of four, keyed by their first index: seven permissions give row 0 with four toggles and
    // row 4 with three, a camera client's two fit in row 0.
    for (size_t start = 0; start < permissions.size(); start += 4) {
      ui.row(static_cast<int>(start), [&] {
        for (size_t i = start; i < std::min(start + 4, permissions.size()); ++i) {
          const Permission& p = permissions[i];
          // The name is copied because p refers into a vector that lives just for this build.
          auto toggle = ui.add<QToolButton>(p.name, [this, w, client, name = p.name](QToolButton* button) {
            QObject::connect(button, &QToolButton::clicked, [this, w, client, name, button] {
              // A locked toggle still receives clicks and drops them here. The property is read at
              // click time because each build may change it after the handler was connected.
              if (!button->property("enabledToggle").toBool()) return;
              // The guard may run the action after the board is gone. The client is kept by the
              // shared pointer, while revision_ belongs to the board and needs the alive check.
              server_page::checkClickTime(*w, client->id, [this, w, client, name, alive = engine::guard(this)] {
                // Computed when the action runs, not at the click, so it inverts the flag as it
                // stands then. The core call is not awaited and the local flag follows at once.
                const bool next = !permissionField(*client, name);
                engine::spawn(models::platformFFI(*w).ffiBind().cmSwitchPermission(client->id, name, next));
                permissionField(*client, name) = next;
                if (alive) revision_.set(revision_.get() + 1);
              });
            });
          });
          const bool on = permissionField(*client, p.name);
          QColor colour = on ? common::MyTheme::themeOf(common::MyTheme::shell(*w).mode.get()).accentFill : kOffColour;
          // A granted but locked permission is drawn paler; a switched-off one looks the same
          // locked or not.
          if (on && !enabled) colour.setAlphaF(0.6);
          toggle->setObjectName("permission-" + QString::fromStdString(p.name));
          toggle->setProperty("on", on);
          toggle->setProperty("enabledToggle", enabled);
          toggle->setText(glyphOf(p.name));
          toggle->setFixedSize(40, 40);
          toggle->setToolTip(common::qtr(*w, p.label) + ": " + (on ? "ON" : "OFF"));
          // HexArgb keeps the alpha, which plain name() would drop: an opacity of 0.6 becomes 153
          // of 255, written as 99 in front of the colour.
          toggle->setStyleSheet(QString("QToolButton { background: %1; color: white; border-radius: 8px; font-size: 20px; }")
                                    .arg(colour.name(QColor::HexArgb)));
        }
        ui.stretch();
      });
    }
    ui.stretch();
  });
  column->addWidget(grid, 1);
}

}  // namespace desktop

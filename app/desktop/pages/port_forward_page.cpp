/*
 * Runs one peer's port-forward session and keeps the table of its tunnels in step with the stored
 * configuration. The constructor starts the session, registers it under a tag and builds either
 * the fixed RDP row or the table with the add row. Adding and removing go through the core first,
 * and on success the stored list is read again and the rows are rebuilt from it, so the page does
 * not edit its own list. Changes in the session's tunnel failures rebuild the rows too. The
 * destructor hands the session to a separate task that closes it after the page has gone.
 */
#include "desktop/pages/port_forward_page.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/desktop_tab_controller.h"
#include "common/dialog_manager.h"
#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/widgets/session_widgets_view.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "generated_bridge/error_message.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace desktop {

namespace {

constexpr int kMargin = 20;
constexpr int kBannerHeight = 45;
constexpr int kHeaderHeight = 25;
constexpr int kRowHeight = 60;
// Both the arrow's width and the empty space in rows without an arrow, so the columns line up.
constexpr int kArrowGap = 30;
constexpr int kActionWidth = 100;
constexpr int kRdpButtonWidth = 120;

// The constructor and the destructor both take the registry tag from here and must agree on it.
// The prefix keeps the entry apart from one under the bare peer id: "123" becomes "pf_123".
std::string sessionTag(const std::string& id) { return "pf_" + id; }

QLineEdit* textField(engine::Engine& window, const char* name) {
  auto field = new QLineEdit;
  field->setObjectName(name);
  field->setMinimumHeight(32);
  common::styleByLook(window, field, [](const common::ThemeData& look) {
    return QString("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 0 6px; }").arg(look.colors.border.name());
  });
  return field;
}

// A decimal port from 0 (or 1 where 0 is no port to listen on) to 65535 without leading zeros; an edit that
// breaks it empties the field.
QLineEdit* portField(engine::Engine& window, const char* name, bool zero) {
  // One alternative per length or leading range: 1 to 9, 10 to 99 and so on up to 9999, then 10000
  // to 59999, 60000 to 64999, 65000 to 65499, 65500 to 65529 and 65530 to 65535. So 65535 matches
  // the last one, while 65536 and 080 match none.
  static const QString numbers =
      R"([1-9]|[1-9]\d|[1-9]\d{2}|[1-9]\d{3}|[1-5]\d{4}|6[0-4]\d{3}|65[0-4]\d{2}|655[0-2]\d|6553[0-5])";
  // The parentheses make both anchors apply to the whole alternation; without them a match on part
  // of the text would be enough.
  static const QRegularExpression withZero("^(0|" + numbers + ")$");
  static const QRegularExpression withoutZero("^(" + numbers + ")$");
  // Refers to one of the two statics, so the handler below can keep the reference after this
  // function has returned.
  const QRegularExpression& pattern = zero ? withZero : withoutZero;
  QLineEdit* field = textField(window, name);
  // textEdited comes from the user's edits and not from setText, so emptying the field does not
  // call the handler again. Typing a 6 after 6553 gives 65536, which clears the whole field, not
  // just the last digit.
  QObject::connect(field, &QLineEdit::textEdited, field, [field, &pattern](const QString& text) {
    if (!pattern.match(text).hasMatch()) field->setText(QString());
  });
  return field;
}

// Plain text, because hosts and error messages pass through here and must not be read as markup.
// The size goes into the style sheet as pixels, and 0 leaves the inherited one.
QLabel* cell(const std::string& text, int pointSize = 0) {
  auto label = new QLabel(QString::fromStdString(text));
  label->setTextFormat(Qt::PlainText);
  if (pointSize > 0) label->setStyleSheet(QString("font-size: %1px;").arg(pointSize));
  return label;
}

QLabel* arrow() {
  auto label = new QLabel(QString::fromUtf8("\u2192"));
  label->setFixedWidth(kArrowGap);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// A row of the table: the local column, the arrow's gap, the host and remote columns, then the action.
QWidget* tableRow(int height, QWidget* local, QWidget* gap, QWidget* host, QWidget* remote, QWidget* action) {
  auto row = new QWidget;
  row->setFixedHeight(height);
  auto layout = new QHBoxLayout(row);
  layout->setContentsMargins(10, 0, 10, 0);
  layout->addWidget(local, 1);
  if (gap) {
    layout->addWidget(gap);
  } else {
    layout->addSpacing(kArrowGap);
  }
  layout->addWidget(host, 1);
  layout->addWidget(remote, 1);
  // Without an action the column is left out altogether and the other three widen, so a header and
  // its rows must agree on having one.
  if (action) {
    action->setFixedWidth(kActionWidth);
    layout->addWidget(action);
  }
  return row;
}

}  // namespace

// A missing id becomes empty and a missing isRDP false, but a value of another type makes the JSON
// library throw. connToken is assigned after connectArgsOf and replaces whatever that left in the
// field.
PortForwardPageArgs portForwardPageArgs(const nlohmann::json& args) {
  PortForwardPageArgs page;
  page.id = args.value("id", "");
  page.connect = connectArgsOf(args);
  page.connect.connToken = optionalOf<std::string>(args, "connToken");
  page.isRDP = args.value("isRDP", false);
  return page;
}

PortForwardPage::PortForwardPage(engine::Engine& window, PortForwardPageArgs args,
                                 std::weak_ptr<common::DesktopTabController> tabController)
    : window_(window), args_(std::move(args)), tabController_(std::move(tabController)) {
  setObjectName("portForwardPage");
  ffi_ = models::FFI::create(window_);
  widgets::installSessionWidgets(ffi_);
  models::StartOptions options;
  applyConnectArgs(args_.connect, options);
  // Set after applyConnectArgs, so these two hold whatever the connect arguments wrote into the
  // options.
  options.isPortForward = true;
  options.isRdp = args_.isRDP;
  ffi_->start(args_.id, options);
  window_.registry().put<models::FFI>(ffi_, sessionTag(args_.id));
  qInfo().noquote() << "Port forward page init success with id" << QString::fromStdString(args_.id);

  // Below the shell's style sheet the page has no palette of the look: its fill and the table's rule come from here.
  setAttribute(Qt::WA_StyledBackground);
  common::styleByLook(window_, this, [](const common::ThemeData& look) {
    return QString("QWidget#portForwardPage { background: %1; } QFrame#tunnelTable { border: 1px solid %2; }")
        .arg(look.pageBackground.name(QColor::HexArgb), look.colors.border.name(QColor::HexArgb));
  });
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->setSpacing(0);
  banner_ = banner();
  layout->addWidget(banner_);
  auto table = new QFrame;
  table->setObjectName("tunnelTable");
  rows_ = new QVBoxLayout(table);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  rows_->addWidget(args_.isRDP ? rdpTable() : tunnelTable());
  // The stretch stays last and pushes the rows to the top. The table built above is item 0 of this
  // layout, which showTunnels counts on when it inserts rows.
  rows_->addStretch();
  layout->addWidget(table, 1);
  // The handler uses the banner and the rows' layout, so it is connected once both exist.
  failuresHeard_ = ffi_->tunnelFailures.listen([this] { showTunnels(); });
  // The RDP variant has no stored tunnels to read; this call only settles the banner.
  if (args_.isRDP) {
    showTunnels();
  } else {
    table->hide();  // nothing until the stored tunnels are read
    engine::spawn(refreshTunnelConfig());
  }
}

// Closing is asynchronous and outlasts the page, so nothing in the task may touch this object.
// With the window already gone there is no registry to tidy and the session is left alone.
PortForwardPage::~PortForwardPage() {
  if (!windowAlive_) return;
  engine::Engine& window = window_;
  const std::string tag = sessionTag(args_.id);
  // The values come in as parameters because a coroutine keeps those in its own frame. Captures
  // would live in the lambda object, which is destroyed at the end of this statement while the
  // task may still be waiting.
  engine::spawn([](engine::Engine& window, std::shared_ptr<models::FFI> ffi, std::string tag) -> QCoro::Task<> {
    auto alive = engine::guard(window);
    co_await alive(ffi->close());
    ffi->dialogManager().dismissAll();
    // While the close was awaited, a new page for the same peer may have registered its session
    // under this tag; only the page's own entry is removed.
    if (window.registry().find<models::FFI>(tag) == ffi) window.registry().remove<models::FFI>(tag);
  }(window, ffi_, tag));
}

void PortForwardPage::showEvent(QShowEvent*) {
  // Qt sends a show event whenever the tab comes back into view, but only the first one reports
  // the selection from here.
  if (firstShown_) return;
  firstShown_ = true;
  // Posted so that the callback runs after the show event has been dealt with. The controller is
  // held weakly and may be gone by then, hence the lock inside.
  engine::post(this, [this] {
    if (auto controller = tabController_.lock(); controller && controller->onSelected) controller->onSelected(args_.id);
  });
}

QWidget* PortForwardPage::banner() {
  auto strip = new QWidget;
  strip->setObjectName("listeningBanner");
  strip->setAttribute(Qt::WA_StyledBackground);
  // The green deepened until the white texts on it read.
  const QColor fill = common::darkenedUnder(QColor(0x4C, 0xAF, 0x50), Qt::white);
  strip->setStyleSheet(QString("QWidget#listeningBanner { background: %1; } QLabel { color: white; }").arg(fill.name()));
  strip->setMinimumHeight(kBannerHeight);
  auto column = new QVBoxLayout(strip);
  column->setContentsMargins(10, 4, 10, 4);
  column->setSpacing(0);
  auto listening = cell(common::translate(window_, "Listening ..."));
  auto tip = cell(common::translate(window_, "not_close_tcp_tip"));
  // The label's own style sheet takes precedence over the white the strip gives its labels.
  tip->setStyleSheet(QString("font-size: 10px; color: %1;").arg(common::mutedOn(Qt::white, 200, fill).name()));
  column->addWidget(listening, 0, Qt::AlignCenter);
  column->addWidget(tip, 0, Qt::AlignCenter);
  return strip;
}

QWidget* PortForwardPage::tunnelTable() {
  auto table = new QWidget;
  auto column = new QVBoxLayout(table);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(tableRow(kHeaderHeight, cell(common::translate(window_, "Local Port")), nullptr,
                             cell(common::translate(window_, "Remote Host")),
                             cell(common::translate(window_, "Remote Port")),
                             cell(common::translate(window_, "Action"))));
  column->addWidget(addRow());
  addError_ = cell("");
  addError_->setObjectName("addTunnelError");
  addError_->setStyleSheet("color: #F44336; padding: 0 10px 6px 10px;");
  addError_->setWordWrap(true);
  // Takes no room until showAddFailure fills it; the next attempt in add() hides it again.
  addError_->hide();
  column->addWidget(addError_);
  return table;
}

QWidget* PortForwardPage::addRow() {
  // The local port refuses 0 and the remote port accepts it, as the last argument says.
  localPort_ = portField(window_, "localPortField", false);
  remoteHost_ = textField(window_, "remoteHostField");
  // The placeholder names the host that add() puts in when the field is left empty.
  remoteHost_->setPlaceholderText("localhost");
  remotePort_ = portField(window_, "remotePortField", true);
  auto addButton = new QPushButton(QString::fromStdString(common::translate(window_, "Add")));
  addButton->setObjectName("addTunnel");
  connect(addButton, &QPushButton::clicked, this, [this] { engine::spawn(add()); });
  return tableRow(kRowHeight, localPort_, arrow(), remoteHost_, remotePort_, addButton);
}

QWidget* PortForwardPage::rdpTable() {
  auto table = new QWidget;
  auto column = new QVBoxLayout(table);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(tableRow(kHeaderHeight, cell(common::translate(window_, "Local Port")), nullptr,
                             cell(common::translate(window_, "Remote Host")),
                             cell(common::translate(window_, "Remote Port")), nullptr));
  auto newRdp = new QPushButton(QString::fromStdString(common::translate(window_, "New RDP")));
  newRdp->setObjectName("newRdp");
  newRdp->setFixedWidth(kRdpButtonWidth);
  connect(newRdp, &QPushButton::clicked, this,
          [this] { engine::spawn(models::platformFFI(window_).ffiBind().sessionNewRdp(ffi_->sessionId)); });
  // The wrapper stretches with the local column while the button keeps its fixed width at the left
  // edge.
  auto button = new QWidget;
  auto buttonRow = new QHBoxLayout(button);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->addWidget(newRdp);
  buttonRow->addStretch();
  column->addWidget(tableRow(kRowHeight, button, arrow(), cell("localhost", 20), cell("RDP", 20), nullptr));
  return table;
}

// The index only picks the background: even rows get the fainter grey and odd rows the stronger
// one.
QWidget* PortForwardPage::tunnelRow(const PortForward& tunnel, int index) {
  auto remove = new QToolButton;
  remove->setObjectName("removeTunnel");
  remove->setText(QString::fromUtf8("\u00D7"));
  remove->setAutoRaise(true);
  // Copied, because tunnel refers into tunnels_, which a refresh replaces while the row's handler
  // still exists. The port is what identifies a tunnel when it is removed.
  const int localPort = tunnel.localPort;
  // The local button hides the method of the same name, so the call needs this->.
  connect(remove, &QToolButton::clicked, this, [this, localPort] { engine::spawn(this->remove(localPort)); });
  // tableRow fixes the width of the action it is given; the wrapper takes that width and the small
  // button stays centred in it.
  auto action = new QWidget;
  auto actionRow = new QHBoxLayout(action);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->addWidget(remove, 0, Qt::AlignCenter);
  QWidget* row = tableRow(kRowHeight, cell(std::to_string(tunnel.localPort), 20), nullptr, cell(tunnel.remoteHost, 20),
                          cell(std::to_string(tunnel.remotePort), 20), action);
  row->setObjectName("tunnelRow");
  row->setAttribute(Qt::WA_StyledBackground);
  row->setStyleSheet(index % 2 == 0 ? "QWidget#tunnelRow { background: rgba(128, 128, 128, 20); }"
                                    : "QWidget#tunnelRow { background: rgba(128, 128, 128, 40); }");
  return row;
}

// Rebuilds the rows from tunnels_ and the session's failures, and is run again after a change in
// either. The RDP variant stops after the banner, which it shows regardless of tunnels.
void PortForwardPage::showTunnels() {
  banner_->setVisible(args_.isRDP || !tunnels_.empty());
  if (args_.isRDP) return;
  // Deleting a widget also takes it out of the layout, so the positions below start afresh. The
  // list holds the failure labels too, and they go with the rows.
  for (QWidget* row : tunnelRows_) delete row;
  tunnelRows_.clear();
  // Position 0 belongs to the header and the add row. With two tunnels of which the first has
  // failed, its row goes to 1, its failure to 2 and the second row to 3, all before the stretch.
  int at = 1;
  for (size_t i = 0; i < tunnels_.size(); ++i) {
    QWidget* row = tunnelRow(tunnels_[i], static_cast<int>(i));
    rows_->insertWidget(at++, row);
    tunnelRows_.push_back(row);
    // Failures are looked up by local port, the same key add() and remove() use to drop them.
    if (std::optional<std::string> failure = ffi_->tunnelFailures.get(tunnels_[i].localPort)) {
      QLabel* why = cell(*failure);
      why->setObjectName("tunnelFailure");
      why->setStyleSheet("color: #F44336; padding: 0 10px 6px 10px;");
      why->setWordWrap(true);
      rows_->insertWidget(at++, why);
      tunnelRows_.push_back(why);
    }
  }
  // The constructor hides this frame until the first read; showing it again later changes nothing.
  rows_->parentWidget()->show();
}

// The result replaces tunnels_ even when reading fails, so the table shows what could be read and
// not the former list. A peer without the list simply has no tunnels.
QCoro::Task<> PortForwardPage::refreshTunnelConfig() {
  std::vector<PortForward> read;
  try {
    const nlohmann::json peer = nlohmann::json::parse(models::platformFFI(window_).ffiBind().mainGetPeerSync(args_.id));
    if (auto list = peer.find("port_forwards"); list != peer.end() && list->is_array()) {
      for (const nlohmann::json& entry : *list) {
        // An entry is an array of local port, host and remote port, such as [8080, "localhost",
        // 80]. A short or mistyped one throws and ends the loop, but the entries before it are
        // kept: if the second of three is bad, only the first is shown.
        read.push_back({entry.at(0).get<int>(), entry.at(1).get<std::string>(), entry.at(2).get<int>()});
      }
    }
  } catch (const std::exception& error) {
    qWarning().noquote() << "Failed to read the port forwards of" << QString::fromStdString(args_.id) << error.what();
  }
  tunnels_ = std::move(read);
  showTunnels();
  co_return;
}

// Empty fields are told apart: a port that is missing ends the attempt without a message, while a
// missing host stands for localhost.
QCoro::Task<> PortForwardPage::add() {
  bool localOk = false, remoteOk = false;
  const int localPort = localPort_->text().toInt(&localOk);
  const int remotePort = remotePort_->text().toInt(&remoteOk);
  if (!localOk || !remoteOk) co_return;
  const QString hostText = remoteHost_->text();
  const QString host = hostText.trimmed();
  // A host of nothing but spaces is refused instead of being taken for localhost. An empty field
  // passes, and " host1 " is sent as "host1".
  if (!hostText.isEmpty() && host.isEmpty()) co_return;
  const std::string remoteHost = host.isEmpty() ? "localhost" : host.toStdString();
  // Both the page and the window can go while the core's answer is awaited, so the guard covers
  // the two of them.
  auto alive = engine::guard(this, window_);
  addError_->hide();
  try {
    co_await alive(models::platformFFI(window_).ffiBind().sessionAddPortForward(ffi_->sessionId, localPort, remoteHost,
                                                                                 remotePort));
  } catch (const std::exception& error) {
    showAddFailure(localPort, error);
    co_return;
  }
  // Reached only on success; after a failure the fields keep their text for another try.
  localPort_->clear();
  remoteHost_->clear();
  remotePort_->clear();
  ffi_->tunnelFailures.remove(localPort);  // what an earlier tunnel on the port said
  co_await alive(refreshTunnelConfig());
}

void PortForwardPage::showAddFailure(int localPort, const std::exception& error) {
  std::string reason = bridge::messageOf(error);
  const std::string lead = "Failed to listen on port " + std::to_string(localPort) + ": ";
  // With port 8080, "Failed to listen on port 8080: in use" is cut to "in use" and gets the lead
  // back below, so it appears once. A reason without the lead is only prefixed.
  if (reason.starts_with(lead)) reason.erase(0, lead.size());  // the core's own text already says it
  const std::string text = lead + reason;
  qWarning().noquote() << QString::fromStdString("Failed to add port forward: " + text);
  addError_->setText(QString::fromStdString(text));
  addError_->show();
}

// When the core refuses, the error goes to the log and the rows stay as they are, since the tunnel
// is still configured as far as the page knows.
QCoro::Task<> PortForwardPage::remove(int localPort) {
  auto alive = engine::guard(this, window_);
  try {
    co_await alive(models::platformFFI(window_).ffiBind().sessionRemovePortForward(ffi_->sessionId, localPort));
  } catch (const std::exception& error) {
    qWarning().noquote() << "Failed to remove port forward:" << error.what();
    co_return;
  }
  // Dropped before the list is read again; otherwise a later tunnel on the same port would start
  // with this one's failure under it.
  ffi_->tunnelFailures.remove(localPort);
  co_await alive(refreshTunnelConfig());
}

}  // namespace desktop

/*
 * Keeps a line of dot, text and links in step with three observables: the stop flag, the shared
 * service status and whether a public server is in use. The view's builder reads them and runs
 * again when one changes. The poll, started once the view exists, writes the last two and does not
 * touch the labels itself.
 */
#include "desktop/widgets/online_status_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "common/common.h"
#include "common/launch_url.h"
#include "common/service_start.h"
#include "common/widgets/link_text.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "models/platform_model.h"
#include "models/state_model.h"

namespace desktop {
namespace {

const QColor kOrange("#F5853B");
const QColor kRed("#E04F5F");
const QColor kGreen("#32BEA6");

QString dotStyle(const QColor& color) {
  return QString("background-color: %1; border-radius: 2px;").arg(color.name());
}

// The row's pieces follow each other as one line of text: only their own margins part them, and the dot
// keeps 14 from the bar's edge as from the text.
void tight(QWidget* row) {
  row->layout()->setSpacing(0);
  row->layout()->setContentsMargins(14, 0, 0, 0);
}

}  // namespace

consts::SvcStatus svcStatusOf(int statusNum) {
  if (statusNum == 0) return consts::SvcStatus::connecting;
  if (statusNum == 1) return consts::SvcStatus::ready;
  return consts::SvcStatus::notReady;
}

ConnStatusRow connStatusRow(bool serviceStopped, consts::SvcStatus status) {
  if (serviceStopped) return {kOrange, "Service is not running"};
  switch (status) {
    case consts::SvcStatus::connecting: return {kOrange, "connecting_status"};
    case consts::SvcStatus::ready: return {kGreen, "Ready"};
    case consts::SvcStatus::notReady: break;
  }
  // The notReady case breaks out of the switch to here, so a value outside the enum would also
  // give the red row.
  return {kRed, "not_ready_status"};
}

bool showsSetupServerLink(bool serviceStopped, consts::SvcStatus status, bool usingPublicServer) {
  return !serviceStopped && status == consts::SvcStatus::ready && usingPublicServer;
}

OnlineStatusWidget::OnlineStatusWidget(engine::Engine& window, std::function<void()> onStatusChanged, QWidget* parent)
    : QWidget(parent),
      window_(window),
      serviceStopped_(window.registry().find<engine::Observable<bool>>("stop-service")) {
  // Without a registered flag a private one holding false stands in, so the builder can read it
  // without a null check and the row behaves as if the service runs.
  if (!serviceStopped_) serviceStopped_ = std::make_shared<engine::Observable<bool>>(false);
  setObjectName("onlineStatus");
  // Read once and captured by the builder, so the choice between one line and two is fixed for the
  // widget's life.
  const bool incomingOnly = models::platformFFI(window).ffiBind().isIncomingOnly();
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, incomingOnly ? 8 : 0, 0);
  auto& global = state_model::stateGlobal(window);
  auto view = new engine::ReactiveView([this, &global, incomingOnly, onStatusChanged](engine::ViewBuilder& ui) {
    // The three values are read before the first branch, so the view depends on them even in a
    // layout that shows no server link.
    const bool stopped = serviceStopped_->get();
    const consts::SvcStatus status = global.svcStatus.get();
    const bool publicServer = usingPublicServer_.get();
    // Called on each pass of the builder, before the pieces of the row are brought up to date.
    if (onStatusChanged) onStatusChanged();
    ConnStatusRow row = connStatusRow(stopped, status);
    auto statusLine = [&] {
      auto dot = ui.add<QWidget>("dot");
      dot->setObjectName("statusDot");
      // Lets a bare QWidget paint the background colour and rounded corners of its style sheet.
      dot->setAttribute(Qt::WA_StyledBackground);
      dot->setFixedSize(8, 8);
      dot->setStyleSheet(dotStyle(row.dot));
      dot->setProperty("dotColor", row.dot.name());
      auto text = ui.add<QLabel>("text");
      text->setObjectName("statusText");
      text->setStyleSheet("font-size: 14px; margin-left: 14px;");
      text->setIndent(0);  // the margin counts as a frame, which would indent the text further
      text->setText(QString::fromStdString(common::translate(window_, row.text)));
      if (incomingOnly) text->setFixedWidth(226);
    };
    // Adds the link to whatever is being built when it is called: below the status row for
    // incomingOnly, otherwise inside the row after the text.
    auto startLink = [&] {
      if (!stopped) return;
      auto link = ui.add<common::LinkText>("start", [this](common::LinkText* l) {
        l->setObjectName("startService");
        l->setOnPressed([this] { engine::spawn(common::start_service(window_, true)); });
      });
      link->setStyleSheet(incomingOnly ? "font-size: 14px; margin-left: 22px; margin-top: 2px;"
                                       : "font-size: 14px; margin-left: 14px;");
      link->setIndent(0);
      link->setText(QString::fromStdString(common::translate(window_, "Start service")));
    };
    if (incomingOnly) {
      tight(ui.row("status", statusLine));
      startLink();
      return;
    }
    tight(ui.row("status", [&] {
      statusLine();
      startLink();
      if (showsSetupServerLink(stopped, status, publicServer)) {
        auto comma = ui.add<QLabel>("comma");
        comma->setObjectName("setupServerComma");
        comma->setStyleSheet("font-size: 14px;");
        comma->setText(", ");
        auto setup = ui.add<common::LinkText>("setup", [this](common::LinkText* l) {
          l->setObjectName("setupServer");
          l->setOnPressed([this] { common::launchWebLink(window_, kPublicServerGuide); });
        });
        setup->setStyleSheet("font-size: 14px;");
        setup->setText(QString::fromStdString(common::translate(window_, "setup_server_tip")));
      }
      ui.stretch("end");
    }));
  });
  layout->addWidget(view);
  // With incomingOnly the start link takes a second line, so the height is left to the layout.
  if (!incomingOnly) setFixedHeight(42);
  statusTimer_ = common::periodic_immediate(this, std::chrono::seconds(1), [this] { return updateStatus(); });
}

QCoro::Task<> OnlineStatusWidget::updateStatus() {
  // The widget can be destroyed while an answer from the core is pending, so both awaits go
  // through the guard before members are used again.
  auto alive = engine::guard(this, window_);
  auto& core = models::platformFFI(window_).ffiBind();
  std::string text = co_await alive(core.mainGetConnectStatus());
  // The false turns exceptions off: malformed text gives a discarded value, which is not an
  // object, so the poll ends and the status last shown stays.
  nlohmann::json status = nlohmann::json::parse(text, nullptr, false);
  if (!status.is_object() || !status.contains("status_num") || !status["status_num"].is_number_integer()) co_return;
  auto& global = state_model::stateGlobal(window_);
  // Published before the second await, so the dot does not wait for the server question. An answer
  // with status_num 1 and video_conn_count 2 sets ready and a count of 2; one with status_num -1
  // and no count sets notReady and leaves the old count standing.
  global.svcStatus.set(svcStatusOf(status["status_num"].get<int>()));
  bool publicServer = co_await alive(core.mainIsUsingPublicServer());
  usingPublicServer_.set(publicServer);
  if (status.contains("video_conn_count") && status["video_conn_count"].is_number_integer()) {
    global.videoConnCount.set(status["video_conn_count"].get<int>());
  }
}

}  // namespace desktop

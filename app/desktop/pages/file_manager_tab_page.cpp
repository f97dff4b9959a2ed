/*
 * Keeps the tabs of a file-transfer window keyed by peer id, so a peer has at most one tab here.
 * The constructor and the "new_file_transfer" call both go through addTab, which either brings the
 * existing tab forward or creates a page with a new session. Other calls are passed on to
 * answerWindowCall, and the caller gets an empty value in either case.
 */
#include "desktop/pages/file_manager_tab_page.h"

#include <QDebug>
#include <QPainter>

#include "common/common.h"
#include "common/desktop_tab_controller.h"
#include "common/window_position.h"
#include "desktop/pages/file_manager_page.h"
#include "desktop/pages/kept_screen.h"
#include "desktop/pages/remote_tab_page.h"
#include "desktop/pages/session_tabs_frame.h"
#include "desktop/pages/session_window_calls.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "utils/inter_window.h"
#include "utils/multi_window_manager.h"

namespace desktop {

using engine::EncodableValue;

namespace {

// Two overlapping sheets: filled when sharp, outlined otherwise.
QIcon fileCopyIcon(bool sharp) {
  constexpr int kSide = 48;
  QPixmap pixmap(kSide, kSide);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  // The back sheet covers x 8 to 32 and y 4 to 34, the front one x 16 to 40 and y 14 to 44, so
  // they overlap. The front sheet is drawn second, and its fill hides the corner of the back
  // outline when sharp.
  painter.drawRoundedRect(QRectF(8, 4, 24, 30), 3, 3);
  painter.setBrush(sharp ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
  painter.drawRoundedRect(QRectF(16, 14, 24, 30), 3, 3);
  return QIcon(pixmap);
}

}  // namespace

FileManagerTabPage::FileManagerTabPage(engine::Engine& window, nlohmann::json params)
    : PeerTabsPage(window, params, common::DesktopTabType::fileTransfer, consts::WindowType::FileTransfer) {
  setObjectName("fileManagerTabPage");
  addTab(params);
  finishWindow(consts::WindowType::FileTransfer);
}

FileManagerPage* FileManagerTabPage::page(const std::string& key) const {
  // Null for a key without a tab, as a dynamic_cast of null gives null.
  return dynamic_cast<FileManagerPage*>(controller_->widget(key));
}

bool FileManagerTabPage::addTab(const nlohmann::json& args) {
  FileManagerPageArgs pageArguments;
  try {
    pageArguments = fileManagerPageArgs(args);
  } catch (const std::exception& error) {
    qWarning().noquote() << "[FileTransfer] no tab:" << error.what();
    return false;
  }
  const std::string id = pageArguments.id;
  // For a peer that already has a tab, the new connection arguments are dropped and its running
  // session is kept. That still counts as success.
  if (controller_->widget(id)) {
    controller_->jumpToByKey(id);
    return true;
  }
  controller_->add(peerSessionTab(window_, controller_, id, fileCopyIcon(true), fileCopyIcon(false),
                                  new FileManagerPage(window_, std::move(pageArguments), controller_)));
  return true;
}

QCoro::Task<bool> FileManagerTabPage::handleWindowCloseButton() {
  auto alive = engine::guard(this, window_);
  const bool mayClose = co_await alive(closeSessionTabs(window_, controller_));
  co_return mayClose;
}

QCoro::Task<EncodableValue> FileManagerTabPage::handleCall(std::string method, EncodableValue argument,
                                                          int64_t fromWindowId) {
  const std::string text = argument.asString() ? *argument.asString() : utils::fromArgument(argument).dump();
  qInfo().noquote() << QString::fromStdString(callLogLine(method, text, fromWindowId, "[FileTransfer]") + " to " +
                                              std::to_string(windowId_));
  auto alive = engine::guard(this, window_);
  if (method == "new_file_transfer") {
    // With exceptions turned off, broken JSON parses to a discarded value, which is not an object
    // and so fails the check below. That check tests contains before args["id"], because indexing
    // a const object with a missing key is undefined.
    const nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
    if (!args.is_object() || !args.contains("id") || !args["id"].is_string()) {
      qWarning().noquote() << "[FileTransfer] malformed argument of new_file_transfer";
      co_return EncodableValue();
    }
    co_await alive(common::windowOnTop(window_, windowId_));
    addTab(args);
  } else {
    answerWindowCall(method);
  }
  co_return EncodableValue();
}

QWidget* desktopFileTransferScreen(engine::Engine& window, const nlohmann::json& params) {
  return keptScreen<FileManagerTabPage>(window, [&] { return new FileManagerTabPage(window, params); });
}

}  // namespace desktop

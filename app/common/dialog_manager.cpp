/*
 * Puts dialogs behind a mask on an overlay and closes them by tag, all at once, or when the
 * manager ends. dialogs_ finds the latest dialog of a tag, while open_ holds each dialog until it
 * closes. A closing path takes the dialog out of both lists first and then completes it, which
 * takes its entry off the overlay. Waiting coroutines resume through the event loop, so a caller's
 * code does not run in the middle of a close.
 */
#include "common/dialog_manager.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/theme.h"
#include "common/widgets/busy_indicator.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace common {
namespace detail {

// Both pointers turn null when their widget is destroyed, so an overlay torn down first leaves
// nothing to remove. Clearing entry makes a second call do nothing.
void DialogBase::removeEntry() {
  if (host && entry) host->remove(entry);
  entry = nullptr;
}

void postResumeOnLoop(std::coroutine_handle<> handle) {
  // Queued on the application object rather than on a widget, so the resume does not depend on the
  // dialog or its window still existing.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

}  // namespace detail

namespace {

// The dark mask over the overlay with the dialog's view in its middle. A release on the mask that is not
// inside the view dismisses, when that is allowed.
class DialogMask : public QWidget {
 public:
  DialogMask(QColor color, QWidget* view, bool clickMaskDismiss, std::function<void()> dismiss)
      : color_(color), view_(view), clickMaskDismiss_(clickMaskDismiss), dismiss_(std::move(dismiss)) {
    auto layout = new QVBoxLayout(this);
    layout->addWidget(view, 0, Qt::AlignCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }
  // Accepting mouse and wheel events stops them from travelling on to the parent widget, so what
  // lies behind the dialog does not react.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    // The view is a direct child, so its geometry and the event position share the mask's
    // coordinates. A view that is already gone counts as outside.
    bool inside = view_ && view_->geometry().contains(event->position().toPoint());
    if (!inside && clickMaskDismiss_) dismiss_();
  }
  void wheelEvent(QWheelEvent* event) override { event->accept(); }

 private:
  QColor color_;
  QPointer<QWidget> view_;
  bool clickMaskDismiss_;
  std::function<void()> dismiss_;
};

// A turning indicator, the text and a Cancel button, at most 240 wide.
QWidget* loadingContent(engine::Engine& window, const std::string& textKey, const std::function<void()>& cancel) {
  auto content = new QWidget;
  content->setMaximumWidth(240);
  auto column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addSpacing(30);
  column->addWidget(new BusyIndicator, 0, Qt::AlignHCenter);
  column->addSpacing(20);
  auto text = new QLabel(QString::fromStdString(translate(window, textKey)));
  text->setStyleSheet("font-size: 15px;");
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addSpacing(20);
  column->addWidget(dialogButton(window, "Cancel", cancel), 0, Qt::AlignHCenter);
  return content;
}

}  // namespace

OverlayDialogManager::OverlayDialogManager(engine::Engine& window) : window_(&window), overlayState_(window) {}

OverlayDialogManager::~OverlayDialogManager() {
  // The lists are emptied before the first dialog completes, so a dismiss set off by a vanishing
  // entry cannot change the list being walked. Each waiter gets none.
  auto open = std::move(open_);
  open_.clear();
  dialogs_.clear();
  for (auto& dialog : open) dialog->completeNone();
}

QWidget* OverlayDialogManager::makeEntry(engine::ReactiveView* view, bool clickMaskDismiss,
                                         std::function<void()> dismiss) {
  bool dark = MyTheme::shell(*window_).mode.get() == ThemeMode::dark;
  // The alpha comes to 115 in dark mode and 31 otherwise. It is fixed when the dialog opens, so a
  // later theme change does not alter an open mask.
  QColor mask(0, 0, 0, dark ? qRound(255 * 0.45) : qRound(255 * 0.12));
  return new DialogMask(mask, view, clickMaskDismiss, std::move(dismiss));
}

void OverlayDialogManager::registerDialog(const std::string& tag, const std::shared_ptr<detail::DialogBase>& dialog,
                                          bool backDismiss, std::function<void()> dismiss) {
  auto it = std::find_if(dialogs_.begin(), dialogs_.end(), [&](const auto& e) { return e.first == tag; });
  if (it != dialogs_.end()) {
    // The earlier dialog with this tag stays open and stays in open_: dismissAll still closes it,
    // but dismissByTag now reaches only the new one.
    it->second = dialog;
  } else {
    dialogs_.emplace_back(tag, dialog);
  }
  open_.push_back(dialog);
  // A gone manager's interceptor stays in the window's table (it may be going too) and lets back pass.
  auto intercept = [backDismiss, dismiss, alive = engine::guard(this)] {
    if (!alive) return false;
    if (backDismiss) dismiss();
    // Back is used up even when backDismiss is false, so it cannot act on the page behind an open
    // dialog.
    return true;
  };
  // Dialogs can share a tag, so the id is kept to take off this dialog's own interceptor later.
  dialog->interceptorId = backButtonInterceptors(*window_).add(tag, intercept);
}

void OverlayDialogManager::forget(const std::shared_ptr<detail::DialogBase>& dialog) {
  std::erase_if(dialogs_, [&](const auto& e) { return e.second == dialog; });
  std::erase(open_, dialog);
  removeInterceptor(*dialog);
}

void OverlayDialogManager::removeInterceptor(const detail::DialogBase& dialog) {
  if (window_) backButtonInterceptors(*window_).remove(dialog.tag, dialog.interceptorId);
}

void OverlayDialogManager::dismissByTag(const std::string& tag) {
  auto it = std::find_if(dialogs_.begin(), dialogs_.end(), [&](const auto& e) { return e.first == tag; });
  if (it == dialogs_.end()) return;
  // This copy keeps the dialog alive after forget drops the manager's references, so it can still
  // be completed.
  auto dialog = it->second;
  forget(dialog);
  dialog->completeNone();
}

void OverlayDialogManager::dismissAll() {
  // Completing a dialog can set off its dismiss, which erases from open_, so the loop walks a list
  // moved aside. That bypasses forget, hence the separate removal of each interceptor.
  auto open = std::move(open_);
  open_.clear();
  dialogs_.clear();
  for (auto& dialog : open) {
    removeInterceptor(*dialog);
    dialog->completeNone();
  }
}

bool OverlayDialogManager::existing(const std::string& tag) const {
  return std::any_of(dialogs_.begin(), dialogs_.end(), [&](const auto& e) { return e.first == tag; });
}

std::string OverlayDialogManager::showLoading(const std::string& textKey, std::function<void()> onCancel) {
  // Taken here rather than left to show, because the caller needs the tag back. The number is used
  // up even when there is no overlay and nothing is shown.
  std::string tag = std::to_string(tagCounter_++);
  auto cancel = [this, onCancel] {
    dismissAll();
    if (onCancel) onCancel();
  };
  engine::Engine* window = window_;
  // The dialog is already on the overlay when show returns, so its result can be dropped. Without
  // an overlay the error stays in the unread task and showLoading does not throw.
  auto shown = show<bool>(
      [window, textKey, cancel](const DialogScope<bool>& scope) {
        return customAlertDialog(scope.ui(), {
                                                 .content =
                                                     [&](engine::ViewBuilder& ui) {
                                                       ui.make({}, [&] { return loadingContent(*window, textKey, cancel); });
                                                     },
                                                 .onCancel = cancel,
                                             });
      },
      {.tag = tag});
  (void)shown;
  return tag;
}

void OverlayDialogManager::setMobileActionsOverlayVisible(bool visible, bool store) {
  if (store) {
    // The write is started but not awaited, so the observable below changes without waiting for
    // it.
    engine::spawn(models::platformFFI(*window_).ffiBind().setLocalUiOption("showMobileActions", visible ? "Y" : "N"));
  }
  mobileActionsOverlayVisible.set(visible);
}

void OverlayDialogManager::loadMobileActionsOverlayVisible() {
  // Only an exact "N" hides the actions; an option that was not stored as "N" counts as visible.
  mobileActionsOverlayVisible.set(models::platformFFI(*window_).ffiBind().getLocalUiOption("showMobileActions") != "N");
}

void OverlayDialogManager::hideMobileActionsOverlay(bool store) {
  if (!mobileActionsOverlayEntry_) return;
  mobileActionsOverlayEntry_->deleteLater();
  mobileActionsOverlayEntry_ = nullptr;
  setMobileActionsOverlayVisible(false, store);
}

OverlayDialogManager& windowDialogManager(engine::Engine& window) {
  // Made on the first request and registered with the window, so later requests find the same
  // manager along with its open dialogs.
  std::shared_ptr<OverlayDialogManager> manager = window.registry().find<OverlayDialogManager>();
  if (!manager) manager = window.registry().put(std::make_shared<OverlayDialogManager>(window), {}, true);
  return *manager;
}

}  // namespace common

#pragma once
// OverlayDialogManager: the open dialogs of a session (or of a window) as entries of an overlay, by tag.
//
// One way to build a dialog. The builder runs in a reactive view (engine/reactive_view.h): it asks for its
// widgets through scope.ui(), so a rebuild keeps them (typed text, cursor, focus); reading an observable
// rebuilds the dialog, and scope.rebuild() does it by hand. Fields bind to text controllers made outside the
// builder, where the caller reads what was typed. The frame is always customAlertDialog, its buttons
// dialogButton; texts are keys that they translate.
//
//   QCoro::Task<> Page::rename(common::OverlayDialogManager& manager) {
//     auto alive = engine::guard(this);
//     auto name = std::make_shared<common::TextController>();
//     auto error = std::make_shared<engine::Observable<std::string>>();
//     common::OverlayDialogManager::Builder<std::string> build = [name, error](const auto& scope) {
//       auto submit = [scope, name, error] {
//         if (name->text().empty()) return error->set(scope.translate("Empty name"));  // rebuilds
//         scope.close(name->text());
//       };
//       auto cancel = [scope] { scope.close(); };
//       engine::Engine& window = scope.window();
//       return common::customAlertDialog(scope.ui(), {
//           .title = [&](engine::ViewBuilder& ui) { ui.add<QLabel>()->setText(scope.qtr("Rename")); },
//           .content =
//               [&](engine::ViewBuilder& ui) {
//                 auto field = ui.make("name", [&] {
//                   return new common::DialogTextField({.title = scope.translate("Name"), .controller = name});
//                 });
//                 field->setErrorText(error->get().empty() ? std::nullopt : std::optional(error->get()));
//               },
//           .actions = [&](engine::ViewBuilder& ui) { dialog::cancelAndOk(ui, window, cancel, submit); },
//           .onSubmit = submit,
//           .onCancel = cancel,
//       });
//     };
//     common::DialogOptions options{.tag = sessionTag_ + "-rename", .clickMaskDismiss = true};
//     std::optional<std::string> chosen = co_await alive(manager.show(std::move(build), std::move(options)));
//     // none: cancelled, dismissed (dismissAll, dismissByTag) or closed by a mask click.
//     if (chosen) title_->setText(QString::fromStdString(*chosen));  // the page lives here
//   }
//
// The Cancel and OK pair is dialog::cancelAndOk (common/widgets/dialog/window_dialog.h), with its icons
// when asked; other buttons are dialogButton. The builder and the options are named locals: nothing with a
// destructor is made inside the co_await. A dialog's scope and its dismiss end with their manager: after the
// manager is gone a close does nothing.
#include <QPointer>
#include <QWidget>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/overlay_host.h"
#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"

namespace engine {
class Engine;
}

namespace common {

struct DialogOptions {
  std::optional<std::string> tag{};  // none: the next number of the manager's counter
  bool clickMaskDismiss = false;   // a click on the mask closes the dialog with none
  bool backDismiss = false;        // the system back action closes the dialog with none
};

inline constexpr const char* kNoOverlayError =
    "[OverlayDialogManager] Failed to show dialog, _overlayState is null, call [setOverlayState] first";

class OverlayDialogManager;

namespace detail {

// Resumes a waiting coroutine on the next turn of the loop.
void postResumeOnLoop(std::coroutine_handle<> handle);

// One open dialog: its pending result and its overlay entry.
class DialogBase {
 public:
  virtual ~DialogBase() = default;
  // Finishes the result with none (once) and takes the entry off its overlay (once).
  virtual void completeNone() = 0;

  std::string tag;
  int interceptorId = 0;
  QPointer<QWidget> entry;
  QPointer<OverlayHost> host;
  QPointer<engine::ReactiveView> view;

 protected:
  void removeEntry();
  bool finished_ = false;
};

template <typename T>
class Dialog : public DialogBase {
 public:
  void complete(std::optional<T> result) {
    if (!finished_) {
      finished_ = true;
      result_ = std::move(result);
      resumeWaiters();
    }
    removeEntry();
  }
  void completeNone() override { complete(std::nullopt); }

  // Awaits the result; waiters go on at the next loop turn, after whatever closed the dialog is done.
  struct Awaiter {
    std::shared_ptr<Dialog> dialog;
    bool await_ready() const noexcept { return dialog->finished_; }
    void await_suspend(std::coroutine_handle<> handle) { dialog->waiters_.push_back(handle); }
    std::optional<T> await_resume() { return dialog->result_; }
  };

 private:
  void resumeWaiters() {
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto handle : waiters) postResumeOnLoop(handle);
  }

  std::optional<T> result_;
  std::vector<std::coroutine_handle<>> waiters_;
};

template <typename T>
QCoro::Task<std::optional<T>> awaitDialog(std::shared_ptr<Dialog<T>> dialog) {
  typename Dialog<T>::Awaiter waiting{dialog};
  std::optional<T> result = co_await waiting;
  co_return result;
}

template <typename T>
QCoro::Task<std::optional<T>> failedShow() {
  throw std::runtime_error(kNoOverlayError);
  co_return std::nullopt;
}

}  // namespace detail

// What a dialog's builder is given.
template <typename T>
class DialogScope {
 public:
  engine::Engine& window() const { return *window_; }
  std::string translate(const std::string& key) const;
  QString qtr(const std::string& key) const { return QString::fromStdString(translate(key)); }
  // The builder of the current build; only valid while the builder runs.
  engine::ViewBuilder& ui() const { return *ui_; }
  // Closes the dialog with the result (none by default); later closes, and closes after the manager is
  // gone, change nothing.
  void close(std::optional<T> result = std::nullopt) const;
  // Builds the dialog again now.
  void rebuild() const {
    if (auto d = dialog_.lock(); d && d->view) d->view->rebuild();
  }
  OverlayHost* overlay() const {
    auto d = dialog_.lock();
    return d ? d->host.data() : nullptr;
  }
  const std::string& tag() const { return tag_; }

 private:
  friend class OverlayDialogManager;
  engine::Engine* window_ = nullptr;
  OverlayDialogManager* manager_ = nullptr;
  engine::LifetimeGuard managerAlive_;
  std::string tag_;
  std::weak_ptr<detail::Dialog<T>> dialog_;
  engine::ViewBuilder* ui_ = nullptr;
};

// A QObject so that what it hands out (scopes, dismiss actions) can watch it with engine::guard.
class OverlayDialogManager : public QObject {
 public:
  explicit OverlayDialogManager(engine::Engine& window);
  ~OverlayDialogManager() override;

  template <typename T>
  using Builder = std::function<CustomAlertDialog*(const DialogScope<T>&)>;

  // The value the dialog is closed with, or none. Without an overlay the result fails with kNoOverlayError,
  // nothing is shown and the tag counter stays.
  template <typename T>
  QCoro::Task<std::optional<T>> show(Builder<T> builder, DialogOptions options = {});

  // A loading dialog with the translated text and a Cancel button; Cancel and Escape close every dialog of
  // this manager and then call onCancel. Answers its tag.
  std::string showLoading(const std::string& textKey, std::function<void()> onCancel = {});
  void dismissAll();
  void dismissByTag(const std::string& tag);
  bool existing(const std::string& tag) const;

  // A page that hosts the session puts its own overlay's key here.
  void setOverlayState(OverlayKeyState state) { overlayState_ = std::move(state); }
  const OverlayKeyState& overlayState() const { return overlayState_; }

  engine::Observable<bool> mobileActionsOverlayVisible{true};
  void setMobileActionsOverlayVisible(bool visible, bool store = true);
  void loadMobileActionsOverlayVisible();
  void hideMobileActionsOverlay(bool store = true);

  engine::Engine& window() const { return *window_; }

 private:
  template <typename T>
  friend class DialogScope;

  // Makes the overlay entry: the mask with the builder's view in it.
  QWidget* makeEntry(engine::ReactiveView* view, bool clickMaskDismiss, std::function<void()> dismiss);
  void registerDialog(const std::string& tag, const std::shared_ptr<detail::DialogBase>& dialog, bool backDismiss,
                      std::function<void()> dismiss);
  // Forgets the tag's entry and interceptor only while they are this dialog's.
  void forget(const std::shared_ptr<detail::DialogBase>& dialog);
  // Takes the dialog's back-button interceptor off the window, unless the window (and its table) is gone.
  void removeInterceptor(const detail::DialogBase& dialog);

  // A page holding the session can outlive its window for a moment (a deferred delete): then it is null.
  QPointer<engine::Engine> window_;
  OverlayKeyState overlayState_;
  std::vector<std::pair<std::string, std::shared_ptr<detail::DialogBase>>> dialogs_;
  // Every dialog still open, also those whose tag a later dialog took over.
  std::vector<std::shared_ptr<detail::DialogBase>> open_;
  int tagCounter_ = 0;
  QPointer<QWidget> mobileActionsOverlayEntry_;
};

// The window-level manager (main and connection-manager windows): the window's own session object's.
OverlayDialogManager& windowDialogManager(engine::Engine& window);

template <typename T>
std::string DialogScope<T>::translate(const std::string& key) const {
  return common::translate(*window_, key);
}

template <typename T>
void DialogScope<T>::close(std::optional<T> result) const {
  auto dialog = dialog_.lock();
  if (!dialog || !managerAlive_) return;
  manager_->forget(dialog);
  dialog->complete(std::move(result));
}

template <typename T>
QCoro::Task<std::optional<T>> OverlayDialogManager::show(Builder<T> builder, DialogOptions options) {
  OverlayHost* host = overlayState_.state();
  if (!host) return detail::failedShow<T>();
  std::string tag = options.tag ? *options.tag : std::to_string(tagCounter_++);
  auto dialog = std::make_shared<detail::Dialog<T>>();
  dialog->tag = tag;
  dialog->host = host;
  auto scope = std::make_shared<DialogScope<T>>();
  scope->window_ = window_;
  scope->manager_ = this;
  scope->managerAlive_ = engine::guard(this);
  scope->tag_ = tag;
  scope->dialog_ = dialog;
  auto view = new engine::ReactiveView([scope, builder = std::move(builder)](engine::ViewBuilder& ui) {
    scope->ui_ = &ui;
    builder(*scope);
    scope->ui_ = nullptr;
  });
  std::weak_ptr<detail::Dialog<T>> weak = dialog;
  auto dismiss = [this, weak, alive = engine::guard(this)] {
    auto d = weak.lock();
    if (!d || !alive) return;
    forget(d);
    d->complete(std::nullopt);
  };
  dialog->view = view;
  dialog->entry = makeEntry(view, options.clickMaskDismiss, dismiss);
  // An overlay that goes away with its view (a window's reload) takes the dialog with it: its caller gets none.
  QObject::connect(dialog->entry, &QObject::destroyed, this, dismiss);
  registerDialog(tag, dialog, options.backDismiss, dismiss);
  host->insert(dialog->entry);
  return detail::awaitDialog<T>(dialog);
}

// Shows the dialog and returns at once; its result is not awaited.
template <typename T>
void showDetached(OverlayDialogManager& manager, OverlayDialogManager::Builder<T> builder, DialogOptions options = {}) {
  engine::spawn([](QCoro::Task<std::optional<T>> shown) -> QCoro::Task<> { co_await std::move(shown); }(
      manager.show<T>(std::move(builder), std::move(options))));
}

}  // namespace common

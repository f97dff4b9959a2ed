/*
 * Keeps one child widget in step with the sign-in state: a change of the user name runs show(),
 * which asks the user model whether someone is signed in and swaps prompt and view only when the
 * answer differs. The login button just opens the dialog; the swap comes through the listener.
 */
#include "common/widgets/signed_in_view.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/widgets/login.h"
#include "engine/reactive.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/user_model.h"

namespace common {

namespace {

class SignedInView : public QWidget {
 public:
  SignedInView(engine::Engine& window, std::function<QWidget*()> signedIn, QWidget* parent)
      : QWidget(parent), window_(window), signedIn_(std::move(signedIn)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    listening_ = models::globalFFI(window).userModel->userName.listen([this] { show(); });
    show();
  }

 private:
  void show() {
    const bool login = models::globalFFI(window_).userModel->isLogin();
    // The null test forces the first build, when showsView_ is already false. Later, a mere change
    // of name keeps the view. The builder must return a new widget each time, since the previous
    // one is deleted.
    if (content_ && login == showsView_) return;
    delete content_;
    showsView_ = login;
    if (login) {
      content_ = signedIn_();
    } else {
      content_ = new QWidget;
      content_->setObjectName("loginPrompt");
      auto* column = new QVBoxLayout(content_);
      auto* button = new QPushButton(QString::fromStdString(translate(window_, "Login")));
      button->setObjectName("loginPromptButton");
      engine::Engine* w = &window_;
      QObject::connect(button, &QPushButton::clicked, button, [w] {
        // The window is passed as an argument because a coroutine copies its parameters into its
        // frame, while captures would die with the temporary lambda.
        engine::spawn([](engine::Engine* w) -> QCoro::Task<> { (void)co_await login::loginDialog(*w); }(w));
      });
      column->addStretch();
      column->addWidget(button, 0, Qt::AlignHCenter);
      column->addStretch();
    }
    layout()->addWidget(content_);
    content_->show();
  }

  engine::Engine& window_;
  std::function<QWidget*()> signedIn_;
  QPointer<QWidget> content_;
  bool showsView_ = false;
  engine::Subscription listening_;
};

}  // namespace

QWidget* signedInView(engine::Engine& window, std::function<QWidget*()> signedIn, QWidget* parent) {
  return new SignedInView(window, std::move(signedIn), parent);
}

}  // namespace common

/*
 * Builds a settings card with a sign-in or sign-out button and, for a signed-in user, a panel with
 * picture and names. Both parts read the shared user model when the page builder runs, and keep
 * nothing of their own. accountTab listens to three of the model's fields and rebuilds the page on
 * a change, so the card follows the account without being updated piece by piece.
 */
#include "desktop/pages/account_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <memory>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/theme.h"
#include "common/widgets/avatar.h"
#include "common/widgets/login.h"
#include "desktop/pages/setting_controls.h"
#include "desktop/pages/settings_tab_page.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/user_model.h"

namespace desktop_setting_page {
namespace {

QWidget* accountAction(engine::Engine& window, const models::UserModel& user) {
  engine::Engine* w = &window;
  QPushButton* button;
  if (user.isLogin()) {
    button = Button(window, "Logout", [w] { login::logOutConfirmDialog(*w); });
    // Added after construction because Button takes a translation key; the account label must stay
    // out of the lookup.
    button->setText(button->text() + " (" + QString::fromStdString(user.accountLabelWithHandle()) + ")");
  } else {
    button = Button(window, "Login", [w] {
      // The window is a parameter, not a capture: parameters are copied into the coroutine's
      // frame, while captures would die with this temporary lambda at the first suspension.
      engine::spawn([](engine::Engine* w) -> QCoro::Task<> { (void)co_await login::loginDialog(*w); }(w));
    });
  }
  button->setObjectName("accountAction");
  return button;
}

QWidget* userInfo(engine::Engine& window, const models::UserModel& user) {
  // Signed out, the card gets a null as its second entry.
  if (!user.isLogin()) return nullptr;
  auto panel = new QFrame;
  panel->setObjectName("accountInfo");
  const QColor surface = common::MyTheme::surfaceOf(panel);
  panel->setStyleSheet(QString("QFrame#accountInfo { background: %1; border-radius: 10px; }").arg(surface.darker(104).name()));
  auto row = new QHBoxLayout(panel);
  row->setContentsMargins(12, 8, 12, 8);
  const std::string avatarUrl = models::platformFFI(window).ffiBind().mainResolveAvatarUrl(user.avatar.get());
  // With no avatar widget the row simply starts with the names.
  if (QWidget* avatar = common::buildAvatarWidget(window, avatarUrl, 44)) {
    avatar->setObjectName("accountAvatar");
    row->addWidget(avatar);
  }
  auto names = new QVBoxLayout;
  auto name = new QLabel(QString::fromStdString(user.displayNameOrUserName()));
  name->setObjectName("accountName");
  // Names come from the account, so markup in them is shown as typed.
  name->setTextFormat(Qt::PlainText);
  name->setStyleSheet("font-size: 16px; font-weight: 600;");
  auto handle = new QLabel("@" + QString::fromStdString(user.userName.get()));
  handle->setObjectName("accountHandle");
  handle->setTextFormat(Qt::PlainText);
  handle->setStyleSheet("font-size: 12px; color: rgba(128,128,128,0.9);");
  handle->setTextInteractionFlags(Qt::TextSelectableByMouse);
  names->addWidget(name);
  names->addWidget(handle);
  row->addLayout(names, 1);
  return panel;
}

}  // namespace

QWidget* accountTab(engine::Engine& window) {
  engine::Engine* w = &window;
  models::UserModel& user = *models::globalFFI(window).userModel;
  auto tab = new SettingsTabPage([w, &user](QVBoxLayout* column) {
    auto card = new Card(*w, "Account", {accountAction(*w, user), userInfo(*w, user)});
    card->setObjectName("accountCard");
    column->addWidget(card);
  });
  tab->setObjectName("accountTab");
  // The tab follows the account's names and picture for as long as it lives.
  auto subscriptions = std::make_shared<std::vector<engine::Subscription>>();
  // Turns null when the tab is destroyed, so a late notice does nothing.
  QPointer<SettingsTabPage> page(tab);
  auto rebuild = [page] {
    if (page) page->rebuild();
  };
  subscriptions->push_back(user.userName.listen(rebuild));
  subscriptions->push_back(user.displayName.listen(rebuild));
  subscriptions->push_back(user.avatar.listen(rebuild));
  // The closure shares ownership of the list, which keeps the subscriptions alive after this
  // function returns and until the tab goes.
  QObject::connect(tab, &QObject::destroyed, [subscriptions] { subscriptions->clear(); });
  return tab;
}

}  // namespace desktop_setting_page

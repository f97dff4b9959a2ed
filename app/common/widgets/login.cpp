#include "common/widgets/login.h"

#include "common/global_ffi.h"
#include "engine/lifetime_guard.h"
#include "models/model.h"
#include "models/platform_model.h"

namespace login {

QCoro::Task<bool> loginDialog(engine::Engine& window) { co_return common::globalFFI(window).userModel->isLogin(); }

QCoro::Task<> logOutConfirmDialog(engine::Engine& window) {
  auto alive = engine::guard(window);
  engine::Engine* w = &window;
  std::string apiServer = co_await alive(models::platformFFI(*w).ffiBind().mainGetApiServer());
  common::globalFFI(*w).userModel->logOut(apiServer);
}

}  // namespace login

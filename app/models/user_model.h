#pragma once
// UserModel: the account of a window: who is signed in to the account server, with the last known user kept
// in the local options "access_token" and "user_info", and the account server calls of the account itself
// (current user, login, single sign-on options, logout). After every change of the sign-in the address-book
// and group models fetch again or forget their data.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "common/tovs/account_records.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace models {

class UserModel : public engine::ChangeNotifier {
 public:
  explicit UserModel(engine::Engine& window);

  engine::Observable<std::string> userName;
  engine::Observable<std::string> displayName;
  // A "data:image/" text, a web address or another reference the core resolves.
  engine::Observable<std::string> avatar;
  // From the last user record read; reset leaves it.
  engine::Observable<bool> isAdmin{false};
  // Why the last refresh could not reach the server; empty otherwise and whenever the user name changes.
  engine::Observable<std::string> networkError;

  // Confirms the stored sign-in with the server; failures are logged, not passed on.
  QCoro::Task<> refreshCurrentUser();
  // Fails with tovs::RequestException for errors the server reported, else with the decoding or transport error.
  QCoro::Task<tovs::LoginResponse> login(tovs::LoginRequest request);
  // Reads a login answer; applies its user when it carries a token.
  tovs::LoginResponse getLoginResponseFromAuthBody(const tovs::Json& body);
  // Tells the server (at most 2 s, under a loading dialog) and signs out whatever it says.
  QCoro::Task<> logOut(std::optional<std::string> apiServer = std::nullopt);
  // Empties the stored sign-in and the user; with resetOther also the address-book and group models.
  QCoro::Task<> reset(bool resetOther);

  bool isLogin() const { return !userName.get().empty(); }
  std::string displayNameOrUserName() const;
  // "<display name> (@<user name>)" when the trimmed display name is set and differs, else the user name.
  std::string accountLabelWithHandle() const;

  static std::optional<tovs::Json> getLocalUserInfo(engine::Engine& window);
  // Pulls the address books and the groups of the window together.
  static QCoro::Task<> updateOtherModels(engine::Engine& window);
  // The single sign-on providers ({"name", optional "icon"}); the empty list on any failure.
  static QCoro::Task<std::vector<tovs::Json>> queryOidcLoginOptions(engine::Engine& window);

 private:
  void _parseAndUpdateUser(const tovs::UserPayload& user);
  void _updateLocalUserInfo();
  engine::LifetimeGuard guarded() const;

  engine::Engine& window_;
  std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
  engine::Subscription clearsNetworkError_;
};

}  // namespace models

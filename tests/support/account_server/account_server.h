#pragma once
// The local account server: seeded users (each with an optional e-mail or authenticator code), tokens issued at
// login and dropped at logout, and the account routes on a LocalHttpServer:
//   POST /api/login         a token, an "email_check" step with "tfa_type" and "secret", or {"error": ...}
//   POST /api/currentUser   the token's user; 401 for an unknown token
//   GET  /api/login-options the login options (["password"] unless set)
//   POST /api/logout        drops the token
// Further routes join through http().route(...) on the same server.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_http_server.h"

namespace account_test {

enum class SecondStep { none, email, authenticator };

struct SeedUser {
  std::string name;
  std::string password;
  std::string displayName;
  std::string email;
  std::string avatar;
  bool isAdmin = false;
  int status = 1;
  SecondStep secondStep = SecondStep::none;
  std::string code;  // the e-mail or authenticator code the second step expects
};

// {"name", "password", "display_name", "email", "avatar", "is_admin", "status", "second_step": "email" |
// "authenticator", "code"}; a missing key takes the default.
SeedUser seedUserFromJson(const nlohmann::json& object);

class AccountServer {
 public:
  explicit AccountServer(std::optional<TlsFiles> tls = std::nullopt, unsigned short port = 0);

  LocalHttpServer& http() { return http_; }
  std::string url() const { return http_.url(); }

  void addUser(SeedUser user);
  // {"users": [...], "login_options": [...], "tokens": {"<token>": "<user name>"}}: the tokens are accepted
  // from the start, as if issued at a login before it.
  void seed(const nlohmann::json& seed);
  void setLoginOptions(nlohmann::json options);
  // The tokens issued and not yet dropped, by user name.
  std::map<std::string, std::string> tokens();
  // The user signed in with the token, if any.
  std::optional<std::string> userOfToken(const std::string& token);
  std::vector<SeedUser> users();
  // A token for the user as a login would issue it.
  std::string issueToken(const std::string& userName);

 private:
  HttpReply login(const HttpRequest& request);
  HttpReply currentUser(const HttpRequest& request);
  HttpReply logout(const HttpRequest& request);
  HttpReply loggedIn(const SeedUser& user);
  std::optional<std::string> bearerToken(const HttpRequest& request);

  LocalHttpServer http_;
  std::mutex mutex_;
  std::vector<SeedUser> users_;
  nlohmann::json loginOptions_ = nlohmann::json::array({"password"});
  std::map<std::string, std::string> tokens_;   // token -> user name
  std::map<std::string, std::string> pending_;  // second-step secret -> user name
  unsigned long next_ = 1;
};

// The "user" object of the server's answers.
nlohmann::json userJson(const SeedUser& user);

}  // namespace account_test

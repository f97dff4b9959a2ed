/*
 * Serves an in-memory account API over HTTP: login with an optional second step, current user,
 * logout and login options. A password login either issues a bearer token at once or stores a
 * secret in pending_, which a second request of type "email_code" exchanges for a token. tokens_
 * maps tokens to user names, and the current user and logout calls look there for the token of
 * their request. Request handlers and the methods that fill or read the state share it under
 * mutex_.
 */
#include "account_server.h"

#include <random>

namespace account_test {

namespace {

using Json = nlohmann::json;

// A missing key and a value that is not a string both read as empty, so {"name": 5} gives an empty
// name and callers need no type check.
std::string textOf(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Gives two digits a byte: 0xA7 becomes "a7", and 16 bytes make 32 characters. The generator is
// shared by all callers, hence the lock.
std::string randomHex(size_t bytes) {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  std::lock_guard lock(mutex);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes; ++i) {
    const auto byte = static_cast<unsigned>(random() & 0xFF);
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
  }
  return out;
}

HttpReply error(const std::string& text, int status) { return HttpReply::json({{"error", text}}, status); }

}  // namespace

// An absent is_admin reads as false, an absent status as 1 and an unknown second_step as none.
// Unlike the text fields, is_admin and status throw when present with an unsuitable type.
SeedUser seedUserFromJson(const Json& object) {
  SeedUser user;
  user.name = textOf(object, "name");
  user.password = textOf(object, "password");
  user.displayName = textOf(object, "display_name");
  user.email = textOf(object, "email");
  user.avatar = textOf(object, "avatar");
  user.isAdmin = object.value("is_admin", false);
  user.status = object.value("status", 1);
  const std::string step = textOf(object, "second_step");
  user.secondStep = step == "email" ? SecondStep::email : step == "authenticator" ? SecondStep::authenticator : SecondStep::none;
  user.code = textOf(object, "code");
  return user;
}

// Leaves out the password and the code, so replies built from it carry neither.
Json userJson(const SeedUser& user) {
  return {{"name", user.name},   {"display_name", user.displayName}, {"email", user.email},
          {"avatar", user.avatar}, {"status", user.status},          {"is_admin", user.isAdmin}};
}

// The handlers capture this, so the object has to stay in place for as long as http_ can call
// them.
AccountServer::AccountServer(std::optional<TlsFiles> tls, unsigned short port) : http_(std::move(tls), port) {
  http_.route("POST", "/api/login", [this](const HttpRequest& r) { return login(r); });
  http_.route("POST", "/api/currentUser", [this](const HttpRequest& r) { return currentUser(r); });
  http_.route("POST", "/api/logout", [this](const HttpRequest& r) { return logout(r); });
  http_.route("GET", "/api/login-options", [this](const HttpRequest&) {
    std::lock_guard lock(mutex_);
    return HttpReply::json(loginOptions_);
  });
}

void AccountServer::addUser(SeedUser user) {
  std::lock_guard lock(mutex_);
  users_.push_back(std::move(user));
}

void AccountServer::seed(const Json& seed) {
  for (const Json& user : seed.value("users", Json::array())) addUser(seedUserFromJson(user));
  if (seed.contains("login_options")) setLoginOptions(seed["login_options"]);
  const Json tokens = seed.value("tokens", Json::object());
  // Locked only here because addUser and setLoginOptions above take the same mutex. Token names
  // are not checked against users_; a token for an unknown user is stored, but currentUser answers
  // it with 401.
  std::lock_guard lock(mutex_);
  for (const auto& [token, user] : tokens.items()) {
    if (!token.empty() && user.is_string()) tokens_[token] = user.get<std::string>();
  }
}

void AccountServer::setLoginOptions(Json options) {
  std::lock_guard lock(mutex_);
  loginOptions_ = std::move(options);
}

std::map<std::string, std::string> AccountServer::tokens() {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::string> byUser;
  // A user with several tokens appears once, with the token visited last.
  for (const auto& [token, user] : tokens_) byUser[user] = token;
  return byUser;
}

std::optional<std::string> AccountServer::userOfToken(const std::string& token) {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(token);
  if (it == tokens_.end()) return std::nullopt;
  return it->second;
}

std::vector<SeedUser> AccountServer::users() {
  std::lock_guard lock(mutex_);
  return users_;
}

// The counter keeps issued tokens distinct whatever the random part is. Earlier tokens of the same
// user stay valid. Takes mutex_ itself, so callers must not hold it.
std::string AccountServer::issueToken(const std::string& userName) {
  std::lock_guard lock(mutex_);
  const std::string token = "tok-" + std::to_string(next_++) + "-" + randomHex(16);
  tokens_[token] = userName;
  return token;
}

// The prefix must match in case and include the space: "Bearer abc" gives "abc", "bearer abc"
// gives none.
std::optional<std::string> AccountServer::bearerToken(const HttpRequest& request) {
  const std::optional<std::string> authorization = request.header("Authorization");
  const std::string prefix = "Bearer ";
  if (!authorization || authorization->compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return authorization->substr(prefix.size());
}

HttpReply AccountServer::loggedIn(const SeedUser& user) {
  const std::string token = issueToken(user.name);
  return HttpReply::json({{"type", "access_token"}, {"access_token", token}, {"user", userJson(user)}});
}

HttpReply AccountServer::login(const HttpRequest& request) {
  // With exceptions turned off, malformed text parses to a discarded value, which is not an object
  // and so gets the same 400 as an array or a number.
  const Json body = Json::parse(request.body, nullptr, false);
  if (!body.is_object()) return error("Invalid request", 400);
  const std::string type = textOf(body, "type");
  // Holds a copy of the user, so it can still be read after the lock below is released.
  std::optional<SeedUser> found;
  std::string secret;
  {
    std::lock_guard lock(mutex_);
    if (type == "account") {
      for (const SeedUser& user : users_) {
        if (user.name == textOf(body, "username") && user.password == textOf(body, "password")) found = user;
      }
      if (!found) return error("Wrong credentials", 401);
      if (found->secondStep != SecondStep::none) {
        // The first step issues no token; the secret only remembers which user passed the password
        // check.
        secret = randomHex(12);
        pending_[secret] = found->name;
      }
    } else if (type == "email_code") {
      auto it = pending_.find(textOf(body, "secret"));
      if (it == pending_.end()) return error("Invalid secret", 401);
      for (const SeedUser& user : users_) {
        if (user.name == it->second) found = user;
      }
      if (!found) return error("Invalid secret", 401);
      const bool authenticator = found->secondStep == SecondStep::authenticator;
      // An authenticator user must send the same code in both fields: with code "123456",
      // verificationCode alone is refused. The refusal has status 200, so a client must read the
      // body, and the secret stays pending for another try.
      if (textOf(body, "verificationCode") != found->code || (authenticator && textOf(body, "tfaCode") != found->code)) {
        return error("Wrong verification code", 200);
      }
      // A secret works for one successful login only.
      pending_.erase(it);
    } else {
      return error("Unsupported login type", 400);
    }
  }
  if (!secret.empty()) {
    Json user = userJson(*found);
    const bool authenticator = found->secondStep == SecondStep::authenticator;
    // type is "email_check" for both kinds of second step; tfa_type tells them apart.
    return HttpReply::json({{"type", "email_check"},
                            {"tfa_type", authenticator ? "tfa_check" : "email_check"},
                            {"secret", secret},
                            {"user", {{"name", user["name"]}, {"email", user["email"]}}}});
  }
  // Reached with mutex_ released, which issueToken needs.
  return loggedIn(*found);
}

HttpReply AccountServer::currentUser(const HttpRequest& request) {
  const std::optional<std::string> token = bearerToken(request);
  std::lock_guard lock(mutex_);
  // A request without a bearer token takes the same path as one with an unknown token.
  auto it = token ? tokens_.find(*token) : tokens_.end();
  if (it == tokens_.end()) return error("Invalid token", 401);
  for (const SeedUser& user : users_) {
    if (user.name == it->second) return HttpReply::json(userJson(user));
  }
  return error("Invalid token", 401);
}

// Drops only the token sent, leaving the user's others valid, and gives the same empty object when
// there was none to drop.
HttpReply AccountServer::logout(const HttpRequest& request) {
  const std::optional<std::string> token = bearerToken(request);
  std::lock_guard lock(mutex_);
  if (token) tokens_.erase(*token);
  return HttpReply::json(Json::object());
}

}  // namespace account_test

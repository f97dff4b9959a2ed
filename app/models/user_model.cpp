/*
 * Keeps the window's signed-in account: the shown fields, their stored copy and the server
 * requests that change them. refreshCurrentUser first restores the stored user and then asks the
 * server; its answer and a login's both pass through _parseAndUpdateUser, which fills the
 * observables and stores the record for the next restore. logOut tells the server but goes on to
 * reset even if the request fails, and reset empties the token, without which a refresh sends no
 * user request. The coroutines guard their waits, because the window or the model may go
 * meanwhile.
 */
#include "models/user_model.h"

#include <QDebug>
#include <algorithm>
#include <cctype>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/http_service.h"
#include "common/one_shot_gate.h"
#include "common/server_error_text.h"
#include "common/toast.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/ab_model.h"
#include "models/account_answer.h"
#include "models/group_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "utils/bounded_json.h"
#include "utils/masked_secrets.h"

namespace models {

namespace {

using tovs::Json;

constexpr const char* kTokenKey = "access_token";
constexpr const char* kUserInfoKey = "user_info";
constexpr auto kLogoutTimeout = std::chrono::seconds(2);

// One current-user request per window at a time.
struct RefreshGuard {
  bool talking = false;
};

// Lines can carry server answers and the stored user record, so they are masked before they reach
// the log.
void debugLog(const std::string& line) { qDebug().noquote() << QString::fromStdString(utils::maskedText(line)); }


std::string trimmed(const std::string& text) {
  // For "  ab " first is at 2 and last at 4. A text of spaces only gives first at the end and last
  // at the start, hence the comparison below. The unsigned char matters: std::isspace is undefined
  // for negative values.
  const auto first = std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
  const auto last = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c); }).base();
  return first < last ? std::string(first, last) : std::string();
}

std::string errorText(const std::exception& error) { return utils::maskedText(common::oneLineText(error.what())); }

QUrl apiUrl(const std::string& server, const char* path) { return QUrl(QString::fromStdString(server + path)); }

std::string deviceBody(const std::string& id, const std::string& uuid) { return Json{{"id", id}, {"uuid", uuid}}.dump(); }

std::string textOrEmpty(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The logout request, holding its outcome for a waiter that may have stopped waiting.
struct LogoutCall {
  std::shared_ptr<common::OneShotGate> done = std::make_shared<common::OneShotGate>();
  // True once the request has ended, even with an error; false after the wait means the time-out
  // came first or the window went.
  bool answered = false;
  std::optional<std::string> error;
};

QCoro::Task<> sendLogout(engine::Engine* window, QUrl url, http_service::Headers headers, std::string body,
                         std::shared_ptr<LogoutCall> call) {
  auto alive = engine::guard(*window);
  try {
    (void)co_await alive(http_service::post(*window, url, std::move(headers), std::move(body)));
  } catch (const engine::OwnerGone&) {
    // Opens the gate on this path too, so that a waiter is not left hanging; answered stays false.
    call->done->open();
    throw;
  } catch (const std::exception& error) {
    call->error = errorText(error);
  }
  // Set before the gate opens, since logOut reads it as soon as it gets through.
  call->answered = true;
  call->done->open();
}

}  // namespace

UserModel::UserModel(engine::Engine& window) : window_(window) {
  clearsNetworkError_ = userName.listen([this] { networkError.set(""); });
}

// For coroutines that use this object's members: it watches the model's own life besides the
// window's. The static ones need the window alone.
engine::LifetimeGuard UserModel::guarded() const {
  engine::LifetimeGuard alive = engine::guard(window_);
  alive.watch(life_);
  return alive;
}

std::string UserModel::displayNameOrUserName() const {
  const std::string& shown = displayName.get();
  // A display name of spaces only counts as missing; any other is returned untrimmed.
  return trimmed(shown).empty() ? userName.get() : shown;
}

std::string UserModel::accountLabelWithHandle() const {
  const std::string name = trimmed(userName.get());
  const std::string shown = trimmed(displayName.get());
  if (name.empty()) return "";
  // "ann" with the display name "Ann Lee" gives "Ann Lee (@ann)"; a display name equal to the user
  // name is not repeated. Without a user name the label is empty, whatever the display name.
  if (!shown.empty() && shown != name) return shown + " (@" + name + ")";
  return name;
}

std::optional<Json> UserModel::getLocalUserInfo(engine::Engine& window) {
  const std::string stored = core(window).mainGetLocalOption(kUserInfoKey);
  if (stored.empty()) return std::nullopt;
  // Parsing without exceptions: broken text gives a discarded value, which is no object and ends
  // in the log line below. An empty option, as reset leaves it, was already answered above without
  // logging.
  const Json info = Json::parse(stored, nullptr, false);
  if (info.is_object()) return info;
  debugLog("Failed to get local user info \"" + stored + "\": not a JSON object");
  return std::nullopt;
}

void UserModel::_updateLocalUserInfo() {
  const std::optional<Json> info = getLocalUserInfo(window_);
  if (!info) return;
  userName.set(textOrEmpty(*info, "name"));
  displayName.set(textOrEmpty(*info, "display_name"));
  avatar.set(textOrEmpty(*info, "avatar"));
}

void UserModel::_parseAndUpdateUser(const tovs::UserPayload& user) {
  userName.set(user.name);
  displayName.set(user.displayName);
  avatar.set(user.avatar);
  isAdmin.set(user.isAdmin);
  // Spawned, not awaited, so the record may still be being written when this returns.
  engine::spawn(core(window_).mainSetLocalOption(kUserInfoKey, user.toJson().dump()));
}

QCoro::Task<> UserModel::refreshCurrentUser() {
  auto alive = guarded();
  engine::Engine* w = &window_;
  if (core(*w).isDisableAccount()) co_return;
  networkError.set("");
  const std::string token = core(*w).mainGetLocalOption(kTokenKey);
  if (token.empty()) {
    co_await alive(updateOtherModels(*w));
    co_return;
  }
  // Shows the stored user while the server is still being asked.
  _updateLocalUserInfo();
  const std::string server = co_await alive(core(*w).mainGetApiServer());
  const std::string id = co_await alive(core(*w).mainGetMyId());
  const std::string uuid = co_await alive(core(*w).mainGetUuid());
  RefreshGuard& guard = w->global<RefreshGuard>();
  // Checked only after the waits above, with no wait between check and set, so two refreshes
  // cannot both pass. The later one leaves without updating the other models, which the running
  // one does at its end.
  if (guard.talking) co_return;
  guard.talking = true;
  std::optional<std::string> failure;
  try {
    const http_service::Headers headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}};
    const http_service::Response response =
        co_await alive(http_service::post(*w, apiUrl(server, "/api/currentUser"), headers, deviceBody(id, uuid)));
    w->global<RefreshGuard>().talking = false;
    if (response.statusCode == 401) {
      // Both answers clear the account, but 401 clears the address book and group models too,
      // while 400 leaves them. The reset is spawned, so this refresh goes on to updateOtherModels
      // without waiting for it.
      engine::spawn(reset(true));
    } else if (response.statusCode == 400) {
      engine::spawn(reset(false));
    } else {
      const Json body = bounded_json::parseOrDiscarded(common::decode_http_response(response));
      // An error in the body counts before the status, so a 200 answer with one is a failure too;
      // a null error counts as none.
      if (body.is_object() && body.contains("error") && !body["error"].is_null()) {
        failure = account_answer::errorText(body["error"]);
      } else if (response.statusCode != 200) {
        // Only a confirmed user is applied; the restored one stays.
        failure = common::serverErrorText(response.statusCode, response.body);
      } else {
        _parseAndUpdateUser(tovs::UserPayload::fromJson(body));
      }
    }
  } catch (const std::exception& error) {
    // A request that got no answer is shown; an unreadable answer is only logged.
    if (dynamic_cast<const tovs::RecordTypeError*>(&error) == nullptr) networkError.set(errorText(error));
    failure = errorText(error);
  }
  if (failure) debugLog("Failed to refreshCurrentUser: " + *failure);
  // Also frees the guard when the request threw before the release above.
  w->global<RefreshGuard>().talking = false;
  co_await alive(updateOtherModels(*w));
}

tovs::LoginResponse UserModel::getLoginResponseFromAuthBody(const Json& body) {
  tovs::LoginResponse response;
  try {
    response = tovs::LoginResponse::fromJson(body);
  } catch (const std::exception& error) {
    debugLog(std::string("login: jsonDecode LoginResponse failed: ") + error.what());
    throw;
  }
  // The user is applied only when the answer is of this type and has both token and user. Other
  // answers go back to the caller unapplied, and the token itself is not stored here.
  if (response.type == "access_token" && response.accessToken && response.user) _parseAndUpdateUser(*response.user);
  return response;
}

QCoro::Task<tovs::LoginResponse> UserModel::login(tovs::LoginRequest request) {
  auto alive = guarded();
  engine::Engine* w = &window_;
  const std::string server = co_await alive(core(*w).mainGetApiServer());
  const std::string body = request.toJson(*w).dump();
  const http_service::Response response = co_await alive(http_service::post(*w, apiUrl(server, "/api/login"), std::nullopt, body));
  const Json object = bounded_json::parseOrDiscarded(common::decode_http_response(response));
  if (!object.is_object()) {
    const std::string reason = common::serverErrorText(response.statusCode, response.body);
    debugLog("login: jsonDecode resp body failed: " + reason);
    // An unreadable answer throws in either case; the toast is added only when the status is not
    // 200.
    if (response.statusCode != 200) common::showErrorToast(*w, reason);
    throw std::runtime_error(reason);
  }
  auto error = object.find("error");
  const bool hasError = error != object.end() && !error->is_null();
  if (hasError && !error->is_string()) throw tovs::RecordTypeError("\"error\" is not a text");
  const std::string cause = hasError ? common::oneLineText(error->get<std::string>()) : std::string();
  // The status goes along with the cause: 403 without an error text gives (403, ""), while a 200
  // answer with the error "x" gives (0, "x") below.
  if (response.statusCode != 200) throw tovs::RequestException(response.statusCode, cause);
  if (hasError) throw tovs::RequestException(0, cause);
  co_return getLoginResponseFromAuthBody(object);
}

QCoro::Task<std::vector<Json>> UserModel::queryOidcLoginOptions(engine::Engine& window) {
  auto alive = engine::guard(window);
  engine::Engine* w = &window;
  const std::string server = trimmed(co_await alive(core(*w).mainGetApiServer()));
  if (server.empty()) co_return std::vector<Json>{};
  try {
    const http_service::Response response = co_await alive(http_service::get(*w, apiUrl(server, "/api/login-options")));
    const Json list = bounded_json::parseOrDiscarded(response.body);
    if (!list.is_array()) throw std::runtime_error("the answer is not a JSON list");
    // Checked for the whole list first, so one entry that is not a text rejects all of them
    // instead of giving a partial result.
    for (const Json& entry : list) {
      if (!entry.is_string()) throw std::runtime_error("an entry is not a text");
    }
    constexpr std::string_view kCommon = "common-oidc/";
    constexpr std::string_view kOidc = "oidc/";
    for (const Json& entry : list) {
      const std::string option = entry.get<std::string>();
      // The first entry with this prefix decides: the rest of its text is a JSON list returned as
      // it stands, and plain entries are ignored. Without such an entry, "oidc/x" becomes {"name":
      // "x"} in the loop below.
      if (option.rfind(kCommon, 0) != 0) continue;
      const Json providers = bounded_json::parseOrDiscarded(option.substr(kCommon.size()));
      if (!providers.is_array()) throw std::runtime_error("the common providers are not a JSON list");
      co_return std::vector<Json>(providers.begin(), providers.end());
    }
    std::vector<Json> providers;
    for (const Json& entry : list) {
      const std::string option = entry.get<std::string>();
      if (option.rfind(kOidc, 0) == 0) providers.push_back(Json{{"name", option.substr(kOidc.size())}});
    }
    co_return providers;
  } catch (const std::exception& error) {
    // A failed request or a malformed answer ends as an empty list, so callers get no exception
    // from it.
    debugLog("queryOidcLoginOptions: jsonDecode resp body failed: " + errorText(error));
  }
  co_return std::vector<Json>{};
}

QCoro::Task<> UserModel::logOut(std::optional<std::string> apiServer) {
  auto alive = guarded();
  engine::Engine* w = &window_;
  common::OverlayDialogManager& dialogs = common::windowDialogManager(*w);
  const std::string tag = dialogs.showLoading("Waiting");
  const std::string server = apiServer ? *apiServer : co_await alive(core(*w).mainGetApiServer());
  http_service::Headers headers = common::getHttpHeaders(*w);
  headers["Content-Type"] = "application/json";
  const std::string id = co_await alive(core(*w).mainGetMyId());
  const std::string uuid = co_await alive(core(*w).mainGetUuid());
  auto call = std::make_shared<LogoutCall>();
  // Spawned so that a slow server cannot hold up the logout. The request may go on after the
  // time-out, and its shared LogoutCall stays valid for it.
  engine::spawn(sendLogout(w, apiUrl(server, "/api/logout"), std::move(headers), deviceBody(id, uuid), call));
  // Whichever comes first: the answer or the time-out.
  std::shared_ptr<common::OneShotGate> done = call->done;
  engine::singleShot(&dialogs, kLogoutTimeout, [done] { done->open(); });
  co_await alive(common::passing(done));
  // The text repeats the value of kLogoutTimeout and has to change with it.
  if (!call->answered) call->error = "no answer within 2 seconds";
  if (call->error) debugLog("request /api/logout failed: err=" + *call->error);
  // Runs after an answer, an error or a time-out alike, so the account is cleared locally even
  // when the server was not reached.
  co_await alive(reset(true));
  common::windowDialogManager(*w).dismissByTag(tag);
}

QCoro::Task<> UserModel::reset(bool resetOther) {
  auto alive = guarded();
  engine::Engine* w = &window_;
  // An empty text stands for no value: refreshCurrentUser takes an empty token as signed out, and
  // getLocalUserInfo finds no user. The stored options go first and the shown fields last.
  co_await alive(core(*w).mainSetLocalOption(kTokenKey, ""));
  co_await alive(core(*w).mainSetLocalOption(kUserInfoKey, ""));
  if (resetOther) {
    co_await alive(models::globalFFI(*w).abModel->reset());
    co_await alive(models::globalFFI(*w).groupModel->reset());
  }
  userName.set("");
  displayName.set("");
  avatar.set("");
}

QCoro::Task<> UserModel::updateOtherModels(engine::Engine& window) {
  auto alive = engine::guard(window);
  FFI& ffi = models::globalFFI(window);
  // Both pulls are started before either is awaited, as a QCoro task runs from its creation, so
  // they overlap instead of queueing.
  QCoro::Task<> books = ffi.abModel->pullAb(ForcePullAb::listAndCurrent);
  QCoro::Task<> groups = ffi.groupModel->pull(true);
  co_await alive(std::move(books));
  co_await alive(std::move(groups));
}

}  // namespace models

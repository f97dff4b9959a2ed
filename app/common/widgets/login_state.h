#pragma once
// What the parts of the login dialog share: its state, the provider entries, and the follow-up of a login answer.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/dialog_manager.h"
#include "common/tovs/account_records.h"
#include "common/widgets/text_controller.h"
#include "engine/reactive.h"
#include "engine/ui_tasks.h"

namespace login {

inline constexpr const char* kPasswordLogin = "kestrio";

// One single sign-on provider of the server's list.
struct ConfigOP {
  std::string name;
  std::optional<std::string> icon;  // SVG source
  static ConfigOP fromJson(const tovs::Json& provider);
};

// The running state of one provider's entry.
struct ProviderEntry {
  ConfigOP config;
  std::unique_ptr<engine::PeriodicTimer> poll;
  engine::Observable<std::string> stateMessage;
  engine::Observable<std::string> failureMessage;
  std::string authorisationUrl;
  void stopPolling() { poll.reset(); }
};

struct LoginState {
  std::shared_ptr<common::TextController> user;
  std::shared_ptr<common::TextController> password = std::make_shared<common::TextController>();
  engine::Observable<std::string> userError;  // empty: none
  engine::Observable<std::string> passwordError;
  engine::Observable<bool> inProgress{false};
  engine::Observable<std::string> runningOp;
  engine::Observable<std::vector<tovs::Json>> providerOptions;
  std::map<std::string, std::shared_ptr<ProviderEntry>> entries;  // by provider name
  std::vector<engine::Subscription> subscriptions;
  // Closes the login dialog with the result; set once the dialog shows.
  std::function<void(bool)> close;
  // A fresh one for the provider, or the one it has.
  std::shared_ptr<ProviderEntry> entry(const ConfigOP& config);
};

// The answer of a login: stores the token (when asked) and closes with true, or opens the verification step.
QCoro::Task<> handleLoginResponse(engine::Engine& window, std::shared_ptr<LoginState> state, tovs::LoginResponse answer,
                                  bool storeToken, std::function<void(bool)> close);

// The provider area: "or" and one entry per provider, hidden while there is none.
void thirdAuthWidget(engine::ViewBuilder& ui, engine::Engine& window, const std::shared_ptr<LoginState>& state,
                     common::OverlayDialogManager& manager);

}  // namespace login

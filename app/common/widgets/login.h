#pragma once
// Signing in to the account server and out again: the login dialog (user name and password, and the server's
// single sign-on providers), the verification dialog of a two-step login, and the log-out confirmation. They run
// in the window's dialog manager and call the window's user model for every server call.
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "common/tovs/account_records.h"

namespace engine {
class Engine;
}

namespace login {

// True when a login finished in the dialog itself, false when the user closed it or the login finished in the
// verification dialog, none when it was dismissed otherwise; the other models fetch again unless none.
QCoro::Task<std::optional<bool>> loginDialog(engine::Engine& window);
// True when the code was accepted and the token stored, none when cancelled.
QCoro::Task<std::optional<bool>> verificationCodeDialog(engine::Engine& window, std::optional<tovs::UserPayload> user,
                                                        std::optional<std::string> secret, bool isEmailVerification);
// Shows the confirmation and returns at once; OK starts the user model's logOut.
void logOutConfirmDialog(engine::Engine& window);

struct ProviderBranding {
  std::string label;
  std::string iconKey;
};
ProviderBranding _oidcProviderBranding(const std::string& name);
// The asset of a provider's icon key: "assets/auth-<key>.svg" for the known keys, else the default one.
std::string providerIconAsset(const std::string& iconKey);

}  // namespace login

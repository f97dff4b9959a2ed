#pragma once
// The account sign-in and sign-out dialogs. Until the account screens land, signing in is not offered
// (the dialog answers false) and signing out ends the session of the window's account at once.
#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace login {

// Answers whether an account is signed in afterwards.
QCoro::Task<bool> loginDialog(engine::Engine& window);
QCoro::Task<> logOutConfirmDialog(engine::Engine& window);

}  // namespace login

#pragma once
// A pane that needs an account: while nobody is signed in it shows a centred "Login" button that opens the login
// dialog, otherwise the view that the builder makes (again after each sign-in).
#include <QWidget>
#include <functional>

namespace engine {
class Engine;
}

namespace common {

QWidget* signedInView(engine::Engine& window, std::function<QWidget*()> signedIn, QWidget* parent = nullptr);

}  // namespace common

#pragma once
// Sessions with their chat models in a window bound to the stand-in core, and the connection manager's clients.
#include <QWidget>
#include <memory>
#include <string>

#include "models/global_ffi.h"
#include "models/server_model.h"
#include "session_fixture.h"

namespace chat_test {

using namespace session_test;

class ChatTest : public SessionTest {
 protected:
  void SetUp() override;
  // The window's global session object, as the connection manager uses it.
  models::FFI& global() { return models::globalFFI(window()); }
  // A client of the global session object's connection manager, with its tab.
  std::shared_ptr<models::Client> addClient(int id, const std::string& peerId, const std::string& name);
  // A window around the engine's view, sized and placed by the window-manager plug-in.
  QWidget* hostWindow();
  // The texts sent with session_send_chat or cm_send_chat, oldest first.
  std::vector<std::string> sentTexts(const std::string& operation);
  void TearDown() override;

 private:
  std::unique_ptr<QWidget> host_;
};

}  // namespace chat_test

#include "chat_fixture.h"

#include <QVBoxLayout>

#include "engine/plugins/channel_plugin.h"
#include "engine/plugins/window_manager_plugin.h"
#include "models/model.h"
#include "models/server_model.h"

namespace chat_test {

void ChatTest::SetUp() {
  SessionTest::SetUp();
  if (!window().registry().find<models::FFI>()) models::initGlobalFFI(window());
}

void ChatTest::TearDown() {
  if (host_) controller().view()->setParent(nullptr);  // the view stays the controller's
  host_.reset();
  SessionTest::TearDown();
}

QWidget* ChatTest::hostWindow() {
  host_ = std::make_unique<QWidget>();
  auto layout = new QVBoxLayout(host_.get());
  layout->addWidget(controller().view());
  host_->setGeometry(100, 100, 400, 300);
  host_->show();
  engine::registerPlugin<engine::WindowManagerPlugin>(
      controller().registrarForPlugin(engine::WindowManagerPlugin::kName));
  return host_.get();
}

std::shared_ptr<models::Client> ChatTest::addClient(int id, const std::string& peerId, const std::string& name) {
  auto client = std::make_shared<models::Client>();
  client->id = id;
  client->peerId = peerId;
  client->name = name;
  client->authorized = true;
  models::ServerModel& server = *global().serverModel;
  server.clients.push_back(client);
  server.tabController->add(desktop::TabInfo{.key = std::to_string(id), .label = name, .closable = false});
  return client;
}

std::vector<std::string> ChatTest::sentTexts(const std::string& operation) {
  std::vector<std::string> texts;
  for (const nlohmann::json& args : argsOf(operation)) texts.push_back(args[1].get<std::string>());
  return texts;
}

}  // namespace chat_test

/*
 * Mirrors the host state held by the core into fields that views can watch, and notifies them when
 * something changes. A periodic poll reads the connection status, then the password settings, and
 * in the connection-manager window it also compares the number of clients and reloads the list on
 * a mismatch. Pushed client events edit the same list between polls, and a change counter lets a
 * reload notice that it was overtaken. The client list and the tab controller are addressed with
 * one shared index, so both must be changed together and kept in the same order.
 */
#include "models/server_model.h"

#include <QDebug>

#include "common/common.h"
#include "common/window_position.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/session_view.h"
#include "utils/cm_window.h"
#include "utils/launch_state.h"
#include "utils/window_manager.h"

namespace models {
namespace {

constexpr std::chrono::milliseconds kPollPeriod(500);
constexpr std::chrono::seconds kCmHideDelay(3);
constexpr int kIdleRoundsBeforeClose = 12;


}  // namespace

// Keys read with at() are required; is_terminal, avatar and privacy_mode may be absent and then
// take the default given here. A key that is present with the wrong type throws in either case.
// The unread count is not part of the JSON, so a client read anew starts at 0.
std::shared_ptr<Client> Client::fromJson(const nlohmann::json& json) {
  auto c = std::make_shared<Client>();
  c->id = json.at("id").get<int>();
  c->authorized = json.at("authorized").get<bool>();
  c->isFileTransfer = json.at("is_file_transfer").get<bool>();
  c->isViewCamera = json.at("is_view_camera").get<bool>();
  c->isTerminal = json.value("is_terminal", false);
  c->portForward = json.at("port_forward").get<std::string>();
  c->name = json.at("name").get<std::string>();
  c->avatar = json.value("avatar", std::string());
  c->peerId = json.at("peer_id").get<std::string>();
  c->keyboard = json.at("keyboard").get<bool>();
  c->clipboard = json.at("clipboard").get<bool>();
  c->audio = json.at("audio").get<bool>();
  c->file = json.at("file").get<bool>();
  c->restart = json.at("restart").get<bool>();
  c->recording = json.at("recording").get<bool>();
  c->blockInput = json.at("block_input").get<bool>();
  c->privacyMode = json.value("privacy_mode", false);
  c->disconnected = json.at("disconnected").get<bool>();
  c->fromSwitch = json.at("from_switch").get<bool>();
  c->inVoiceCall = json.at("in_voice_call").get<bool>();
  c->incomingVoiceCall = json.at("incoming_voice_call").get<bool>();
  return c;
}

nlohmann::ordered_json Client::toJson() const {
  nlohmann::ordered_json j;
  j["id"] = id;
  j["authorized"] = authorized;
  j["is_file_transfer"] = isFileTransfer;
  j["is_view_camera"] = isViewCamera;
  j["is_terminal"] = isTerminal;
  j["port_forward"] = portForward;
  j["name"] = name;
  j["avatar"] = avatar;
  j["peer_id"] = peerId;
  j["keyboard"] = keyboard;
  j["clipboard"] = clipboard;
  j["audio"] = audio;
  j["file"] = file;
  j["restart"] = restart;
  j["recording"] = recording;
  j["block_input"] = blockInput;
  j["privacy_mode"] = privacyMode;
  j["disconnected"] = disconnected;
  j["from_switch"] = fromSwitch;
  j["in_voice_call"] = inVoiceCall;
  j["incoming_voice_call"] = incomingVoiceCall;
  return j;
}

// The order decides when several marks are set: a client with both the file-transfer flag and a
// port-forward text counts as file. With no flag and an empty text it is remote.
ClientType Client::type() const {
  if (isFileTransfer) return ClientType::file;
  if (isViewCamera) return ClientType::camera;
  if (isTerminal) return ClientType::terminal;
  if (!portForward.empty()) return ClientType::portForward;
  return ClientType::remote;
}

std::string server_model::getLoginDialogTag(int id) { return "LOGIN" + std::to_string(id); }

ServerModel::ServerModel(engine::Engine& window, std::weak_ptr<FFI> parent)
    : serverId(std::make_shared<common::IDTextEditingController>(common::translate(window, "Generating ..."))),
      passwordField(std::make_shared<common::TextController>(common::translate(window, "Generating ..."))),
      tabController(std::make_shared<common::DesktopTabController>(window, common::DesktopTabType::cm)),
      window_(window),
      parent_(std::move(parent)) {
  // Runs from the event loop, after construction, so that the first values need not wait for a
  // whole poll period. The window can go before the model does, hence the check before window_ is
  // used.
  engine::singleShot(&timers_, std::chrono::milliseconds(0), [this] {
    if (windowAlive_) engine::spawn(pollOnceSynced());
  });
  pollTimer_ = std::make_shared<engine::PeriodicTimer>(&timers_, kPollPeriod, [this] { engine::spawn(onPollTick()); });
}

ServerModel::~ServerModel() = default;

// When the sync reports false nothing is read here and the periodic timer brings the first poll.
QCoro::Task<> ServerModel::pollOnceSynced() {
  auto alive = guardSession(parent_).checked();
  const bool synced = co_await alive(core(window_).optionSynced());
  if (synced) co_await alive(poll());
}

// The stored text is empty until the first password refresh, so callers get the default until
// then.
std::string ServerModel::verificationMethod() const {
  const std::string& m = storedVerificationMethod;
  if (m == "use-temporary-password" || m == "use-permanent-password" || m == "use-both-passwords") return m;
  return "use-both-passwords";
}

std::string ServerModel::temporaryPasswordLength() const {
  const std::string& l = storedTemporaryPasswordLength;
  return l == "6" || l == "8" || l == "10" ? l : "6";
}

bool ServerModel::inCmWindow() const {
  return utils::launchState(window_).currentDesktopType == consts::DesktopType::cm;
}

// A closed session polls no more, nor one whose window has gone; the window-wide session object is
// never closed while its window runs.
QCoro::Task<> ServerModel::onPollTick() {
  auto parent = parent_.lock();
  if (!parent || parent->closed || !windowAlive_) {
    // Dropping the timer is what makes polling() answer false; nothing in this class starts it
    // again.
    pollTimer_->cancel();
    pollTimer_.reset();
    co_return;
  }
  auto alive = guardSession(parent_).checked();
  co_await alive(poll());
}

// Ticks are spawned without waiting for the previous one, so a slow poll can overlap the next.
// Treat any member read before an await as possibly changed after it.
QCoro::Task<> ServerModel::poll() {
  auto alive = guardSession(parent_).checked();
  std::string statusText = co_await alive(core(window_).mainGetConnectStatus());
  // With exceptions turned off, unreadable text becomes a discarded value that fails is_object.
  // The round then ends here, without the client check or the password refresh.
  nlohmann::json status = nlohmann::json::parse(statusText, nullptr, false);
  if (!status.is_object() || !status.contains("status_num") || !status["status_num"].is_number_integer()) co_return;
  int statusNum = status["status_num"].get<int>();
  if (statusNum != connectStatusNum) {
    connectStatusNum = statusNum;
    notifyListeners();
  }
  if (inCmWindow()) {
    // An empty result means the core agrees with the number of clients held here; a value means
    // the list has to be read again.
    std::optional<std::string> mismatch = co_await alive(core(window_).cmCheckClientsLength(clients.size()));
    if (!mismatch) {
      if (!clients.empty()) {
        idleRounds = 0;
        if (!hideCm) co_await alive(utils::showCmWindow(window_));
      } else {
        co_await alive(utils::hideCmWindow(window_));
        // The old count is compared, so it is 12 on the thirteenth empty round, about six seconds
        // after the first. The equality asks for the close once per idle spell, as the count then
        // moves past 12 until a client resets it. Rounds with a mismatch neither count nor reset.
        if (idleRounds++ == kIdleRoundsBeforeClose) {
          qInfo("No client for %d polls: closing the idle window", kIdleRoundsBeforeClose);
          co_await alive(utils::WindowManager(window_).call("close"));
        }
      }
    } else {
      qDebug().noquote() << "clients not match!";
      engine::spawn(updateClientState());
    }
  }
  engine::spawn(updatePasswordModel());
}

QCoro::Task<> ServerModel::updatePasswordModel() {
  auto alive = guardSession(parent_).checked();
  auto& c = core(window_);
  std::string temporaryPassword = co_await alive(c.mainGetTemporaryPassword());
  std::string verification = co_await alive(c.mainGetOption("verification-method"));
  std::string length = co_await alive(c.mainGetOption("temporary-password-length"));
  std::string approve = co_await alive(c.mainGetOption("approve-mode"));
  bool numeric = co_await alive(common::mainGetBoolOption(window_, "allow-numeric-one-time-password"));
  bool changed = approve != approveMode;
  approveMode = approve;
  bool stopped = co_await alive(common::mainGetBoolOption(window_, "stop-service"));
  // Taken after the last await, so the comparison further down sees only what this refresh does to
  // the field.
  const std::string before = passwordField->text();
  // A dash stands in when the one-time password does not apply. Once it applies again, the
  // password differs from the dash and is put back by the other branch.
  if (stopped || verification == "use-permanent-password" || approveMode == "click") {
    passwordField->setText("-");
  } else if (!temporaryPassword.empty() && temporaryPassword != passwordField->text()) {
    passwordField->setText(temporaryPassword);
  }
  if (passwordField->text() != before) changed = true;
  if (verification != storedVerificationMethod) {
    storedVerificationMethod = verification;
    changed = true;
  }
  if (length != storedTemporaryPasswordLength) {
    // An empty stored length, as before the first refresh, is merely replaced. A later change, say
    // from "6" to "8", also has the core update the password.
    if (!storedTemporaryPasswordLength.empty()) engine::spawn(c.mainUpdateTemporaryPassword());
    storedTemporaryPasswordLength = length;
    changed = true;
  }
  // The two branches exclude each other, so a refresh notifies at most once however many settings
  // changed.
  if (numeric != allowNumericOneTimePassword) {
    allowNumericOneTimePassword = numeric;
    notifyListeners();
  } else if (changed) {
    notifyListeners();
  }
}

QCoro::Task<> ServerModel::startService() {
  auto alive = guardSession(parent_).checked();
  serviceStarted = true;
  notifyListeners();
  if (auto parent = parent_.lock()) {
    parent->ffiModel->updateEventListener(parent->sessionId, "");
    QCoro::Task<bool> started = parent->invokeMethod("android_service_started", nlohmann::json());
    // Releases the strong reference before suspending, so that waiting for the reply does not keep
    // the session object alive.
    parent.reset();
    co_await alive(std::move(started));
  }
  co_await alive(core(window_).mainStartService());
  engine::spawn(updateClientState());
}

QCoro::Task<> ServerModel::updateClientState() {
  auto alive = guardSession(parent_).checked();
  // Snapshot for detecting an overtaken read. addConnection, onClientRemove and sendLoginResponse
  // raise the counter; if it goes from 4 to 5 while the core answers, the text is thrown away and
  // requested again.
  const uint64_t changes = clientChanges_;
  std::string text = co_await alive(core(window_).cmGetClientsState());
  if (changes != clientChanges_) {
    // A login was answered, or a client came or went, while the list was read: the list may miss it, so read
    // it again.
    engine::spawn(updateClientState());
    co_return;
  }
  nlohmann::json list;
  try {
    list = nlohmann::json::parse(text);
    if (!list.is_array()) throw std::runtime_error("not a list");
  } catch (const std::exception& error) {
    qDebug().noquote() << QString("Failed to decode clientsJson: '%1', error %2")
                              .arg(QString::fromStdString(text), QString::fromUtf8(error.what()));
    co_return;
  }
  // Reached only with a valid array, so unreadable text leaves the old list and tabs in place.
  // From here the clients are replaced by new objects, and a pointer kept from before no longer
  // refers to a listed client. An element that cannot be decoded is skipped without losing the
  // others.
  const size_t before = clients.size();
  clients.clear();
  tabController->clear();
  for (const auto& element : list) {
    try {
      auto client = Client::fromJson(element);
      clients.push_back(client);
      addTab(client);
    } catch (const std::exception& error) {
      qDebug().noquote() << QString("Failed to decode clientJson '%1', error %2")
                                .arg(QString::fromStdString(element.dump()), QString::fromUtf8(error.what()));
    }
  }
  if (inCmWindow()) {
    if (clients.empty()) {
      engine::spawn(utils::hideCmWindow(window_));
    } else if (!hideCm) {
      engine::spawn(utils::showCmWindow(window_));
    }
  }
  if (clients.size() != before) notifyListeners();
}

void ServerModel::addTab(const std::shared_ptr<Client>& client) {
  // The connection-manager page builds the tab's card.
  tabController->add(common::TabInfo{.key = std::to_string(client->id), .label = client->name, .closable = false});
  engine::singleShot(&timers_, std::chrono::milliseconds(0), [this] {
    if (windowAlive_ && !hideCm) engine::spawn(common::windowOnTop(window_, std::nullopt));
  });
  if (client->authorized) {
    // There is one timer slot, so each further authorized client replaces the pending timer and
    // the three seconds count from the latest one. hideCm is read when the timer fires, not when
    // it is set.
    cmHiddenTimer = std::make_unique<common::OneShotTimer>(&timers_, kCmHideDelay, [this] {
      if (windowAlive_ && !hideCm) engine::spawn(utils::WindowManager(window_).minimize());
      // The timer may not destroy itself while it runs.
      engine::post(&timers_, [this] {
        // By the time this runs, another client may have put a new timer in the slot. That one is
        // still active and must stay.
        if (cmHiddenTimer && !cmHiddenTimer->isActive()) cmHiddenTimer.reset();
      });
    });
  }
}

int ServerModel::indexOf(int id) const {
  for (size_t i = 0; i < clients.size(); ++i) {
    if (clients[i]->id == id) return static_cast<int>(i);
  }
  return -1;
}

// The index must be valid: callers check the -1 of indexOf first, since erasing before the
// beginning is undefined behaviour. Removing from both lists keeps their indices aligned.
void ServerModel::removeAt(int index) {
  clients.erase(clients.begin() + index);
  tabController->remove(index);
}

// A client that is already listed in the same state only has its privacy mode updated and returns
// early. A new client is appended, and a listed one that has now been authorized is changed in
// place; both go on to addTab. The counter is raised before parsing, so even an unreadable event
// makes a running reload start over.
void ServerModel::addConnection(const nlohmann::json& event) {
  ++clientChanges_;
  try {
    // The client arrives as JSON text inside the event, so it is parsed a second time.
    auto client = Client::fromJson(nlohmann::json::parse(event.at("client").get<std::string>()));
    auto parent = parent_.lock();
    int index = indexOf(client->id);
    if (client->authorized) {
      if (parent) parent->view().closeDialog(server_model::getLoginDialogTag(client->id));
      if (index < 0) {
        clients.push_back(client);
      } else if (clients[index]->authorized) {
        clients[index]->privacyMode = client->privacyMode;
        notifyListeners();
        return;
      } else {
        clients[index]->authorized = true;
        clients[index]->privacyMode = client->privacyMode;
      }
    } else if (index >= 0) {
      clients[index]->privacyMode = client->privacyMode;
      notifyListeners();
      return;
    } else {
      clients.push_back(client);
    }
    // Gets the client just read, not the listed one; its authorized flag decides whether the
    // minimize timer starts.
    addTab(client);
    // A peer that reconnects gets a new id while its ended connection may still be listed. If id 3
    // is disconnected and id 7 arrives from the same peer, the entry of id 3 goes. The loop stops
    // after one removal, which also avoids walking on over shifted indices.
    for (size_t i = 0; i < clients.size(); ++i) {
      if (clients[i]->disconnected && clients[i]->peerId == client->peerId) {
        removeAt(static_cast<int>(i));
        break;
      }
    }
    if (inCmWindow() && !hideCm) engine::spawn(utils::showCmWindow(window_));
    notifyListeners();
  } catch (const std::exception& error) {
    qDebug().noquote() << "Failed to call loginRequest,error:" + QString::fromUtf8(error.what());
  }
}

void ServerModel::onClientRemove(const nlohmann::json& event) {
  ++clientChanges_;
  try {
    // Both the id and the close mark are sent as text. A non-numeric id makes stoi throw, which
    // ends in the catch below with the list unchanged.
    int id = std::stoi(event.at("id").get<std::string>());
    bool close = event.value("close", std::string()) == "true";
    int index = indexOf(id);
    if (index >= 0) {
      if (close) {
        removeAt(index);
      } else {
        // The entry and its tab stay, marked as ended, until the peer connects again or a removal
        // with close set arrives. Until then the list is not empty, so the window is not hidden
        // and the idle count does not grow.
        clients[index]->disconnected = true;
      }
      auto parent = parent_.lock();
      if (parent) {
        parent->view().closeDialog(server_model::getLoginDialogTag(id));
        (void)parent->invokeMethod("stop_capture", nlohmann::json());
      }
    }
    if (inCmWindow() && clients.empty()) engine::spawn(utils::hideCmWindow(window_));
    notifyListeners();
  } catch (const std::exception& error) {
    qDebug().noquote() << "onClientRemove failed,error:" + QString::fromUtf8(error.what());
  }
}

// Copies just the two call flags into the listed client, so its other state and its unread count
// survive. An unknown id is ignored.
void ServerModel::updateVoiceCallState(const nlohmann::json& event) {
  try {
    auto client = Client::fromJson(nlohmann::json::parse(event.at("client").get<std::string>()));
    int index = indexOf(client->id);
    if (index < 0) return;
    clients[index]->inVoiceCall = client->inVoiceCall;
    clients[index]->incomingVoiceCall = client->incomingVoiceCall;
    if (client->incomingVoiceCall && !hideCm) {
      engine::singleShot(&timers_, std::chrono::milliseconds(0), [this] {
        if (windowAlive_) engine::spawn(common::windowOnTop(window_, std::nullopt));
      });
    }
    notifyListeners();
  } catch (const std::exception& error) {
    qDebug().noquote() << "updateVoiceCallState failed: " + QString::fromUtf8(error.what());
  }
}

void ServerModel::setShowElevation(bool show) {
  if (showElevation == show) return;
  showElevation = show;
  notifyListeners();
}

void ServerModel::jumpTo(int id) {
  int index = indexOf(id);
  if (index >= 0) tabController->jumpTo(index);
}

QCoro::Task<> ServerModel::sendLoginResponse(std::shared_ptr<Client> client, bool res) {
  // Raised before the answer is sent, so that a list requested earlier is read again and cannot
  // bring back the state from before the answer.
  ++clientChanges_;
  engine::spawn(core(window_).cmLoginRes(client->id, res));
  if (auto parent = parent_.lock()) {
    (void)parent->invokeMethod("start_capture", nlohmann::json());
    if (client->type() != ClientType::file && client->type() != ClientType::terminal) {
      (void)parent->invokeMethod("cancel_notification", client->id);
    }
  }
  client->authorized = true;
  // A reload may have listed the client anew since its card was built.
  if (int index = indexOf(client->id); index >= 0) clients[index]->authorized = true;
  notifyListeners();
  co_return;
}

QCoro::Task<> ServerModel::closeAll() {
  auto alive = guardSession(parent_).checked();
  // Every close is requested before the first is awaited, and the loop over clients ends before
  // any suspension, so events that change the list during the waits cannot invalidate its
  // iterators.
  std::vector<QCoro::Task<void>> closing;
  for (const auto& client : clients) closing.push_back(core(window_).cmCloseConnection(client->id));
  for (auto& task : closing) co_await alive(std::move(task));
  clients.clear();
  tabController->clear();
}

QCoro::Task<> ServerModel::fetchID() {
  auto alive = guardSession(parent_).checked();
  std::string id = co_await alive(core(window_).mainGetMyId());
  // An unchanged ID returns early and spares the views a rebuild.
  if (id == serverId->id()) co_return;
  serverId->setId(id);
  notifyListeners();
}

// Writes to the core only, like the setters below. The fields of this model follow when
// updatePasswordModel next reads the options, normally with the next poll.
QCoro::Task<> ServerModel::setApproveMode(std::string mode) {
  co_await core(window_).mainSetOption("approve-mode", mode);
}

QCoro::Task<> ServerModel::setVerificationMethod(std::string method) {
  co_await core(window_).mainSetOption("verification-method", method);
}

QCoro::Task<> ServerModel::setTemporaryPasswordLength(std::string length) {
  co_await core(window_).mainSetOption("temporary-password-length", length);
}

QCoro::Task<> ServerModel::switchAllowNumericOneTimePassword() {
  // Inverts the value from the last refresh; the field itself changes only when the option is read
  // back.
  co_await common::mainSetBoolOption(window_, "allow-numeric-one-time-password", !allowNumericOneTimePassword);
}

}  // namespace models

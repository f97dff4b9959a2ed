#include "models/chat_model.h"

#include <QDebug>
#include <algorithm>
#include <cctype>

#include "common/common.h"
#include "common/desktop_tab_controller.h"
#include "models/global_ffi.h"
#include "common/shared_state.h"
#include "common/window_position.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/server_model.h"
#include "models/session_view.h"
#include "models/state_model.h"
#include "utils/cm_window.h"
#include "utils/launch_state.h"
#include "utils/window_manager.h"

namespace models {

namespace {

constexpr int kCmWidth = 300;
constexpr int kCmWithSidePageWidth = 700;
constexpr int kCmHeight = 490;

std::string trimmed(const std::string& text) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  auto begin = std::find_if_not(text.begin(), text.end(), space);
  auto end = std::find_if_not(text.rbegin(), text.rend(), space).base();
  return begin < end ? std::string(begin, end) : std::string();
}

std::shared_ptr<Client> clientWhere(const FFI& owner, const std::function<bool(const Client&)>& match) {
  for (const auto& client : owner.serverModel->clients) {
    if (client && match(*client)) return client;
  }
  return nullptr;
}

// The client whose id, as decimal text, is the key of the connection manager's selected tab.
std::shared_ptr<Client> selectedTabClient(const FFI& owner) {
  const desktop::DesktopTabState& tabs = owner.serverModel->tabController->state.get();
  if (tabs.selected < 0 || tabs.selected >= static_cast<int64_t>(tabs.tabs.size())) return nullptr;
  const std::string key = tabs.tabs[static_cast<size_t>(tabs.selected)].key;
  return clientWhere(owner, [&](const Client& c) { return std::to_string(c.id) == key; });
}

QCoro::Task<> showAndResize(engine::Engine& window, int width, int height) {
  auto alive = engine::guard(window);
  utils::WindowManager manager(window);
  co_await alive(manager.show());
  co_await alive(manager.setSize(width, height));
  co_await alive(manager.alignTopRight());
}

}  // namespace

ChatModel::ChatModel(engine::Engine& window, std::weak_ptr<FFI> parent, QUuid sessionId)
    : me{QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), common::translate(window, "Me")},
      sessionId(sessionId),
      window_(window),
      parent_(std::move(parent)) {}

ChatModel::~ChatModel() {
  if (chatWindowEntry) chatWindowEntry->deleteLater();
}

std::pair<MessageKey, MessageBody>* ChatModel::find(const MessageKey& key) {
  for (auto& entry : messages_) {
    if (entry.first == key) return &entry;
  }
  return nullptr;
}

const MessageBody* ChatModel::conversation(const MessageKey& key) const {
  for (const auto& entry : messages_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

std::optional<ChatParticipant> ChatModel::currentUser() const {
  const MessageBody* body = conversation(currentKey);
  if (!body) return std::nullopt;
  return body->chatParticipant;
}

bool ChatModel::onInputKey(bool enter, bool leftShiftHeld) {
  if (enter && textController->text().empty()) return true;
  if (!enter || leftShiftHeld) return false;
  send(ChatEntry{.text = textController->text(), .author = me});
  textController->setText("");
  return true;
}

void ChatModel::resetClientMode(const std::string& peerId) {
  if (auto* entry = find(MessageKey{peerId, clientModeID})) entry->second.clear();
}

void ChatModel::close() {
  hideChatWindowOverlay();
  notifyListeners();
}

void ChatModel::send(ChatEntry message) {
  message.text = trimmed(message.text);
  if (message.text.empty()) return;
  const std::string text = message.text;
  insertMessage(currentKey, std::move(message));
  PlatformFFI& platform = platformFFI(window_);
  if (currentKey.connId == clientModeID && !parent_.expired()) {
    engine::spawn(platform.ffiBind().sessionSendChat(sessionId, text));
  } else {
    engine::spawn(platform.ffiBind().cmSendChat(static_cast<int32_t>(currentKey.connId), text));
  }
  notifyListeners();
  inputNode.requestFocus();
}

void ChatModel::insertMessage(const MessageKey& key, ChatEntry message) {
  updateConnIdOfKey(key);
  auto* entry = find(key);
  if (!entry) {
    messages_.emplace_back(key, MessageBody{message.author, {}});
    entry = &messages_.back();
  }
  entry->second.insert(std::move(message));
}

void ChatModel::updateConnIdOfKey(const MessageKey& key) {
  auto stale = std::find_if(messages_.begin(), messages_.end(),
                            [&](const auto& entry) { return entry.first == key && entry.first.connId != key.connId; });
  if (stale != messages_.end()) {
    MessageBody body = std::move(stale->second);
    messages_.erase(stale);
    messages_.emplace_back(key, std::move(body));
  }
  if (currentKey == key || currentKey.peerId.empty()) currentKey = key;
}

std::optional<std::string> ChatModel::participantName(const MessageKey& key) const {
  auto parent = parent_.lock();
  if (!parent) return std::nullopt;
  if (key.isOut()) return parent->ffiModel->pi->username;
  auto client = clientWhere(*parent, [&](const Client& c) { return c.peerId == key.peerId; });
  if (!client) return std::nullopt;
  return client->name;
}

void ChatModel::changeCurrentKey(const MessageKey& key) {
  updateConnIdOfKey(key);
  const std::optional<std::string> name = participantName(key);
  if (auto* entry = find(key)) {
    if (name && !name->empty()) entry->second.chatParticipant.firstName = *name;
  } else {
    messages_.emplace_back(key, MessageBody{ChatParticipant{key.peerId, name.value_or("")}, {}});
  }
  currentKey = key;
  notifyListeners();
}

QCoro::Task<> ChatModel::receive(int64_t connId, std::string text) {
  if (!parent_.lock()) {
    qDebug() << "Failed to receive msg, session state is null";
    co_return;
  }
  auto alive = guardSession(parent_).checked();
  if (text.empty()) co_return;
  engine::Engine& window = window_;
  if (utils::launchState(window).currentDesktopType == consts::DesktopType::cm) {
    co_await alive(utils::showCmWindow(window));
  }
  const bool clientMode = connId == clientModeID;
  std::optional<std::string> peerId;
  if (auto parent = parent_.lock()) {
    if (clientMode) {
      peerId = parent->id;
    } else if (auto client = clientWhere(*parent, [&](const Client& c) { return c.id == connId; })) {
      peerId = client->peerId;
    }
  }
  if (!peerId) {
    qDebug() << "Failed to receive msg, peerId is null";
    co_return;
  }
  const MessageKey key{*peerId, connId};
  co_await alive(showChatPage(key));
  auto parent = parent_.lock();

  ChatParticipant author;
  if (clientMode) {
    author = ChatParticipant{*peerId, parent->ffiModel->pi->username};
    std::optional<int64_t> otherTab;
    auto controller = desktop::windowTabController(window);
    if (controller) {
      const desktop::DesktopTabState& tabs = controller->state.get();
      for (size_t i = 0; i < tabs.tabs.size(); ++i) {
        if (tabs.tabs[i].key == *peerId && static_cast<int64_t>(i) != tabs.selected) otherTab = static_cast<int64_t>(i);
      }
    }
    const int64_t windowId = state_model::stateGlobal(window).windowId;
    utils::WindowManager manager(window, windowId);
    engine::MethodReply reply = co_await alive(manager.call("isMinimized"));
    const bool* minimized = reply.value.asBool();
    if (minimized && *minimized) {
      engine::spawn(common::windowOnTop(window, windowId));
      if (otherTab && controller) controller->jumpTo(*otherTab);
    } else if (otherTab && shared_state::UnreadChatCountState.isRegistered(window, *peerId)) {
      auto& unread = shared_state::UnreadChatCountState.find(window, *peerId);
      unread.set(unread.get() + 1);
    }
  } else {
    auto client = clientWhere(*parent, [&](const Client& c) { return c.id == connId; });
    if (!client) {
      qDebug() << "Failed to receive msg, client is null";
      co_return;
    }
    engine::spawn(common::windowOnTop(window, std::nullopt));
    auto selected = selectedTabClient(*parent);
    if ((selected && selected->id == connId) || !inputNode.hasFocus()) {
      parent->serverModel->jumpTo(static_cast<int>(connId));
    } else {
      client->unreadChatCount.set(client->unreadChatCount.get() + 1);
    }
    author = ChatParticipant{client->peerId, client->name};
  }
  insertMessage(key, ChatEntry{.text = text, .author = author});
  if (clientMode || currentKey.peerId.empty()) currentKey = key;
  notifyListeners();
}

QCoro::Task<> ChatModel::showChatPage(MessageKey key) {
  if (isConnManager) {
    if (!isShowCMSidePage_) co_await toggleCMChatPage(key);
  } else if (isChatOverlayHidden()) {
    toggleChatOverlay(std::nullopt);
  }
}

void ChatModel::toggleChatOverlay(std::optional<QPointF> chatInitPos) {
  if (isChatOverlayHidden()) {
    showChatWindowOverlay(chatInitPos);
  } else {
    hideChatWindowOverlay();
  }
}

void ChatModel::showChatWindowOverlay(std::optional<QPointF> chatInitPos) {
  if (chatWindowEntry) return;
  chatWindowActive.set(true);
  if (std::shared_ptr<FFI> session = parent_.lock()) session->view().showChat(chatInitPos.value_or(chatWindowPosition));
}

void ChatModel::hideChatWindowOverlay() {
  if (!chatWindowEntry) return;
  if (std::shared_ptr<FFI> session = parent_.lock()) session->view().hideChat();
}

void ChatModel::setOverlayState(std::shared_ptr<widgets::BlockableOverlayState> state,
                                const std::shared_ptr<engine::Observable<bool>>& middleBlocked) {
  overlayState = std::move(state);
  std::weak_ptr<engine::Observable<bool>> blocked = middleBlocked;
  overlayWatch_ = middleBlocked->listen([this, blocked] {
    if (auto flag = blocked.lock(); flag && !flag->get()) chatWindowActive.set(false);
  });
}

void ChatModel::setChatWindowPosition(QPointF position) {
  chatWindowPosition = position;
  notifyListeners();
}

void ChatModel::requestChatInputFocus() {
  engine::singleShot(&timers_, std::chrono::milliseconds(100), [this] {
    if (inputNode.hasListeners() && inputNode.canRequestFocus()) inputNode.requestFocus();
  });
}

QCoro::Task<> ChatModel::toggleCMChatPage(MessageKey key) {
  ChatModel& global = *models::globalFFI(window_).chatModel;
  if (!(global.currentKey == key)) global.changeCurrentKey(key);
  bool done = co_await toggleCMSidePage();
  (void)done;
}

QCoro::Task<bool> ChatModel::toggleCMSidePage() {
  if (sidePageBusy_) co_return false;
  sidePageBusy_ = true;
  auto alive = guardSession(parent_).checked();
  engine::Engine& window = window_;
  if (isShowCMSidePage_) {
    isShowCMSidePage_ = false;
    notifyListeners();
    co_await alive(showAndResize(window, kCmWidth, kCmHeight));
  } else {
    if (auto parent = parent_.lock()) {
      if (auto client = selectedTabClient(*parent)) client->unreadChatCount.set(0);
    }
    requestChatInputFocus();
    co_await alive(showAndResize(window, kCmWithSidePageWidth, kCmHeight));
    isShowCMSidePage_ = !isShowCMSidePage_;
    notifyListeners();
  }
  sidePageBusy_ = false;
  co_return true;
}

QCoro::Task<> ChatModel::toggleCMFilePage() {
  bool done = co_await toggleCMSidePage();
  (void)done;
}

std::string chatPageTypeText(ChatPageType type) {
  return type == ChatPageType::mobileMain ? "ChatPageType.mobileMain" : "ChatPageType.desktopCM";
}

std::string voiceCallStatusText(VoiceCallStatus status) {
  switch (status) {
    case VoiceCallStatus::notStarted: return "VoiceCallStatus.notStarted";
    case VoiceCallStatus::waitingForResponse: return "VoiceCallStatus.waitingForResponse";
    case VoiceCallStatus::connected: return "VoiceCallStatus.connected";
    case VoiceCallStatus::incoming: return "VoiceCallStatus.incoming";
  }
  return "";
}

}  // namespace models

#pragma once
// A started session whose dialog stack records what the handlers show, and events dispatched straight
// through the session's dispatcher.
#include <QObject>

#include "engine/manual_clock.h"
#include "main/launch_state.h"
#include "models/dialog_stack.h"
#include "session_fixture.h"

namespace session_test {

struct ShownDialogs {
  std::vector<std::string> record;  // "msgBox <type>|<title>|<text>", "dialog <tag>", "loading <text>", ...
  std::vector<models::MsgBoxActions> msgBoxActions;
  std::vector<models::MessageDialog> dialogs;
  std::vector<std::pair<std::string, std::chrono::milliseconds>> toasts;  // "" for the loading indicator
  int count(const std::string& prefix) const {
    int n = 0;
    for (const auto& line : record) n += line.rfind(prefix, 0) == 0;
    return n;
  }
};

class ShowingDialogs : public models::DialogStack {
 public:
  explicit ShowingDialogs(std::shared_ptr<ShownDialogs> shown) : shown_(std::move(shown)) {}
  void dismissAll() override { shown_->record.push_back("dismissAll"); }
  void dismissByTag(const std::string& tag) override { shown_->record.push_back("dismissByTag " + tag); }
  void msgBox(const QUuid&, const std::string& type, const std::string& title, const std::string& text,
              const std::string&, models::MsgBoxActions actions) override {
    shown_->record.push_back("msgBox " + type + "|" + title + "|" + text);
    shown_->msgBoxActions.push_back(std::move(actions));
  }
  void showLoading(const std::string& text, std::function<void()>) override {
    shown_->record.push_back("loading " + text);
  }
  void showMessageDialog(models::MessageDialog dialog) override {
    shown_->record.push_back("dialog " + dialog.tag);
    shown_->dialogs.push_back(std::move(dialog));
  }
  void showToast(const std::string& text, std::chrono::milliseconds duration, bool) override {
    shown_->toasts.emplace_back(text, duration);
  }
  void showLoadingToast(std::chrono::milliseconds duration) override { shown_->toasts.emplace_back("", duration); }

 private:
  std::shared_ptr<ShownDialogs> shown_;
};

class SessionEventsTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    auto shown = this->shown;
    models::dialogStackFactory(window()) = [shown](engine::Engine&) {
      return std::make_unique<ShowingDialogs>(shown);
    };
    main::launchState(window()).currentDesktopType = consts::DesktopType::remote;
  }
  // Dispatches the event and runs its handling to the end.
  void dispatch(models::FFI& session, nlohmann::json event) {
    models::FfiModel::Dispatcher dispatcher = session.ffiModel->startEventListener(session.sessionId, "123");
    run(dispatcher(std::move(event)));
  }
  void applyPeerInfo(models::FFI& session, nlohmann::json event) {
    run(session.ffiModel->handlePeerInfo(std::move(event), "123", false));
  }
  static nlohmann::json peerInfo(const std::string& displays, const std::string& platform = "Linux",
                                 const std::string& current = "0") {
    return {{"name", "peer_info"},    {"version", "1.4.6"},        {"username", "ann"},
            {"hostname", "box"},      {"platform", platform},      {"current_display", current},
            {"displays", displays},   {"features", R"({"privacy_mode":false})"}};
  }
  std::vector<nlohmann::json> sizesSent() { return argsOf("session_set_size"); }

  std::shared_ptr<ShownDialogs> shown = std::make_shared<ShownDialogs>();
};

}  // namespace session_test

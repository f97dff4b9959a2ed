#pragma once
// TerminalModel: one remote terminal of a terminal session, bound to its emulator. Input typed before the
// peer confirmed the terminal is queued and sent after the confirmation; output that arrives before the view
// has a size is held (at most 8 192 UTF-16 units, oldest dropped first) and written once the view is ready;
// replayed output of a reattached terminal is written without letting the emulator answer its queries.
// Every input of a model reaches the core through one ordered chain.
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "engine/reactive.h"
#include "models/terminal_emulator.h"

namespace models {

class FFI;

class TerminalModel : public engine::ChangeNotifier, public std::enable_shared_from_this<TerminalModel> {
 public:
  static constexpr int kMaxBufferedChars = 8192;

  TerminalModel(const std::shared_ptr<FFI>& session, int64_t terminalId);
  ~TerminalModel() override;

  const std::string peerId;
  const int64_t terminalId;
  terminal::TerminalEmulator terminal;
  terminal::TerminalController terminalController;
  std::function<void(int columns, int rows, int cellWidth, int cellHeight)> onViewResized;
  std::function<void()> onTerminalClosed;

  bool opened() const { return opened_; }
  bool disposed() const { return disposed_; }
  bool viewReady() const { return viewReady_; }
  const std::vector<std::string>& inputQueue() const { return inputQueue_; }
  const std::vector<QString>& outputChunks() const { return outputChunks_; }
  int bufferedChars() const { return bufferedChars_; }

  // Asks the core to open the remote terminal (again only with force) and waits at most 5 s; failures logged.
  QCoro::Task<> openTerminal(bool force = false);
  // The session (re)connected: its dialogs go and the terminal opens (again, when it was open).
  void onReady();
  // Asks the core to close the remote terminal, waiting at most 3 s; the model is closed afterwards.
  QCoro::Task<> closeTerminal();
  void handleTerminalResponse(const nlohmann::json& event);
  void dispose();
  // The output gate: now when the view is ready, else held.
  void writeToTerminal(const QString& text, bool suppressTerminalOutput = false);

  static int64_t getTerminalIdFromEvt(const nlohmann::json& event);
  static int64_t getExitCodeFromEvt(const nlohmann::json& event);
  static bool getSuccessFromEvt(const nlohmann::json& event);

 private:
  struct Send {
    std::string text;
    bool buffered = false;     // from the queue of input typed before the terminal opened
    bool notifyAfter = false;  // the queue's last text: listeners hear when it went
  };

  void onInput(const std::string& text);
  void onResize(int columns, int rows, int cellWidth, int cellHeight);
  void handleOpened(const nlohmann::json& event);
  void handleData(const nlohmann::json& event);
  void writeChunk(const QString& text, bool suppress);
  void scheduleReadinessCheck();
  void markViewReady();
  void send(std::vector<Send> texts);
  static QCoro::Task<> pumpSends(std::weak_ptr<TerminalModel> weak);
  static QCoro::Task<> resizeRemote(std::weak_ptr<TerminalModel> weak, int columns, int rows);
  void restorePersistentSessions(const nlohmann::json& event);

  std::weak_ptr<FFI> session_;
  bool opened_ = false;
  bool disposed_ = false;
  std::vector<std::string> inputQueue_;
  std::vector<QString> outputChunks_;
  std::vector<bool> outputChunkSuppress_;
  int bufferedChars_ = 0;
  bool viewReady_ = false;
  bool markScheduled_ = false;
  bool suppressingOutput_ = false;
  bool replayPending_ = false;
  std::deque<Send> sends_;
  bool sending_ = false;
};

}  // namespace models

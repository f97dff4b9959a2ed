#pragma once
// TerminalModel: one remote terminal of a terminal session, bound to its emulator. Input typed before the
// peer confirmed the terminal is queued and sent after the confirmation; output that arrives before the view
// has a size is held (at most 8 192 UTF-16 units, oldest dropped first) and written once the view is ready;
// replayed output of a reattached terminal is written without letting the emulator answer its queries; a
// character whose bytes two events split is written whole, with the second.
// Output for a ready view is fed to the emulator in slices of at most kFeedSlice per loop turn; what waits is
// bounded: past kHighWater unfed bytes, or past kTurnEvents pieces of output in one loop turn (each costs its
// handling, however small), the peer's output is paused; below kLowWater, on a later turn, it resumes. Every input
// of a model reaches the core through one ordered chain, each send after the answer of the one before (a send
// unanswered past kSendLimit is logged); at most kInputLimit bytes wait in it and in the queue before the
// terminal opened: a text past that is refused whole, with a line in the terminal.
#include <QByteArray>
#include <QString>
#include <chrono>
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
  static constexpr std::chrono::milliseconds kFeedSlice{8};
  static constexpr qsizetype kHighWater = 128 << 10;
  static constexpr qsizetype kLowWater = 32 << 10;
  static constexpr int kTurnEvents = 256;
  static constexpr std::chrono::milliseconds kSendLimit{3000};
  static constexpr size_t kInputLimit = 16u << 20;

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
  // Output of the ready view not yet written into the emulator, in bytes.
  qsizetype unfedBytes() const { return unfedBytes_; }
  // The peer was asked to hold its output back.
  bool outputPaused() const { return outputPaused_; }

  // Asks the core to open the remote terminal (again only with force) and waits at most 5 s; failures logged.
  QCoro::Task<> openTerminal(bool force = false);
  // The session (re)connected: its dialogs go and the terminal opens (again, when it was open).
  void onReady();
  // Asks the core to close the remote terminal, waiting at most 3 s; the model is closed afterwards, also
  // when the session object is gone.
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
  // The bytes up to their last whole UTF-8 character; an unfinished one waits for the next event's bytes.
  QByteArray wholeCharacters(QByteArray bytes);
  void feed(QByteArray bytes, bool suppress);
  void feedSlice();
  void writeNow(const char* bytes, size_t length, bool suppress);
  void pauseOutput(bool pause);
  void resumeWhenTakenIn();
  static QCoro::Task<> askPause(std::weak_ptr<TerminalModel> weak, bool pause);
  // A send failed: with the session closed or gone, the terminal says so once.
  void showSendFailure(const std::string& message);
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
  QByteArray partialCharacter_;
  std::deque<Send> sends_;
  bool sending_ = false;
  size_t waitingInput_ = 0;  // bytes of inputQueue_, sends_ and the send on its way
  bool sendErrorShown_ = false;
  struct Unfed {
    QByteArray bytes;
    bool suppress = false;
  };
  std::deque<Unfed> unfed_;
  qsizetype unfedOffset_ = 0;  // bytes of the first entry already written
  qsizetype unfedBytes_ = 0;
  std::chrono::steady_clock::duration turnSpent_{};  // feeding time in this loop turn
  int turnEvents_ = 0;                               // pieces of output queued in this loop turn
  bool nextTurnPosted_ = false;
  bool feeding_ = false;
  bool outputPaused_ = false;
  bool pauseErrorLogged_ = false;
};

}  // namespace models

/*
 * Moves data between one remote terminal and its emulator, in both directions and in bounded
 * amounts. Text from the emulator enters at onInput, waits in inputQueue_ until an opened event,
 * then leaves through sends_ and a single running pumpSends. Peer events enter at
 * handleTerminalResponse; their bytes are cut at whole characters, held in outputChunks_ until the
 * view is ready, and from then on pass through unfed_ and feedSlice into the emulator. The
 * emulator answers synchronously from inside a write, so onInput and feed can be entered while
 * feedSlice is running; suppressingOutput_ and feeding_ cover those cases.
 */
#include "models/terminal_model.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "generated_bridge/error_message.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/session_view.h"
#include "utils/inter_window.h"
#include "utils/launch_state.h"
#include "utils/timed_wait.h"

namespace models {
namespace {

using namespace std::chrono_literals;

// An opened event with exactly this message counts as a replay even without the
// replay_terminal_output flag, so the text has to match the sender's letter for letter.
constexpr const char* kReconnectedMessage = "Reconnected to existing terminal with pending output";
// What one write into the emulator takes at most, so that a slice ends near its time.
constexpr qsizetype kFeedPiece = 2048;

void log(const std::string& text) { qInfo().noquote() << QString::fromStdString("[TerminalModel] " + text); }

// A string comes back bare, since dump would put JSON quotes around it; other values come back as
// their JSON text, such as 5 or null.
std::string valueText(const nlohmann::json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::string typeName(const nlohmann::json& value) { return value.type_name(); }

// "terminal_id" and "exit_code" read alike.
int64_t integerField(const nlohmann::json& event, const std::string& key) {
  // Every path that yields no number logs the reason and returns 0, so a caller cannot tell a bad
  // field from a real 0. A fractional number such as 1.0 counts as an unexpected type.
  auto it = event.find(key);
  if (it == event.end()) {
    log("Event does not contain " + key);
    return 0;
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_string()) {
    const std::string& text = it->get_ref<const std::string&>();
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character that does not fit, so the end is
    // compared too: "12" gives 12 and "-3" gives -3, while "12ab", " 3" and "+3" are refused. A
    // number too large for 64 bits is refused through the error code.
    if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return value;
    log("Failed to parse " + key + " as integer: " + text + ". Expected a numeric string.");
    return 0;
  }
  log("Unexpected " + key + " type: " + typeName(*it) + ", value: " + valueText(*it) + ". Expected int or String.");
  return 0;
}

std::vector<uint8_t> bytesOf(const nlohmann::json& list) {
  std::vector<uint8_t> bytes;
  bytes.reserve(list.size());
  // The cast keeps the low eight bits, so -1 becomes 255 and 256 becomes 0. An element that is not
  // a number throws, which handleData catches and logs, dropping that event's data.
  for (const nlohmann::json& value : list) bytes.push_back(static_cast<uint8_t>(value.get<int64_t>()));
  return bytes;
}

}  // namespace

// The callbacks capture a plain this because weak_from_this is still empty inside a constructor.
// The emulator is a member, so it does not outlive the model they point to.
TerminalModel::TerminalModel(const std::shared_ptr<FFI>& session, int64_t id)
    : peerId(session->id), terminalId(id), session_(session) {
  terminal.onOutput = [this](const std::string& text) { onInput(text); };
  terminal.onResize = [this](int columns, int rows, int cellWidth, int cellHeight) {
    onResize(columns, rows, cellWidth, cellHeight);
  };
}

TerminalModel::~TerminalModel() {
  terminal.onOutput = nullptr;
  terminal.onResize = nullptr;
}

int64_t TerminalModel::getTerminalIdFromEvt(const nlohmann::json& event) { return integerField(event, "terminal_id"); }

int64_t TerminalModel::getExitCodeFromEvt(const nlohmann::json& event) { return integerField(event, "exit_code"); }

bool TerminalModel::getSuccessFromEvt(const nlohmann::json& event) {
  auto it = event.find("success");
  if (it == event.end()) {
    log("Event does not contain success");
    return false;
  }
  if (it->is_boolean()) return it->get<bool>();
  // Only the word counts, in any case: "True" is success, while "1" and "yes" are not.
  if (it->is_string()) return QString::fromStdString(it->get<std::string>()).toLower() == "true";
  log("Unexpected success type: " + typeName(*it) + ", value: " + valueText(*it) + ". Expected bool or String.");
  return false;
}

void TerminalModel::onInput(const std::string& text) {
  if (suppressingOutput_) return;
  // The text is taken whole or refused whole, so the shell does not receive the first half of a
  // paste. waitingInput_ covers both queues and the send on its way, hence the limit holds before
  // and after the terminal opens.
  if (waitingInput_ + text.size() > kInputLimit) {
    const std::string refused = "Input of " + std::to_string(text.size()) + " bytes refused: " +
                                std::to_string(waitingInput_) + " bytes still wait for the shell (at most " +
                                std::to_string(kInputLimit >> 20) + " MiB)";
    log(refused);
    writeToTerminal(QString::fromStdString("\r\nTerminal error: " + refused + "\r\n"));
    return;
  }
  // Counted once here, whichever queue the text enters; pumpSends takes the bytes off after the
  // send was answered or failed.
  waitingInput_ += text.size();
  if (opened_) {
    send({{text}});
    return;
  }
  log("Terminal not opened yet, buffering input");
  inputQueue_.push_back(text);
}

void TerminalModel::send(std::vector<Send> texts) {
  for (Send& text : texts) sends_.push_back(std::move(text));
  // A running pump finds the new texts itself on its next round. sending_ is set before the
  // coroutine is spawned, so that a second call cannot start another pump, which would break the
  // order of the sends.
  if (sending_ || sends_.empty()) return;
  sending_ = true;
  engine::spawn(pumpSends(weak_from_this()));
}

// One send at a time, each after the answer of the one before, so that the core gets them in the order typed
// whenever it answers; past kSendLimit the wait is logged once and goes on.
QCoro::Task<> TerminalModel::pumpSends(std::weak_ptr<TerminalModel> weak) {
  std::shared_ptr<TerminalModel> self = weak.lock();
  if (!self) co_return;
  std::shared_ptr<FFI> session = self->session_.lock();
  engine::LifetimeGuard alive = guardSession(self->session_);
  alive.watch(weak);
  // From here on the pump holds the model only weakly and locks it again for each step, so that a
  // send waiting for its answer does not keep a dropped model alive.
  self.reset();
  if (!session) co_return;
  engine::Engine& window = session->window();
  const QUuid sessionId = session->sessionId;
  session.reset();
  while (true) {
    std::shared_ptr<TerminalModel> model = weak.lock();
    // The check for an empty queue and the clearing of sending_ have no suspension between them; a
    // text appended later therefore finds sending_ false and starts a new pump.
    if (!model || model->sends_.empty()) {
      if (model) model->sending_ = false;
      co_return;
    }
    Send next = std::move(model->sends_.front());
    model->sends_.pop_front();
    const int32_t id = static_cast<int32_t>(model->terminalId);
    model.reset();
    // The timer's callback has to destroy its own timer, or a repeating timer would log again
    // every 3 seconds. It reaches the timer through a weak pointer, because a strong one would
    // make the timer own itself.
    auto late = std::make_shared<std::unique_ptr<engine::PeriodicTimer>>();
    *late = std::make_unique<engine::PeriodicTimer>(nullptr, kSendLimit, [weakLate = std::weak_ptr(late)] {
      log("sessionSendTerminalInput timed out after 3 seconds; later input waits for its answer");
      if (auto timer = weakLate.lock()) timer->reset();
    });
    try {
      co_await alive(platformFFI(window).ffiBind().sessionSendTerminalInput(sessionId, id, next.text));
    } catch (const std::exception& error) {
      // A failed text is not sent again; the loop goes on with the next one.
      log(std::string(next.buffered ? "Error sending buffered input: " : "Error sending terminal input: ") +
          error.what());
      if (auto failed = weak.lock()) failed->showSendFailure(bridge::messageOf(error));
    }
    late->reset();
    if (auto sent = weak.lock()) {
      // dispose may have set the count to 0 while this send was on its way. Without the min, 0
      // minus 5 would wrap to a huge unsigned number and onInput would refuse everything.
      sent->waitingInput_ -= std::min(sent->waitingInput_, next.text.size());
      if (next.notifyAfter) sent->notifyListeners();
    }
  }
}

void TerminalModel::onResize(int columns, int rows, int cellWidth, int cellHeight) {
  const std::string size = std::to_string(columns) + "x" + std::to_string(rows) + " (pixel: " +
                           std::to_string(cellWidth) + "x" + std::to_string(cellHeight) + ")";
  if (columns < 1 || rows < 1 || cellWidth < 1 || cellHeight < 1) {
    log("Invalid terminal dimensions: " + size);
    return;
  }
  log("Terminal resized to " + size);
  if (onViewResized) onViewResized(columns, rows, cellWidth, cellHeight);
  // A size is known now, so the view can become ready after its next frame.
  if (!viewReady_) scheduleReadinessCheck();
  // Before the terminal is open the size is not sent; openTerminal reads the emulator's current
  // size instead.
  if (opened_) engine::spawn(resizeRemote(weak_from_this(), columns, rows));
}

QCoro::Task<> TerminalModel::resizeRemote(std::weak_ptr<TerminalModel> weak, int columns, int rows) {
  std::shared_ptr<TerminalModel> self = weak.lock();
  std::shared_ptr<FFI> session = self ? self->session_.lock() : nullptr;
  if (!session) co_return;
  engine::LifetimeGuard alive = guardSession(session);
  try {
    // The bridge takes rows before columns, the reverse of this function's parameters.
    co_await alive(platformFFI(session->window())
                       .ffiBind()
                       .sessionResizeTerminal(session->sessionId, static_cast<int32_t>(self->terminalId),
                                              static_cast<uint32_t>(rows), static_cast<uint32_t>(columns)));
  } catch (const std::exception& error) {
    log(std::string("Error resizing terminal: ") + error.what());
  }
}

QCoro::Task<> TerminalModel::openTerminal(bool force) {
  if (opened_ && !force) co_return;
  std::shared_ptr<FFI> session = session_.lock();
  if (!session) co_return;
  engine::LifetimeGuard alive = guardSession(session);
  alive.watch(weak_from_this());
  const uint32_t rows = static_cast<uint32_t>(terminal.viewHeight() < 1 ? 24 : terminal.viewHeight());
  const uint32_t columns = static_cast<uint32_t>(terminal.viewWidth() < 1 ? 80 : terminal.viewWidth());
  const QUuid sessionId = session->sessionId;
  log("Opening terminal " + std::to_string(terminalId) + ", sessionId: " +
      sessionId.toString(QUuid::WithoutBraces).toStdString() + ", size: " + std::to_string(columns) + "x" +
      std::to_string(rows));
  // The call is made while the session is at hand, and the session is released before the wait, so
  // that up to 5 seconds of waiting do not keep it alive.
  QCoro::Task<> opening =
      platformFFI(session->window()).ffiBind().sessionOpenTerminal(sessionId, static_cast<int32_t>(terminalId), rows, columns);
  session.reset();
  try {
    co_await alive(utils::withTimeout(std::move(opening), 5s, "sessionOpenTerminal timed out after 5 seconds"));
    log("sessionOpenTerminal called successfully");
  } catch (const utils::TimedOut& error) {
    // A timeout is also shown in the terminal, other failures are only logged. Success does not
    // set opened_ either: that waits for the peer's opened event in handleOpened.
    log(std::string("Error calling sessionOpenTerminal: ") + error.what());
    writeToTerminal("Failed to open terminal: Connection timeout\r\n");
  } catch (const std::exception& error) {
    log(std::string("Error calling sessionOpenTerminal: ") + error.what());
  }
}

void TerminalModel::onReady() {
  if (std::shared_ptr<FFI> session = session_.lock()) session->view().closeAllDialogs();
  // The task is passed as a parameter and not captured: a parameter is moved into the coroutine's
  // frame, while captures would die with the temporary lambda at the first suspension.
  engine::spawn([](QCoro::Task<> opening) -> QCoro::Task<> {
    try {
      co_await std::move(opening);
    } catch (const std::exception& error) {
      log(std::string("Error opening terminal: ") + error.what());
    }
  }(openTerminal(opened_)));
}

QCoro::Task<> TerminalModel::closeTerminal() {
  if (!opened_) co_return;
  if (std::shared_ptr<FFI> session = session_.lock()) {
    engine::LifetimeGuard alive = session->windowGuard();
    alive.watch(weak_from_this());
    QCoro::Task<> closing = platformFFI(session->window())
                                .ffiBind()
                                .sessionCloseTerminal(session->sessionId, static_cast<int32_t>(terminalId));
    session.reset();
    try {
      co_await alive(utils::withTimeout(std::move(closing), 3s, "sessionCloseTerminal timed out after 3 seconds"));
      log("sessionCloseTerminal called successfully");
    } catch (const std::exception& error) {
      log(std::string("Error calling sessionCloseTerminal: ") + error.what());
    }
  } else {
    log("Error calling sessionCloseTerminal: the session is gone");
  }
  // Reached after success, failure, timeout or a missing session alike. Text typed from now on
  // goes to inputQueue_ again until another opened event.
  opened_ = false;
  notifyListeners();
}

void TerminalModel::handleTerminalResponse(const nlohmann::json& event) {
  auto type = event.find("type");
  const std::string kind = type != event.end() && type->is_string() ? type->get<std::string>() : std::string();
  // An event without a readable id counts as id 0, so a model with another id ignores it.
  const int64_t id = getTerminalIdFromEvt(event);
  if (id != terminalId) {
    log("Ignoring event for terminal " + std::to_string(id) + " (not mine)");
    return;
  }
  if (kind == "opened") {
    handleOpened(event);
  } else if (kind == "data") {
    handleData(event);
  } else if (kind == "closed") {
    writeToTerminal(QString::fromStdString("\r\nTerminal closed with exit code: " +
                                           std::to_string(getExitCodeFromEvt(event)) + "\r\n"));
    // Cleared before anyone is told, so that listeners and onTerminalClosed already see the
    // terminal as closed.
    opened_ = false;
    notifyListeners();
    if (onTerminalClosed) onTerminalClosed();
  } else if (kind == "error") {
    auto message = event.find("message");
    const std::string text = message == event.end() ? "Unknown error" : valueText(*message);
    writeToTerminal(QString::fromStdString("\r\nTerminal error: " + text + "\r\n"));
  }
}

void TerminalModel::handleOpened(const nlohmann::json& event) {
  const bool success = getSuccessFromEvt(event);
  auto messageField = event.find("message");
  const std::string message = messageField == event.end() ? std::string() : valueText(*messageField);
  auto serviceField = event.find("service_id");
  const std::string serviceId = serviceField == event.end() ? "null" : valueText(*serviceField);
  log(std::string("Terminal opened response: success=") + (success ? "true" : "false") + ", message=" + message +
      ", service_id=" + serviceId);
  // A refusal leaves opened_ and the queued input as they were; the input can still go out after a
  // later successful opening.
  if (!success) {
    writeToTerminal(QString::fromStdString("Failed to open terminal: " + message + "\r\n"));
    return;
  }
  opened_ = true;
  auto replay = event.find("replay_terminal_output");
  // Marks just the next event that carries data: handleData takes the flag and clears it.
  replayPending_ = (replay != event.end() && replay->is_boolean() && replay->get<bool>()) || message == kReconnectedMessage;
  // onResize normally starts this check. Here it also covers a view whose size has not changed, as
  // the emulator has 80 x 24 from the start.
  if (!viewReady_ && terminal.viewWidth() >= 1 && terminal.viewHeight() >= 1) scheduleReadinessCheck();

  std::vector<std::string> queued;
  queued.swap(inputQueue_);
  std::vector<Send> texts;
  // The texts go straight to send and not through onInput, which would add their bytes to
  // waitingInput_ a second time.
  for (std::string& text : queued) texts.push_back({std::move(text), true, false});
  if (texts.empty()) {
    notifyListeners();
  } else {
    // With queued input, listeners are told once its last text was answered or failed; with none,
    // they are told at once.
    texts.back().notifyAfter = true;
    send(std::move(texts));
  }
  restorePersistentSessions(event);
}

void TerminalModel::restorePersistentSessions(const nlohmann::json& event) {
  std::shared_ptr<FFI> session = session_.lock();
  if (!session) return;
  auto field = event.find("persistent_sessions");
  nlohmann::json ids = nlohmann::json::array();
  if (field != event.end() && field->is_array()) {
    for (const nlohmann::json& entry : *field) {
      // Keeps the sessions that have no model here yet: with [1, 2, 3] reported and 1 in
      // terminalModels, the window is asked to restore [2, 3].
      if (entry.is_number_integer() && !session->terminalModels.count(entry.get<int64_t>())) ids.push_back(entry);
    }
  }
  const std::optional<int64_t> windowId = utils::launchState(session->window()).currentWindowId;
  if (ids.empty() || !windowId) return;
  nlohmann::ordered_json arguments;
  arguments["peer_id"] = peerId;
  arguments["persistent_sessions"] = ids;
  engine::EncodableValue argument = arguments.dump();
  engine::spawn([](QCoro::Task<engine::EncodableValue> call) -> QCoro::Task<> {
    engine::EncodableValue answer = co_await std::move(call);
    (void)answer;
  }(utils::invokeWindow(session->window(), *windowId, "restore_terminal_sessions", std::move(argument))));
}

void TerminalModel::handleData(const nlohmann::json& event) {
  auto field = event.find("data");
  if (field == event.end() || field->is_null()) return;
  // Taken before decoding, so a replay event that fails to decode does not silence the answers to
  // the live output after it. An event with no data returns earlier and leaves the flag set.
  const bool suppress = replayPending_;
  replayPending_ = false;
  try {
    QByteArray bytes;
    if (field->is_string()) {
      const QByteArray raw = QByteArray::fromStdString(field->get<std::string>());
      // Decoding is strict, so that plain text can be told from Base64: "aGk=" becomes "hi", while
      // "hi!" contains an illegal character and is used as it stands.
      const QByteArray::FromBase64Result decoded =
          QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
      bytes = decoded ? *decoded : raw;
    } else if (field->is_array()) {
      const std::vector<uint8_t> list = bytesOf(*field);
      bytes = QByteArray(reinterpret_cast<const char*>(list.data()), static_cast<qsizetype>(list.size()));
    } else {
      log("Unknown data type: " + typeName(*field));
      return;
    }
    bytes = wholeCharacters(std::move(bytes));
    // Valid UTF-8 reads back as the same bytes; anything else goes through the decoder's replacements.
    if (viewReady_ && bytes.isValidUtf8()) {
      feed(std::move(bytes), suppress);
    } else {
      writeToTerminal(QString::fromUtf8(bytes), suppress);
    }
  } catch (const std::exception& error) {
    log(std::string("Failed to process terminal data: ") + error.what());
  }
}

QByteArray TerminalModel::wholeCharacters(QByteArray bytes) {
  if (!partialCharacter_.isEmpty()) {
    bytes.prepend(partialCharacter_);
    partialCharacter_.clear();
  }
  // The last lead byte among the final four: held back when its sequence is not complete yet.
  const qsizetype size = bytes.size();
  // Example: E2 82 ends in a continuation byte, which is skipped; E2 asks for 3 bytes and only 2
  // are there, so both are held. When AC arrives, E2 82 AC is complete and passes. At most 3 bytes
  // are ever held, and bytes that cannot start a character count as length 1 and pass on to the
  // decoder.
  for (qsizetype at = size - 1; at >= 0 && at >= size - 4; --at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if ((byte & 0xC0) == 0x80) continue;
    const qsizetype length = byte >= 0xF0 && byte <= 0xF4   ? 4
                             : byte >= 0xE0 && byte < 0xF0 ? 3
                             : byte >= 0xC2 && byte < 0xE0 ? 2
                                                           : 1;
    if (size - at < length) {
      partialCharacter_ = bytes.mid(at);
      bytes.truncate(at);
    }
    break;
  }
  return bytes;
}

void TerminalModel::writeToTerminal(const QString& text, bool suppressTerminalOutput) {
  if (viewReady_) {
    feed(text.toUtf8(), suppressTerminalOutput);
    return;
  }
  // A text that fills the buffer by itself replaces everything held, and only its last 8192 units
  // stay.
  if (text.size() >= kMaxBufferedChars) {
    outputChunks_ = {text.right(kMaxBufferedChars)};
    outputChunkSuppress_ = {suppressTerminalOutput};
    bufferedChars_ = kMaxBufferedChars;
    return;
  }
  outputChunks_.push_back(text);
  outputChunkSuppress_.push_back(suppressTerminalOutput);
  bufferedChars_ += static_cast<int>(text.size());
  // Whole chunks are dropped from the front: 5000, 3000 and 2000 units make 10000, so the 5000 go
  // and 5000 remain. The flags are erased in step, because a chunk and its flag share an index.
  while (bufferedChars_ > kMaxBufferedChars && outputChunks_.size() >= 2) {
    bufferedChars_ -= static_cast<int>(outputChunks_.front().size());
    outputChunks_.erase(outputChunks_.begin());
    outputChunkSuppress_.erase(outputChunkSuppress_.begin());
  }
}

void TerminalModel::feed(QByteArray bytes, bool suppress) {
  if (bytes.isEmpty()) return;
  unfedBytes_ += bytes.size();
  unfed_.push_back({std::move(bytes), suppress});
  ++turnEvents_;
  // Asks once per pause: while outputPaused_ is set, further output is queued without another
  // request.
  if ((unfedBytes_ > kHighWater || turnEvents_ > kTurnEvents) && !outputPaused_) pauseOutput(true);
  feedSlice();
}

void TerminalModel::feedSlice() {
  if (feeding_) return;  // a write inside a write: its bytes wait their turn behind the current ones
  feeding_ = true;
  const auto started = std::chrono::steady_clock::now();
  // Includes the time earlier calls spent in this loop turn, so many small events share one 8 ms
  // budget. It is checked between pieces, so a slice can run over by the length of one write.
  auto spent = [&] { return turnSpent_ + (std::chrono::steady_clock::now() - started); };
  try {
    while (!unfed_.empty() && spent() < kFeedSlice) {
      // The local copy also keeps the bytes alive through writeNow, since the entry may be popped
      // before the write. An entry of 5000 bytes goes out as pieces of 2048, 2048 and 904.
      const QByteArray bytes = unfed_.front().bytes;  // shared, not copied
      const bool suppress = unfed_.front().suppress;
      const qsizetype length = std::min(kFeedPiece, bytes.size() - unfedOffset_);
      const qsizetype at = unfedOffset_;
      // The position moves on before the write, because the write can call feed again and change
      // the queue and its counters; a piece whose write throws is not written twice.
      unfedOffset_ += length;
      unfedBytes_ -= length;
      if (unfedOffset_ == bytes.size()) {
        unfed_.pop_front();
        unfedOffset_ = 0;
      }
      writeNow(bytes.constData() + at, static_cast<size_t>(length), suppress);
    }
  } catch (...) {
    // Left set, this flag would make every later slice return at once.
    feeding_ = false;
    throw;
  }
  feeding_ = false;
  turnSpent_ = spent();
  resumeWhenTakenIn();
  if (nextTurnPosted_) return;
  // Posted even when nothing is left to feed, because the turn's time and event counts have to go
  // back to zero.
  nextTurnPosted_ = true;  // the budget is per loop turn: the next turn starts afresh and goes on feeding
  std::weak_ptr<TerminalModel> weak = weak_from_this();
  engine::post(QCoreApplication::instance(), [weak] {
    std::shared_ptr<TerminalModel> self = weak.lock();
    if (!self) return;
    self->nextTurnPosted_ = false;
    self->turnSpent_ = {};
    self->turnEvents_ = 0;
    if (self->unfed_.empty()) {
      self->resumeWhenTakenIn();
    } else {
      self->feedSlice();
    }
  });
}

void TerminalModel::resumeWhenTakenIn() {
  // The gap between the marks keeps the peer from being switched back and forth: paused above
  // 131072 bytes, it resumes only below 32768. After more than 256 pieces in one turn it also
  // waits for the next turn's reset.
  if (outputPaused_ && unfedBytes_ < kLowWater && turnEvents_ <= kTurnEvents) pauseOutput(false);
}

void TerminalModel::writeNow(const char* bytes, size_t length, bool suppress) {
  if (!suppress) {
    terminal.write(std::string_view(bytes, length));
    return;
  }
  // The flag covers just this synchronous write, so keys typed between two slices of a replay
  // still go out. The former value is put back, not false, so that a nested write does not end the
  // outer one's silence.
  const bool before = suppressingOutput_;
  suppressingOutput_ = true;
  try {
    terminal.write(std::string_view(bytes, length));
  } catch (...) {
    suppressingOutput_ = before;
    throw;
  }
  suppressingOutput_ = before;
}

void TerminalModel::pauseOutput(bool pause) {
  // Set before the request is answered, so the rest of the model acts on the new state at once; a
  // failed request does not change it back.
  outputPaused_ = pause;
  engine::spawn(askPause(weak_from_this(), pause));
}

QCoro::Task<> TerminalModel::askPause(std::weak_ptr<TerminalModel> weak, bool pause) {
  std::shared_ptr<TerminalModel> self = weak.lock();
  std::shared_ptr<FFI> session = self ? self->session_.lock() : nullptr;
  if (!session) co_return;
  engine::LifetimeGuard alive = session->windowGuard();
  const int32_t id = static_cast<int32_t>(self->terminalId);
  QCoro::Task<> asking = platformFFI(session->window()).ffiBind().sessionPauseTerminalOutput(session->sessionId, id, pause);
  self.reset();
  session.reset();
  try {
    co_await alive(std::move(asking));
  } catch (const std::exception& error) {
    std::shared_ptr<TerminalModel> failed = weak.lock();
    if (failed && !failed->pauseErrorLogged_) {
      failed->pauseErrorLogged_ = true;
      log(std::string("Error pausing terminal output: ") + error.what());
    }
  }
}

void TerminalModel::showSendFailure(const std::string& message) {
  std::shared_ptr<FFI> session = session_.lock();
  if (sendErrorShown_ || (session && !session->closed)) return;
  sendErrorShown_ = true;
  writeToTerminal(QString::fromStdString("\r\nTerminal error: " + message + "\r\n"));
}

void TerminalModel::scheduleReadinessCheck() {
  // At most one check waits at a time; markScheduled_ is cleared when the callback runs.
  if (disposed_ || viewReady_ || markScheduled_) return;
  markScheduled_ = true;
  std::weak_ptr<TerminalModel> weak = weak_from_this();
  terminal.runAfterNextFrame([weak] {
    std::shared_ptr<TerminalModel> self = weak.lock();
    if (!self) return;
    self->markScheduled_ = false;
    // Checked again, because the model may have been disposed or become ready between the
    // scheduling and the frame.
    if (!self->disposed_ && !self->viewReady_ && self->terminal.viewWidth() >= 1 && self->terminal.viewHeight() >= 1) {
      self->markViewReady();
    }
  });
  // Without this request an unchanged terminal might not paint, and the callback would go on
  // waiting for a frame.
  if (terminal.requestFrame) terminal.requestFrame();
}

void TerminalModel::markViewReady() {
  if (viewReady_) return;
  // Set before the flush, so that text written during it joins the feed queue behind the chunks
  // already there instead of going back into the hold buffer.
  viewReady_ = true;
  if (outputChunks_.empty()) return;
  log("Flushing " + std::to_string(bufferedChars_) + " buffered chars (" + std::to_string(outputChunks_.size()) +
      " chunks)");
  std::vector<QString> chunks;
  std::vector<bool> flags;
  chunks.swap(outputChunks_);
  flags.swap(outputChunkSuppress_);
  bufferedChars_ = 0;
  // Oldest first, each chunk with its own flag, so replayed text stays silent and live text held
  // beside it does not.
  for (size_t i = 0; i < chunks.size(); ++i) feed(chunks[i].toUtf8(), flags[i]);
}

void TerminalModel::dispose() {
  if (disposed_) return;
  disposed_ = true;
  inputQueue_.clear();
  outputChunks_.clear();
  outputChunkSuppress_.clear();
  bufferedChars_ = 0;
  markScheduled_ = false;
  replayPending_ = false;
  partialCharacter_.clear();
  // A pump waiting for an answer finds the queue empty on its next round and ends.
  sends_.clear();
  waitingInput_ = 0;
  unfed_.clear();
  unfedOffset_ = 0;
  unfedBytes_ = 0;
  // Lets the peer send again, as no later slice would lift the pause. askPause locks the model
  // through weak_from_this, so dispose has to run while a shared_ptr still owns it; called from
  // the destructor, the request would not go out.
  if (outputPaused_) pauseOutput(false);
  onViewResized = nullptr;
  onTerminalClosed = nullptr;
  dropListeners();
}

}  // namespace models

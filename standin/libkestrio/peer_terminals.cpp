/*
 * Runs shells on pseudo-terminals for a peer's terminal sessions and reports their output and end
 * as "terminal_response" events. observe turns a call into an action on the Shell with that
 * session and terminal id; open starts one or reattaches one kept for the peer. A shell's thread,
 * serve, does all reading and writing on its pty, and callers reach it by changing the Shell under
 * mutex_ and then signalling its eventfd. Closing a session detaches its shells and sends them
 * SIGHUP unless the persistence toggle is on; output of a detached shell collects in pending.
 * stopAll kills the shells and joins their threads.
 */
#include "libkestrio/peer_terminals.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "libkestrio/core_state.h"
#include "libkestrio/core_worker.h"
#include "libkestrio/native_replies.h"
#include "libkestrio/session_registry.h"

extern char** environ;

namespace kestrio::standin {
namespace {

constexpr const char* kPersistentToggle = "terminal-persistent";
constexpr const char* kReconnected = "Reconnected to existing terminal with pending output";
// What a kept shell's output may grow to while no session shows it; the oldest goes first.
constexpr size_t kPendingLimit = 1 << 20;
// Input that may wait for a shell to take it in; a text past it is refused whole.
constexpr size_t kInputLimit = 16u << 20;
// What one "data" event carries at most: a shell's output is read until the pty has no more or this much came.
constexpr size_t kOutputPiece = 64u << 10;

// Three bytes become four characters of six bits each, and a shorter rest is padded with "=". "Hi"
// is 0x48 0x69, so n is 0x486900 and its six-bit groups 18, 6 and 36 give "SGk=".
std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to uint8_t matter where char is signed: a byte from 0x80 up would otherwise spread
    // its sign bit over the other two.
    const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += alphabet[(n >> shift) & 63];
  }
  if (i < bytes.size()) {
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string textArg(const RecordedCall& call, size_t index) {
  if (index >= call.args.size() || !call.args[index].value.is_string()) return {};
  return call.args[index].value.get<std::string>();
}

bool boolArg(const RecordedCall& call, size_t index) {
  return index < call.args.size() && call.args[index].value.is_boolean() && call.args[index].value.get<bool>();
}

// A missing or non-integer argument reads as 0, which as a row or column count is later raised to
// 1.
int intArg(const RecordedCall& call, size_t index) {
  if (index >= call.args.size() || !call.args[index].value.is_number_integer()) return 0;
  return call.args[index].value.get<int>();
}

void postEvent(const std::string& sessionId, nlohmann::json event) {
  event["name"] = "terminal_response";
  // The event is turned into text at once, but the session's streams are looked up when the task
  // runs.
  runOnCoreThread([sessionId, text = event.dump()] {
    CoreState& core = CoreState::instance();
    for (int64_t port : core.streamsAt(sessionId)) core.post(port, successMessage(nlohmann::json::array({0, text})));
  });
}

// Shared by the list in PeerTerminals and by the shell's I/O thread, which keeps it alive after it
// has left the list. The fields that both sides change are guarded by PeerTerminals::mutex_.
struct Shell {
  int master = -1;  // non-blocking
  int wake = -1;    // an eventfd: new input, a resume or a hang-up for the shell's I/O thread
  pid_t pid = -1;
  int32_t terminalId = 0;
  std::string peerId;
  std::string sessionId;  // empty while kept without a session
  std::string pending;    // written while kept
  bool hungUp = false;    // closed by its session: gone for the peer while the shell exits
  bool paused = false;    // its session asked to hold the output back
  std::deque<std::string> input;  // typed and pasted texts not yet handed to the I/O thread, oldest first
  size_t inputBytes = 0;          // their bytes and those of the text being written
  std::thread io;

  // An eventfd takes writes of eight bytes and adds them up, so several signals before the thread
  // reads cost it a single wake-up.
  void signal() const {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake, &one, sizeof one);
  }
};

class PeerTerminals {
 public:
  static PeerTerminals& instance() {
    static PeerTerminals* terminals = new PeerTerminals;  // reader threads may outlive static destruction
    return *terminals;
  }

  void observe(Op operation, const RecordedCall& call) {
    switch (operation) {
      case Op::session_open_terminal:
        open(textArg(call, 0), intArg(call, 1), intArg(call, 2), intArg(call, 3));
        break;
      case Op::session_send_terminal_input: input(textArg(call, 0), intArg(call, 1), textArg(call, 2)); break;
      case Op::session_resize_terminal: resize(textArg(call, 0), intArg(call, 1), intArg(call, 2), intArg(call, 3)); break;
      case Op::session_close_terminal: hangUp(textArg(call, 0), intArg(call, 1)); break;
      case Op::session_pause_terminal_output: pause(textArg(call, 0), intArg(call, 1), boolArg(call, 2)); break;
      case Op::session_close: closeSession(textArg(call, 0)); break;
      default: break;
    }
  }

  void stopAll() {
    std::vector<std::shared_ptr<Shell>> all;
    {
      std::lock_guard lock(mutex_);
      // Emptying the list first means a finishing serve no longer finds its shell there and so
      // does not detach its thread, which leaves the thread joinable for the last loop.
      all.swap(shells_);
      home_.clear();
    }
    for (auto& shell : all) {
      // forkpty makes the child a session and group leader, so the negative pid reaches the
      // shell's whole process group.
      if (shell->pid > 0) ::kill(-shell->pid, SIGKILL);
    }
    {
      std::lock_guard lock(mutex_);
      for (auto& shell : all) {
        shell->paused = false;
        shell->signal();
      }
    }
    // Joined without the lock, because serve takes it on its way out and would otherwise never
    // finish.
    for (auto& shell : all) {
      if (shell->io.joinable()) shell->io.join();
    }
  }

  void setHome(const std::string& path) {
    std::lock_guard lock(mutex_);
    home_ = path;
  }

  size_t count() {
    std::lock_guard lock(mutex_);
    return std::count_if(shells_.begin(), shells_.end(), [](const auto& shell) { return !shell->hungUp; });
  }

 private:
  // Callers hold the lock. Hung-up shells are passed over, so the same terminal id can be opened
  // again while the old shell is still exiting.
  std::shared_ptr<Shell> attached(const std::string& sessionId, int32_t terminalId) {
    for (auto& shell : shells_) {
      if (!shell->hungUp && shell->sessionId == sessionId && shell->terminalId == terminalId) return shell;
    }
    return nullptr;
  }

  // Callers hold the lock. A shell counts as kept while no session shows it, so open attaches or
  // adds its shell to the session before or outside this list, and the answer never names the
  // terminal just opened.
  nlohmann::json keptIds(const std::string& peerId) {
    std::vector<int32_t> ids;
    for (auto& shell : shells_) {
      if (!shell->hungUp && shell->sessionId.empty() && shell->peerId == peerId) ids.push_back(shell->terminalId);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  static nlohmann::json opened(int32_t terminalId, const std::string& message, bool replay, nlohmann::json kept) {
    return {{"type", "opened"},       {"terminal_id", terminalId},        {"success", true},
            {"message", message},     {"service_id", "standin-terminal"}, {"replay_terminal_output", replay},
            {"persistent_sessions", std::move(kept)}};
  }

  void open(const std::string& sessionId, int32_t terminalId, int rows, int columns) {
    const std::optional<SessionInfo> info = sessionInfo(sessionId);
    if (!info) return;  // no session the UI added: nobody to answer
    if (info->kind != SessionKind::Terminal) {
      postEvent(sessionId, {{"type", "opened"}, {"terminal_id", terminalId}, {"success", false},
                            {"message", "Not a terminal session"}});
      return;
    }
    const std::string& peerId = info->peerId;
    std::lock_guard lock(mutex_);
    // Opening a terminal twice in one session only answers again: the running shell and its size
    // stay as they are.
    if (attached(sessionId, terminalId)) {
      postEvent(sessionId, opened(terminalId, "Terminal already open", false, keptIds(peerId)));
      return;
    }
    for (auto& shell : shells_) {
      if (shell->hungUp || !shell->sessionId.empty() || shell->peerId != peerId || shell->terminalId != terminalId) continue;
      // From here on deliver sends output to the session instead of pending. The lock is held
      // until both events below are posted, so fresh output cannot get ahead of the kept output.
      shell->sessionId = sessionId;
      const std::string pending = std::move(shell->pending);
      // A moved-from string has no promised content, so it is emptied explicitly before it can
      // collect output again.
      shell->pending.clear();
      setSize(*shell, rows, columns);
      postEvent(sessionId, opened(terminalId, kReconnected, true, keptIds(peerId)));
      postEvent(sessionId, {{"type", "data"}, {"terminal_id", terminalId}, {"data", base64(pending)}});
      return;
    }
    std::shared_ptr<Shell> shell = start(rows, columns);
    if (!shell) {
      postEvent(sessionId, {{"type", "opened"}, {"terminal_id", terminalId}, {"success", false},
                            {"message", std::string("Failed to start a shell: ") + std::strerror(errno)}});
      return;
    }
    shell->terminalId = terminalId;
    shell->peerId = peerId;
    shell->sessionId = sessionId;
    // Posted before the I/O thread exists, so no output event can be posted ahead of it.
    postEvent(sessionId, opened(terminalId, "Terminal opened", false, keptIds(peerId)));
    shells_.push_back(shell);
    // serve begins by taking the lock held here, so io is assigned before the thread can come to
    // detach it.
    shell->io = std::thread([this, shell] { serve(shell); });
  }

  // Called with the lock held.
  std::shared_ptr<Shell> start(int rows, int columns) {
    const char* shellPath = std::getenv("SHELL");
    const std::string program = shellPath && *shellPath ? shellPath : "/bin/sh";
    const char* home = std::getenv("HOME");
    const std::string directory = !home_.empty() ? home_ : home ? home : "/";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      // Comparing with the "=" included drops TERM alone; a variable such as TERMINFO stays.
      if (std::string_view(*entry).substr(0, 5) != "TERM=") environment.emplace_back(*entry);
    }
    environment.emplace_back("TERM=xterm-256color");
    std::vector<char*> envp;
    // The pointers are taken once environment is complete, since a growing vector moves its
    // strings and would leave them dangling.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(std::max(1, rows));
    size.ws_col = static_cast<unsigned short>(std::max(1, columns));
    auto shell = std::make_shared<Shell>();
    const pid_t pid = forkpty(&shell->master, nullptr, nullptr, &size);
    if (pid < 0) return nullptr;
    if (pid == 0) {
      // Everything that allocates was done before the fork: in a process with several threads the
      // child may only make async-signal-safe calls until execve. A failed chdir shows as exit
      // code 126, a failed execve as 127.
      if (chdir(directory.c_str()) != 0) _exit(126);
      execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
    shell->pid = pid;
    shell->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // serve reads until the pty has no more, so a blocking master would hold its thread in read
    // and keep queued input waiting.
    fcntl(shell->master, F_SETFL, fcntl(shell->master, F_GETFL) | O_NONBLOCK);
    // Keeps shells started later from inheriting this master.
    fcntl(shell->master, F_SETFD, FD_CLOEXEC);
    return shell;
  }

  static void setSize(Shell& shell, int rows, int columns) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(std::max(1, rows));
    size.ws_col = static_cast<unsigned short>(std::max(1, columns));
    ioctl(shell.master, TIOCSWINSZ, &size);
  }

  // Queued for the shell's I/O thread, never written here: the caller is the UI's thread.
  void input(const std::string& sessionId, int32_t terminalId, std::string data) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Shell> shell = attached(sessionId, terminalId);
    if (!shell || data.empty()) return;
    // Counts the queued texts and the unwritten rest of the current one, so room returns as the
    // shell reads. A text that brings the sum to exactly 16 MiB is still taken.
    if (shell->inputBytes + data.size() > kInputLimit) {
      postEvent(sessionId, {{"type", "error"}, {"terminal_id", terminalId},
                            {"message", "Input of " + std::to_string(data.size()) + " bytes refused: " +
                                            std::to_string(shell->inputBytes) + " bytes still wait for the shell (at most " +
                                            std::to_string(kInputLimit >> 20) + " MiB)"}});
      return;
    }
    shell->inputBytes += data.size();
    shell->input.push_back(std::move(data));
    shell->signal();
  }

  void resize(const std::string& sessionId, int32_t terminalId, int rows, int columns) {
    std::lock_guard lock(mutex_);
    if (std::shared_ptr<Shell> shell = attached(sessionId, terminalId)) setSize(*shell, rows, columns);
  }

  void hangUp(const std::string& sessionId, int32_t terminalId) {
    std::lock_guard lock(mutex_);
    if (std::shared_ptr<Shell> shell = attached(sessionId, terminalId)) {
      shell->hungUp = true;
      // Lifts a pause so that the thread goes on reading what the shell still writes on its way
      // out.
      shell->paused = false;
      ::kill(-shell->pid, SIGHUP);
      shell->signal();
    }
  }

  void pause(const std::string& sessionId, int32_t terminalId, bool on) {
    std::lock_guard lock(mutex_);
    if (std::shared_ptr<Shell> shell = attached(sessionId, terminalId)) {
      shell->paused = on;
      if (!on) shell->signal();
    }
  }

  void closeSession(const std::string& sessionId) {
    const std::optional<SessionInfo> info = sessionInfo(sessionId);
    // Asked before the lock is taken. A session without info, or a toggle that is not a boolean
    // true, means its shells are not kept.
    const std::vector<RecordedArg> question = {{"sessionId", sessionId}, {"arg", kPersistentToggle}};
    const std::optional<nlohmann::json> toggle = sessionOptionAnswer(Op::session_get_toggle_option_sync, question);
    const bool keep = info && toggle && toggle->is_boolean() && toggle->get<bool>();
    std::lock_guard lock(mutex_);
    for (auto& shell : shells_) {
      if (shell->sessionId != sessionId) continue;
      // With no session id the shell's further output goes to pending, and its end is not reported
      // to the closed session.
      shell->sessionId.clear();
      shell->paused = false;
      shell->signal();
      if (!keep) ::kill(-shell->pid, SIGHUP);
    }
  }

  // Hands output on, at most kOutputPiece an event: to its session, or kept while it has none.
  void deliver(Shell& shell, const char* bytes, size_t length) {
    std::string sessionId;
    {
      std::lock_guard lock(mutex_);
      if (shell.sessionId.empty()) {
        shell.pending.append(bytes, length);
        // Cuts from the front: 1,000,000 bytes kept plus a piece of 65,536 exceed the limit of
        // 1,048,576 by 16,960, so the oldest 16,960 go.
        if (shell.pending.size() > kPendingLimit) shell.pending.erase(0, shell.pending.size() - kPendingLimit);
        return;
      }
      sessionId = shell.sessionId;
    }
    // Posted after the lock is released, so the encoding holds up no caller. The order holds
    // because only the shell's own thread delivers its output.
    postEvent(sessionId, {{"type", "data"}, {"terminal_id", shell.terminalId}, {"data", base64(std::string(bytes, length))}});
  }

  // The shell's one I/O thread: writes queued input as the pty takes it and reads output while not paused,
  // each without the lock, so neither waits on the other.
  void serve(std::shared_ptr<Shell> shell) {
    std::vector<char> buffer(kOutputPiece);
    std::string writing;
    size_t written = 0;
    bool ended = false;
    while (!ended) {
      bool paused = false;
      {
        std::lock_guard lock(mutex_);
        // Takes the next text only when the current one is fully written, which keeps the typed
        // order; at the start both sizes are 0, which counts as written.
        if (written == writing.size() && !shell->input.empty()) {
          writing = std::move(shell->input.front());
          shell->input.pop_front();
          written = 0;
        }
        paused = shell->paused;
      }
      pollfd fds[2] = {{shell->master, 0, 0}, {shell->wake, POLLIN, 0}};
      // While paused, output stays in the pty, whose buffer fills until the shell itself has to
      // wait. poll still reports a hang-up, which needs no requested event.
      if (!paused) fds[0].events |= POLLIN;
      // Asked for only with input at hand: an idle pty is nearly always writable, and poll would
      // return at once over and over.
      if (written < writing.size()) fds[0].events |= POLLOUT;
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents & POLLIN) {
        // The read sets the counter back to zero; without it poll would keep returning at once.
        uint64_t count = 0;
        [[maybe_unused]] ssize_t n = ::read(shell->wake, &count, sizeof count);
      }
      if (fds[0].revents & POLLOUT) {
        // The pty may take just part of a text; written remembers how far it got, and the rest
        // follows in a later round.
        const ssize_t n = ::write(shell->master, writing.data() + written, writing.size() - written);
        if (n > 0) {
          written += static_cast<size_t>(n);
          if (written == writing.size()) std::string().swap(writing);  // a large paste's room goes with it
          if (writing.empty()) written = 0;
          std::lock_guard lock(mutex_);
          shell->inputBytes -= static_cast<size_t>(n);
        }
      }
      // A hung-up pty is read to its end even while paused: the shell is gone.
      const bool hungUp = fds[0].revents & (POLLHUP | POLLERR);
      if (!(fds[0].revents & POLLIN) && !hungUp) continue;
      size_t got = 0;
      while (got < buffer.size()) {
        const ssize_t n = ::read(shell->master, buffer.data() + got, buffer.size() - got);
        if (n > 0) {
          got += static_cast<size_t>(n);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Nothing more to read for now (EAGAIN) just ends this piece. End of file or another
        // error, such as the EIO that Linux gives once the shell's side is closed, ends the
        // thread's loop.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
        break;
      }
      // Also reached in the last round, so output read just before the end is still handed on. A
      // full buffer leaves ended false, and the next round reads the rest.
      if (got > 0) deliver(*shell, buffer.data(), got);
    }
    int status = 0;
    while (waitpid(shell->pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The shells' own convention for exit codes: an end by SIGKILL, signal 9, gives 137, and a
    // plain exit 3 gives 3.
    const int code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    ::close(shell->master);
    ::close(shell->wake);
    std::lock_guard lock(mutex_);
    if (!shell->sessionId.empty()) {
      postEvent(shell->sessionId, {{"type", "closed"}, {"terminal_id", shell->terminalId}, {"exit_code", code}});
    }
    auto it = std::find(shells_.begin(), shells_.end(), shell);
    // Destroying a joinable std::thread ends the program, so a shell that ends by itself detaches
    // its thread before leaving the list. If stopAll has taken the list, it joins the thread
    // instead.
    if (it != shells_.end()) {
      (*it)->io.detach();
      shells_.erase(it);
    }
  }

  std::mutex mutex_;
  std::vector<std::shared_ptr<Shell>> shells_;
  std::string home_;
};

}  // namespace

void observePeerTerminals(Op operation, const RecordedCall& call) {
  // An operation that a test has scripted starts or changes no shell here.
  if (CoreState::instance().isScripted(operation)) return;
  PeerTerminals::instance().observe(operation, call);
}

void stopPeerTerminals() { PeerTerminals::instance().stopAll(); }

namespace control {

void setPeerHome(const std::string& path) { PeerTerminals::instance().setHome(path); }

size_t peerTerminalCount() { return PeerTerminals::instance().count(); }

}  // namespace control
}  // namespace kestrio::standin

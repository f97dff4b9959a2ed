#pragma once
// Helpers of the bridge tests: a window with its own bridge on the stand-in core, and bounded
// waits that run the event loop until a task or a stream has delivered.
#include <QCoreApplication>
#include <QThread>
#include <dlfcn.h>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include "engine/native_port_mailbox.h"
#include "generated_bridge/kestrio_impl.h"
#include "libkestrio/test_control.h"
#include "qt_test_support.h"

namespace bridge_test {

using namespace std::chrono_literals;
namespace control = kestrio::standin::control;

// Runs the event loop until done() or the time-out; false on time-out.
template <typename Done>
bool runUntil(Done done, std::chrono::milliseconds timeout = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::usleep(200);
  }
  return true;
}

// The task's result; rethrows its error; throws on time-out.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = 5s) {
  auto state = test_support::startTask(std::move(task));
  if (!runUntil([&] { return state->ended; }, timeout)) throw std::runtime_error("timed out");
  if (state->error) std::rethrow_exception(state->error);
  if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

// Whether the task is still waiting after the event loop ran for a while.
template <typename T>
bool staysPending(QCoro::Task<T> task, std::chrono::milliseconds wait = 100ms) {
  auto state = test_support::startTask(std::move(task));
  runUntil([] { return false; }, wait);
  return !state->ended;
}

// Takes items of a stream as they come; the stream stays with the reader.
template <typename T>
class StreamReader {
 public:
  explicit StreamReader(QCoro::AsyncGenerator<T> stream) : state_(std::make_shared<State>(std::move(stream))) {
    (void)read(state_);
  }

  // Waits until count items arrived or the stream ended; throws on time-out.
  const std::vector<T>& items(size_t count, std::chrono::milliseconds timeout = 5s) {
    if (!runUntil([&] { return state_->items.size() >= count || state_->ended; }, timeout)) {
      throw std::runtime_error("timed out");
    }
    return state_->items;
  }
  bool ended(std::chrono::milliseconds timeout = 5s) {
    return runUntil([&] { return state_->ended; }, timeout);
  }
  std::exception_ptr error() const { return state_->error; }
  // The listener goes: the stream is dropped while its reader waits on it.
  void cancel() { state_->stream.reset(); }

 private:
  struct State {
    explicit State(QCoro::AsyncGenerator<T> s) : stream(std::move(s)) {}
    std::optional<QCoro::AsyncGenerator<T>> stream;
    std::vector<T> items;
    bool ended = false;
    std::exception_ptr error;
  };

  static QCoro::Task<> read(std::shared_ptr<State> state) {
    try {
      auto it = co_await state->stream->begin();
      while (it != state->stream->end()) {
        state->items.push_back(*it);
        co_await ++it;
      }
    } catch (...) {
      state->error = std::current_exception();
    }
    state->ended = true;
  }

  std::shared_ptr<State> state_;
};

// The process's own symbol scope, with some names hidden until shown.
class HidingLookup {
 public:
  bridge::SymbolLookup lookup() {
    return [this](const char* name) -> void* {
      if (hidden_.count(name)) return nullptr;
      return bridge::symbolLookupIn(RTLD_DEFAULT)(name);
    };
  }
  void hide(const std::string& name) { hidden_.insert(name); }
  void show(const std::string& name) { hidden_.erase(name); }

 private:
  std::set<std::string> hidden_;
};

// One window: its mailbox and its bridge over the stand-in core, which starts afresh.
class Window {
 public:
  Window() : Window(bridge::symbolLookupIn(RTLD_DEFAULT)) {}
  explicit Window(bridge::SymbolLookup lookup) {
    control::reset();
    impl = std::make_unique<bridge::KestrioImpl>(std::move(lookup), mailbox);
  }

  engine::PortMailbox mailbox;
  std::unique_ptr<bridge::KestrioImpl> impl;
};

inline std::string uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toStdString(); }

}  // namespace bridge_test

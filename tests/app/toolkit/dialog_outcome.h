/*
 * Starts a dialog's task without anyone awaiting it and leaves the answer, or the exception text,
 * in an outcome that the caller and the running coroutine own jointly.
 */
#pragma once
// Records what an awaited dialog answered.
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace toolkit_test {

template <typename T>
struct Outcome {
  bool done = false;
  std::optional<T> value;
  std::string error;
};

template <typename T>
QCoro::Task<> recordInto(QCoro::Task<std::optional<T>> task, std::shared_ptr<Outcome<T>> out) {
  try {
    std::optional<T> value = co_await task;
    out->value = value;
  } catch (const std::exception& e) {
    out->error = e.what();
  }
  // Set last on both paths, so a reader that sees it finds value or error already written.
  out->done = true;
}

template <typename T>
std::shared_ptr<Outcome<T>> watch(QCoro::Task<std::optional<T>> task) {
  auto out = std::make_shared<Outcome<T>>();
  (void)recordInto<T>(std::move(task), out);
  return out;
}

}  // namespace toolkit_test

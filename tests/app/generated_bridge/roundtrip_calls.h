#pragma once
// A call of every facade method with sample arguments, and the arguments the core must record.
#include <functional>
#include <string>
#include <vector>

#include "generated_bridge/kestrio_impl.h"

struct RoundTripCall {
  std::string operation;
  std::string method;
  std::function<void(bridge::KestrioImpl&)> invoke;
  std::string expectedArgs;  // JSON array
};

// Gives the stream its listener, so that it calls the core.
template <typename T>
void listenOnce(QCoro::AsyncGenerator<T> stream) {
  [](QCoro::AsyncGenerator<T> listened) -> QCoro::Task<> { co_await listened.begin(); }(std::move(stream));
}

const std::vector<RoundTripCall>& roundTripCalls();

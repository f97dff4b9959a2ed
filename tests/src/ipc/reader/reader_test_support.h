#pragma once
// Helpers for the reader tests: build a message with its content after or before its tag, and
// read it expecting a message or a failure kind. The reader tests live in this namespace.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ipc/data.h"
#include "ipc/read_data.h"

namespace libkestrio::ipc::testing {

inline std::string tag_first(std::string_view tag, std::string_view content) {
  return "{\"t\":\"" + std::string(tag) + "\",\"c\":" + std::string(content) + "}";
}
inline std::string content_first(std::string_view tag, std::string_view content) {
  return "{\"c\":" + std::string(content) + ",\"t\":\"" + std::string(tag) + "\"}";
}

// The message read from `text`, or none with a test failure naming why.
inline std::optional<Data> read_ok(std::string_view text) {
  auto result = read_data_detailed(text);
  if (auto* failure = std::get_if<ReadFailure>(&result)) {
    ADD_FAILURE() << "reading " << text << " failed: " << failure->description << " at "
                  << failure->line << ":" << failure->column;
    return std::nullopt;
  }
  return std::get<Data>(std::move(result));
}

// The failure kind reading `text` gives, or none with a test failure when it reads.
inline std::optional<ReadFailureKind> read_failure_kind(std::string_view text) {
  auto result = read_data_detailed(text);
  if (auto* failure = std::get_if<ReadFailure>(&result)) return failure->kind;
  ADD_FAILURE() << "reading " << text << " gave a message (variant "
                << data_variant_name(std::get<Data>(result)) << ")";
  return std::nullopt;
}

template <class T>
std::optional<T> read_as(std::string_view text) {
  auto message = read_ok(text);
  if (!message) return std::nullopt;
  if (auto* value = std::get_if<T>(&*message)) return *value;
  ADD_FAILURE() << "reading " << text << " gave variant " << data_variant_name(*message);
  return std::nullopt;
}

}  // namespace libkestrio::ipc::testing

#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tov_common::lib {

// What a platform query gave: its value, or the text of its failure.
template <typename T>
struct QueryResult {
  std::optional<T> value;
  std::string error;

  static QueryResult success(T result) { return {std::move(result), {}}; }
  static QueryResult failure(std::string text) { return {std::nullopt, std::move(text)}; }
};

}  // namespace tov_common::lib

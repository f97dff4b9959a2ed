/*
 * Converts between the JSON of events, text and the integers that core calls take, and runs
 * requests nobody waits for. The event readers build on each other: eventInteger() takes its text
 * from eventField(), which uses eventText(), and hands it to parseInteger(). Unusable text gives
 * an empty optional, whereas an integer too large for a core argument throws.
 */
#include "models/file_calls.h"

#include <QDebug>
#include <charconv>
#include <limits>
#include <stdexcept>

#include "engine/ui_tasks.h"

namespace models {

int32_t i32Arg(int64_t value, const char* name) {
  // The check precedes the cast: 2147483647 passes, 2147483648 throws.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    throw std::out_of_range(std::string(name) + " " + std::to_string(value) + " is out of the core's range");
  }
  return static_cast<int32_t>(value);
}

void sendWithoutWaiting(QCoro::Task<> request, std::string what) {
  // The lambda captures nothing and takes its data as parameters, which move into the coroutine
  // frame and so outlive this call.
  engine::spawn([](QCoro::Task<> r, std::string w) -> QCoro::Task<> {
    try {
      co_await std::move(r);
    } catch (const std::exception& error) {
      qWarning().noquote() << QString::fromStdString(w + " failed: " + error.what());
    }
  }(std::move(request), std::move(what)));
}

std::string eventText(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::optional<std::string> eventField(const nlohmann::json& event, const char* key) {
  if (!event.is_object() || !event.contains(key)) return std::nullopt;
  return eventText(event.at(key));
}

// Works for 7 and "7" alike. A JSON 7.0 becomes the text "7.0" and gives none.
std::optional<int64_t> eventInteger(const nlohmann::json& event, const char* key) {
  std::optional<std::string> text = eventField(event, key);
  return text ? parseInteger(*text) : std::nullopt;
}

namespace {

// Returns a view into the argument, so the text must outlive the result.
std::string_view trimmed(const std::string& text) {
  std::string_view view = text;
  while (!view.empty() && std::isspace(static_cast<unsigned char>(view.front()))) view.remove_prefix(1);
  while (!view.empty() && std::isspace(static_cast<unsigned char>(view.back()))) view.remove_suffix(1);
  return view;
}

}  // namespace

std::optional<int64_t> parseInteger(const std::string& text) {
  std::string_view view = trimmed(text);
  // from_chars accepts no leading plus, so " +42 " is cut down to "42" first.
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  int64_t value = 0;
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  // The end must be reached, so "42x" gives none, as does a value beyond 64 bits.
  if (view.empty() || error != std::errc() || end != view.data() + view.size()) return std::nullopt;
  return value;
}

std::optional<double> parseNumber(const std::string& text) {
  std::string_view view = trimmed(text);
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  double value = 0;
  // Independent of the locale, so the decimal sign is a point; "1e3" gives 1000.
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (view.empty() || error != std::errc() || end != view.data() + view.size()) return std::nullopt;
  return value;
}

}  // namespace models

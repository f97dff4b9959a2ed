#include "models/file_model.h"

#include <charconv>

namespace models {

int64_t TerminalModel::getTerminalIdFromEvt(const nlohmann::json& event) {
  auto it = event.find("terminal_id");
  if (it == event.end()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (!it->is_string()) return 0;
  const std::string& text = it->get_ref<const std::string&>();
  int64_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  return error == std::errc() && end == text.data() + text.size() ? id : 0;
}

}  // namespace models

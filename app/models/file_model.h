#pragma once
// The file-transfer and terminal models a session object holds; their behaviour comes with their windows.
#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/reactive.h"

namespace models {

class FFI;

class FileModel : public engine::ChangeNotifier {
 public:
  explicit FileModel(std::weak_ptr<FFI> parent) : parent_(std::move(parent)) {}

 private:
  std::weak_ptr<FFI> parent_;
};

class TerminalModel : public engine::ChangeNotifier {
 public:
  virtual ~TerminalModel() = default;
  // The event's "terminal_id" as an integer or a numeric text; 0 otherwise.
  static int64_t getTerminalIdFromEvt(const nlohmann::json& event);
  virtual void handleTerminalResponse(const nlohmann::json& event) { (void)event; }
  // Once only.
  virtual void dispose() { disposed_ = true; }
  bool disposed() const { return disposed_; }

 private:
  bool disposed_ = false;
};

}  // namespace models

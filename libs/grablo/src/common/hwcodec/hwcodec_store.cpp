/*
 * Keeps the latest codec record in a process-wide slot and writes it to a file as JSON inside
 * TOML. A separate flag tells whether a record has arrived, and readers check it before they open
 * the slot. Each has its own mutex, and the two are not held together, so there is no lock order
 * to respect.
 */
#include "common/hwcodec/hwcodec_store.h"

#include <mutex>

#include "common/hwcodec/hwcodec_json.h"
#include "config/log.h"
#include "config/record_file.h"
#include "config/toml_writer.h"

namespace grablo::common::hwcodec {
namespace {

struct Slot {
  std::mutex lock;
  std::optional<HwCodecConfig> config;
};

struct ReceivedFlag {
  std::mutex lock;
  bool received = false;
};

Slot& slot() {
  static Slot instance;
  return instance;
}

ReceivedFlag& received_flag() {
  static ReceivedFlag instance;
  return instance;
}

// The file's TOML: the single key `config` holding the pretty JSON text.
std::string hwcodec_file_text(const HwCodecConfig& config) {
  tov_common::config::TomlWriter writer;
  writer.text("config", hwcodec_config_to_pretty_json(config));
  return writer.str();
}

}  // namespace

void store_hwcodec_config(const std::string& json_text) {
  auto read = read_hwcodec_config(json_text);
  // Unreadable text still counts as received: a later snapshot holds an empty record, not nullopt.
  HwCodecConfig config = read ? std::move(*read) : HwCodecConfig{};
  TOV_LOG(kHwcodecTarget, info, "set hwcodec config");
  TOV_LOG(kHwcodecTarget, debug, "{}", hwcodec_config_debug(config));
  // The file is written before the record is moved into the slot, since `config` must not be read
  // after that move.
  tov_common::config::store_record_file<HwCodecConfig>(kHwcodecSuffix, config, &hwcodec_file_text);
  {
    std::lock_guard guard(slot().lock);
    slot().config = std::move(config);
  }
  // The flag is set last, so a reader that sees it finds the slot already filled.
  std::lock_guard guard(received_flag().lock);
  received_flag().received = true;
}

std::optional<HwCodecConfig> hwcodec_config_snapshot() {
  if (!hwcodec_config_received()) return std::nullopt;
  std::lock_guard guard(slot().lock);
  return slot().config;
}

bool hwcodec_config_received() {
  std::lock_guard guard(received_flag().lock);
  return received_flag().received;
}

}  // namespace grablo::common::hwcodec

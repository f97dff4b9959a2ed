/*
 * Loads and stores the device's identity record. Reading turns TOML into a Config field by field,
 * then load_config checks the password storage and settles the id: from enc_id if that opens, else
 * from a plain id, else newly generated. The last two cases store the record at once. write_config
 * seals into a copy, so the caller's Config keeps its plain id and its old enc_id. shared_config
 * runs this load once and keeps the result for the process.
 */
#include "config/config.h"

#include "config/device_id.h"
#include "config/log.h"
#include "config/record_file.h"
#include "config/sealed_value.h"
#include "config/stored_password_form.h"
#include "config/toml_fields.h"
#include "config/toml_writer.h"

namespace tov_common::config {
namespace {

constexpr int kIdGenerationAttempts = 3;

std::optional<Bytes> byte_array(const toml::node& node) {
  const auto* array = node.as_array();
  if (array == nullptr) return std::nullopt;
  Bytes bytes;
  for (const toml::node& element : *array) {
    const auto* number = element.as_integer();
    // One element that is not an integer from 0 to 255 rejects the whole array, so a key is never
    // shortened or altered silently.
    if (number == nullptr || number->get() < 0 || number->get() > 255) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(number->get()));
  }
  return bytes;
}

// Both keys or neither: if one half is unreadable, the pair comes back empty.
KeyPair key_pair_or_empty(const toml::node& node) {
  const auto* array = node.as_array();
  if (array == nullptr || array->size() != 2) return {};
  auto secret_key = byte_array(*array->get(0));
  auto public_key = byte_array(*array->get(1));
  if (!secret_key || !public_key) return {};
  return {std::move(*secret_key), std::move(*public_key)};
}

std::map<std::string, bool> flags_or_empty(const toml::node& node) {
  const auto* table = node.as_table();
  if (table == nullptr) return {};
  std::map<std::string, bool> flags;
  for (const auto& [key, value] : *table) {
    const auto* flag = value.as_boolean();
    // A single value that is not a boolean discards all the flags, including those already
    // collected.
    if (flag == nullptr) return {};
    flags.emplace(std::string(key.str()), flag->get());
  }
  return flags;
}

// An older file's plain id, to be moved into enc_id by a store.
bool holds_plain_id(const Config& config) {
  // An id that itself opens as a sealed value does not count as plain, so load_config replaces it
  // instead of sealing it a second time.
  return config.enc_id.empty() && !config.id.empty() &&
         !decrypt_stored_value(config.id, kSealedMarker).opened;
}

// Stops at the first id generated and stores it. If every attempt fails, config keeps the id it
// was read with and nothing is written.
void regenerate_id(Config& config) {
  TOV_LOG(kConfigTarget, warn, "ID is invalid, generating new one");
  for (int attempt = 0; attempt < kIdGenerationAttempts; ++attempt) {
    if (auto id = generate_id()) {
      config.id = std::move(*id);
      write_config(config);
      return;
    }
    TOV_LOG(kConfigTarget, err, "Failed to generate new id");
  }
}

}  // namespace

// Unknown keys are skipped and a Config is always returned, so a damaged field does not cost the
// other fields.
std::optional<Config> config_from_toml(const toml::table& table) {
  Config config;
  for (const auto& [key, value] : table) {
    const std::string_view name = key.str();
    if (name == "id") {
      config.id = text_or_empty(value);
    } else if (name == "enc_id") {
      config.enc_id = text_or_empty(value);
    } else if (name == "password") {
      config.password = text_or_empty(value);
    } else if (name == "salt") {
      config.salt = text_or_empty(value);
    } else if (name == "key_pair") {
      config.key_pair = key_pair_or_empty(value);
    } else if (name == "key_confirmed") {
      // Only a real TOML boolean counts; 1 or "true" in quotes reads as false.
      config.key_confirmed = value.value_exact<bool>().value_or(false);
    } else if (name == "keys_confirmed") {
      config.keys_confirmed = flags_or_empty(value);
    }
  }
  return config;
}

std::string config_to_toml(const Config& config) {
  TomlWriter writer;
  writer.text("enc_id", config.enc_id);
  writer.text("password", config.password);
  writer.text("salt", config.salt);
  writer.byte_arrays("key_pair", {config.key_pair.first, config.key_pair.second});
  writer.boolean("key_confirmed", config.key_confirmed);
  // In TOML, keys after a table header belong to that table, so every top-level field has to be
  // written before this.
  writer.table("keys_confirmed");
  for (const auto& [key, confirmed] : config.keys_confirmed) writer.boolean(key, confirmed);
  return writer.str();
}

SharedConfig& shared_config() {
  // The static's initialiser runs once even with several threads calling. load_config and whatever
  // it calls must not come back here, since re-entering the initialiser is undefined behaviour.
  // The object is never deleted, so it stays usable during process exit. The lock is not taken
  // here.
  static SharedConfig* shared = [] {
    auto* instance = new SharedConfig;
    instance->value = load_config();
    return instance;
  }();
  return *shared;
}

Config read_config_file() {
  Config config = load_record_file<Config>("", config_from_toml);
  TOV_LOG(kConfigTarget, trace, "Read config: id {}, enc_id {}, key_confirmed {}, {} keys confirmed",
          config.id, config.enc_id, config.key_confirmed, config.keys_confirmed.size());
  return config;
}

Config load_config() {
  Config config = read_config_file();
  // A failure is only logged and loading goes on to the id; should the record be stored later,
  // write_config checks the password again.
  if (auto failure = validate_password_storage(config)) {
    TOV_LOG(kConfigTarget, err, "Failed to validate or decrypt permanent password storage: {}",
            *failure);
  }
  // A sealed id wins over a plain one in the same file.
  if (OpenedValue id = decrypt_stored_value(config.enc_id, kSealedMarker); id.opened) {
    config.id = std::move(id.text);
  } else if (holds_plain_id(config)) {
    write_config(config);
  } else {
    regenerate_id(config);
  }
  return config;
}

bool write_config(const Config& config) {
  Config copy = config;
  if (auto failure = validate_password_storage(copy)) {
    TOV_LOG(kConfigTarget, err,
            "Clearing invalid permanent password storage before storing config: {}", *failure);
    // Password and salt are cleared together, and the rest of the record is still stored.
    copy.password.clear();
    copy.salt.clear();
  } else if (!copy.password.empty() && !decode_password_hash(copy.password)) {
    // Reached only for a password that does not decode as a hash. The file's present value is
    // fetched with read_config_file, because load_config can itself call write_config.
    copy.password = reseal_if_changed(copy.password, read_config_file().password);
  }
  const OpenedValue stored_id = decrypt_stored_value(copy.enc_id, kSealedMarker);
  // Sealed again only when enc_id no longer opens to the current id; otherwise the sealed text
  // stays the same from one write to the next.
  if (!stored_id.opened || stored_id.text != copy.id) {
    copy.enc_id = encrypt_stored_value(copy.id, kSecretLengthLimit);
  }
  // Has to follow the sealing above, which reads copy.id.
  copy.id.clear();
  return store_record_file<Config>("", copy, config_to_toml);
}

}  // namespace tov_common::config

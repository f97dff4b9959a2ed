/*
 * Answers questions about the device's guards through a table from operation to function.
 * Passwords, PIN and trusted devices are passed on to the configuration code, while the second
 * factor and the bot token are written sealed into the global options. Two operations take several
 * calls and keep their progress in Pending under its mutex: a second factor is generated, then
 * verified, and a change of ID is started, then completed by polling the status. Resetting drops
 * only that progress, not what has been stored.
 */
#include "libkestrio/security_answers.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include <openssl/rand.h>

#include "config/password.h"
#include "config/record_fields.h"
#include "config/sealed_value.h"
#include "config/trusted_devices.h"
#include "config/trusted_devices_json.h"
#include "libkestrio/option_store.h"
#include "libkestrio/totp.h"

namespace kestrio::standin {

namespace config = tov_common::config;

namespace {

using Args = std::vector<RecordedArg>;

constexpr size_t kMaxEncryptLen = 128;
constexpr size_t kSecretBytes = 20;
constexpr const char* kTwoFactorKey = "2fa";
constexpr const char* kBotKey = "bot";
constexpr const char* kIdKey = "id";
constexpr const char* kBadTokenMessage = "Invalid token";
constexpr const char* kWorkingStatus = " ";

std::string text(const Args& args, size_t index) {
  // at() throws when the argument is missing, while one of another type reads as "".
  const nlohmann::json& value = args.at(index).value;
  return value.is_string() ? value.get<std::string>() : std::string();
}

// A second-factor set-up and a change of ID under way.
struct Pending {
  // Guards the fields below; it is released before options are read or written, except where a
  // successful verification clears the secret afterwards.
  std::mutex mutex;
  std::vector<uint8_t> secret;
  std::optional<std::string> newId;
  bool answeredWorking = false;
};

Pending& pending() {
  static Pending* state = new Pending;
  return *state;
}

int64_t unixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The option holds the value sealed, as the store keeps its other secrets.
void storeSealed(const char* key, const std::string& plain) {
  // An empty text is stored unsealed, which clears the option.
  writeOption(OptionStore::Global, key, plain.empty() ? "" : config::encrypt_stored_value(plain, config::kSecretLengthLimit));
}

bool sealedSet(const char* key) {
  const config::OpenedValue opened = config::decrypt_stored_value(readOption(OptionStore::Global, key), config::kSealedMarker);
  // A value that cannot be opened counts as not set, just like an empty one.
  return opened.opened && !opened.text.empty();
}

nlohmann::json generateSecondFactor() {
  std::vector<uint8_t> secret(kSecretBytes);
  // On failure the answer is "" and a secret generated earlier stays pending.
  if (RAND_bytes(secret.data(), static_cast<int>(secret.size())) != 1) return "";
  const std::string id = readOption(OptionStore::Global, kIdKey);
  {
    std::lock_guard lock(pending().mutex);
    // Replaces any earlier pending secret, so only codes for the newest one verify. Nothing is
    // stored until then.
    pending().secret = secret;
  }
  return "otpauth://totp/Norvane:" + (id.empty() ? std::string("device") : id) + "?secret=" + base32Encode(secret) +
         "&issuer=Norvane&algorithm=SHA1&digits=6&period=30";
}

nlohmann::json verifySecondFactor(const std::string& code) {
  std::vector<uint8_t> secret;
  {
    std::lock_guard lock(pending().mutex);
    secret = pending().secret;
  }
  // A wrong code leaves the secret pending, so another code can be tried; with no set-up under way
  // every code fails.
  if (secret.empty() || !totpMatches(secret, code, unixSeconds())) return false;
  // Stored in base32, the same form the URL carries: 20 bytes are 160 bits, or 32 characters of 5
  // bits.
  storeSealed(kTwoFactorKey, base32Encode(secret));
  std::lock_guard lock(pending().mutex);
  pending().secret.clear();
  return true;
}

// " " at the first look after the change started, then the ID is taken and "".
nlohmann::json asyncStatus() {
  std::optional<std::string> done;
  {
    std::lock_guard lock(pending().mutex);
    // "" means nothing is under way, so it is also the answer to every look after the change is
    // complete.
    if (!pending().newId) return "";
    if (!pending().answeredWorking) {
      pending().answeredWorking = true;
      return kWorkingStatus;
    }
    done = std::move(pending().newId);
    // A moved-from optional still holds a value; without the reset the next look would take the ID
    // again.
    pending().newId.reset();
  }
  writeOption(OptionStore::Global, kIdKey, *done);
  return "";
}

// Input that is not a JSON array gives an empty list. Inner entries that are not arrays are
// skipped, so [[1,2],"x",[3]] gives two ids, of bytes 1, 2 and of byte 3.
std::vector<config::Bytes> hwidsOf(const std::string& json) {
  std::vector<config::Bytes> hwids;
  const nlohmann::json list = nlohmann::json::parse(json, nullptr, false);
  if (!list.is_array()) return hwids;
  for (const auto& hwid : list) {
    if (!hwid.is_array()) continue;
    config::Bytes bytes;
    for (const auto& byte : hwid) {
      if (byte.is_number_integer()) bytes.push_back(static_cast<uint8_t>(byte.get<int>()));
    }
    hwids.push_back(std::move(bytes));
  }
  return hwids;
}

std::string common(const std::string& key) {
  if (key == "permanent-password-set") return config::is_permanent_password_set() ? "true" : "false";
  if (key == "local-permanent-password-set") {
    // A preset password counts as set under the first key but not as a local one.
    return config::is_permanent_password_set() && !config::is_permanent_password_preset() ? "true" : "false";
  }
  return "";
}

}  // namespace

const std::map<Op, Behaviour>& securityBehaviours() {
  static const std::map<Op, Behaviour> table = {
      {Op::main_set_permanent_password_with_result,
       [](const Args& args) { return config::update_permanent_password(text(args, 0)); }},
      {Op::main_get_common, [](const Args& args) { return common(text(args, 0)); }},
      {Op::main_get_common_sync, [](const Args& args) { return common(text(args, 0)); }},
      {Op::main_max_encrypt_len, [](const Args&) { return kMaxEncryptLen; }},
      {Op::main_get_unlock_pin, [](const Args&) { return config::get_unlock_pin(); }},
      {Op::main_set_unlock_pin,
       [](const Args& args) {
         config::set_unlock_pin(text(args, 0));
         return "";
       }},
      {Op::main_get_trusted_devices, [](const Args&) { return config::trusted_devices_text(); }},
      {Op::main_remove_trusted_devices,
       [](const Args& args) {
         config::remove_trusted_devices(hwidsOf(text(args, 0)));
         return nlohmann::json();
       }},
      {Op::main_clear_trusted_devices,
       [](const Args&) {
         config::store_trusted_devices({});
         return nlohmann::json();
       }},
      {Op::main_has_valid_2fa_sync, [](const Args&) { return sealedSet(kTwoFactorKey); }},
      {Op::main_has_valid_bot_sync, [](const Args&) { return sealedSet(kBotKey); }},
      {Op::main_generate2fa, [](const Args&) { return generateSecondFactor(); }},
      {Op::main_verify2fa, [](const Args& args) { return verifySecondFactor(text(args, 0)); }},
      {Op::main_verify_bot,
       [](const Args& args) {
         const std::string token = text(args, 0);
         // The only check is for a colon: "12:ab" is stored, "12ab" gets the message. Both returns
         // are std::string because a lambda's deduced return type must be the same throughout.
         if (token.find(':') == std::string::npos) return std::string(kBadTokenMessage);
         storeSealed(kBotKey, token);
         return std::string();
       }},
      {Op::main_change_id,
       [](const Args& args) {
         // A second request before the first is complete replaces its ID and starts again with the
         // working answer.
         std::lock_guard lock(pending().mutex);
         pending().newId = text(args, 0);
         pending().answeredWorking = false;
         return nlohmann::json();
       }},
      {Op::main_get_async_status, [](const Args&) { return asyncStatus(); }},
  };
  return table;
}

namespace control {

void storeTrustedDevices(const std::string& json) {
  // A text that does not parse leaves the stored devices as they are.
  if (auto devices = config::parse_trusted_devices(json)) config::store_trusted_devices(std::move(*devices));
}

}  // namespace control

void resetSecurityState() {
  std::lock_guard lock(pending().mutex);
  pending().secret.clear();
  pending().newId.reset();
  pending().answeredWorking = false;
}

}  // namespace kestrio::standin

/*
 * Turns a signed text into application settings. The text is base64 decoded, its Ed25519 signature
 * is checked against the caller's key, and the message inside is parsed as a JSON object; a failed
 * stage logs an error and returns, so the shared option maps are touched only once these stages
 * have passed. The application name is taken from the object first, then the default and override
 * groups, and the top-level strings that remain become presets. The option maps are written under
 * their own locks.
 */
#include "common/custom_client.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <shared_mutex>

#include "common/log_targets.h"
#include "common/option_key_tables.h"
#include "config/base64.h"
#include "config/log.h"
#include "config/paths.h"
#include "config/settings_maps.h"
#include "lib/utf8.h"
#include "platform/macos/executable_path.h"

namespace libkestrio::common {
namespace {

using tov_common::config::LockedOptionMap;

constexpr std::size_t kPublicKeySize = 32;
constexpr int kMaxJsonDepth = 128;

std::string dash_form(std::string key) {
  for (char& c : key) {
    if (c == '_') c = '-';
  }
  return key;
}

std::string underscore_form(std::string key) {
  for (char& c : key) {
    if (c == '-') c = '_';
  }
  return key;
}

// Keyed by dash form, so a table key "a_b" is stored as "a-b" -> "a_b" and a file's dash spelling
// leads back to the table's own. emplace keeps the first entry when two keys share a dash form.
template <std::size_t N>
std::unordered_map<std::string, std::string> lookup_of(const std::array<std::string_view, N>& keys) {
  std::unordered_map<std::string, std::string> lookup;
  for (std::string_view key : keys) lookup.emplace(dash_form(std::string(key)), std::string(key));
  return lookup;
}

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

// Length of the UTF-8 sequence starting with this byte (the text is valid UTF-8).
std::size_t sequence_length(unsigned char lead) {
  // A continuation byte (0x80 to 0xbf) would be answered with 2, so callers must stand on a lead
  // byte.
  if (lead < 0x80) return 1;
  if (lead < 0xe0) return 2;
  if (lead < 0xf0) return 3;
  return 4;
}

char32_t decode_at(std::string_view text, std::size_t pos, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  if (length == 1) return byte(0);
  // The shifted mask strips the length bits of the lead byte. For E2 80 83 the length is 3, the
  // mask 0x0f leaves 2, and the two following bytes make it 0x80 and then 0x2003, which counts as
  // white space.
  char32_t c = byte(0) & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3f);
  return c;
}

// Valid UTF-8 text without its leading and trailing Unicode white space.
std::string_view trim_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t length = sequence_length(text[begin]);
    if (!is_unicode_whitespace(decode_at(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Walking backwards, the last byte may be a continuation byte (10xxxxxx), so start moves back
    // to the lead byte before decoding. Text of white space alone never gets here: begin has
    // already reached the end.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
    if (!is_unicode_whitespace(decode_at(text, start, end - start))) break;
    end = start;
  }
  // The result is a view into the argument, which must outlive it.
  return text.substr(begin, end - begin);
}

// The message of a combined Ed25519 signed text; none when it does not verify.
std::optional<std::string> open_signed(const tov_common::config::Bytes& signed_message,
                                       const tov_common::config::Bytes& public_key) {
  // Without this check the subtraction below would wrap around to a huge size. A text of exactly
  // crypto_sign_BYTES passes and can only hold an empty message.
  if (signed_message.size() < crypto_sign_BYTES) return std::nullopt;
  std::string message(signed_message.size() - crypto_sign_BYTES, '\0');
  unsigned long long message_size = 0;
  if (crypto_sign_open(reinterpret_cast<unsigned char*>(message.data()), &message_size,
                       signed_message.data(), signed_message.size(), public_key.data()) != 0) {
    return std::nullopt;
  }
  message.resize(message_size);
  return message;
}

// The top-level JSON object, nested at most 128 levels deep; none otherwise.
std::optional<nlohmann::json> parse_object(const std::string& text) {
  bool too_deep = false;
  const nlohmann::json::parser_callback_t depth_check =
      [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        using Event = nlohmann::json::parse_event_t;
        // The outermost object is reported with depth 0, so the 128th level has depth 127 and is
        // accepted, while the 129th has depth 128 and sets the flag. Returning false from the
        // callback would merely drop that value, hence the flag.
        if ((event == Event::object_start || event == Event::array_start) &&
            depth >= kMaxJsonDepth) {
          too_deep = true;
        }
        return true;
      };
  // The last argument turns exceptions off; a syntax error comes back as a discarded value.
  nlohmann::json parsed = nlohmann::json::parse(text, depth_check, false);
  if (too_deep || parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

void insert(LockedOptionMap& map, const std::string& key, const std::string& value) {
  // A later write replaces an earlier one. The caller must already hold the map's lock.
  map.values.insert_or_assign(key, value);
}

}  // namespace

OptionKeyLookups option_key_lookups() {
  // The initialisers are matched to the fields by position, and the four have the same type, so a
  // swapped pair would still compile.
  return {lookup_of(kDisplayOptionKeys), lookup_of(kLocalOptionKeys), lookup_of(kOptionKeys),
          lookup_of(kBuiltinOptionKeys)};
}

std::optional<std::filesystem::path> custom_client_file_path(
    const std::filesystem::path& executable) {
  // A bare "/" is refused here and a plain name such as "app" below, because its parent is empty.
  // The ".." stays in the returned path unresolved.
  if (!executable.has_relative_path()) return std::nullopt;
  const std::filesystem::path parent = executable.parent_path();
  if (parent.empty()) return std::nullopt;
  return parent / "../Resources" / "custom.txt";
}

void load_custom_client_config(std::string_view verification_key) {
  const auto executable = platform::current_executable_path();
  if (!executable) return;
  const auto path = custom_client_file_path(*executable);
  if (!path) return;
  load_custom_client_file(*path, verification_key);
}

void load_custom_client_file(const std::filesystem::path& path, std::string_view verification_key) {
  std::error_code code;
  // With the error code argument a missing or unreachable path answers false instead of throwing,
  // which keeps an absent file quiet.
  if (!std::filesystem::is_regular_file(path, code)) return;
  std::ifstream file(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The UTF-8 check must come before trimming, which trusts lead bytes for sequence lengths and
  // does no bounds checks of its own.
  if (!file.is_open() || file.bad() || !tov_common::lib::is_valid_utf8(content)) {
    TOV_LOG(kCommonTarget, err, "Failed to read custom client config");
    return;
  }
  apply_custom_client_config(trim_whitespace(content), verification_key);
}

void apply_custom_client_config(std::string_view text, std::string_view verification_key) {
  const auto signed_message = tov_common::config::base64_decode(text);
  if (!signed_message) {
    TOV_LOG(kCommonTarget, err, "Failed to decode custom client config");
    return;
  }
  const auto public_key = tov_common::config::base64_decode(verification_key);
  // The verify call takes the key as a bare pointer without a length, so a shorter key would be
  // read past its end.
  if (!public_key || public_key->size() != kPublicKeySize) {
    TOV_LOG(kCommonTarget, err, "Failed to parse public key of custom client");
    return;
  }
  const auto message = open_signed(*signed_message, *public_key);
  if (!message) {
    TOV_LOG(kCommonTarget, err, "Failed to dec custom client config");
    return;
  }
  auto members = parse_object(*message);
  if (!members) {
    TOV_LOG(kCommonTarget, err, "Failed to parse custom client config");
    return;
  }
  if (auto name = members->find("app-name"); name != members->end()) {
    if (name->is_string()) tov_common::config::set_app_name(name->get<std::string>());
    members->erase(name);
  }
  const OptionKeyLookups lookups = option_key_lookups();
  // Defaults are applied before overrides. Both passes write the same built-in map, so a built-in
  // key given as "a" in the first and "b" in the second ends as "b".
  for (const auto& [member, override_on] : {std::pair{"default-settings", false},
                                            std::pair{"override-settings", true}}) {
    if (auto settings = members->find(member); settings != members->end()) {
      apply_custom_settings(*settings, lookups, override_on);
      members->erase(settings);
    }
  }
  LockedOptionMap& presets = tov_common::config::preset_settings();
  for (const auto& [name, value] : members->items()) {
    if (!value.is_string()) continue;
    std::unique_lock guard(presets.lock);
    insert(presets, name, value.get<std::string>());
  }
}

void apply_custom_settings(const nlohmann::json& value, const OptionKeyLookups& lookups,
                           bool override_on) {
  namespace config = tov_common::config;
  LockedOptionMap& display =
      override_on ? config::override_display_options() : config::default_display_options();
  LockedOptionMap& local =
      override_on ? config::local_override_settings() : config::local_default_settings();
  LockedOptionMap& settings = override_on ? config::override_settings() : config::default_settings();
  LockedOptionMap& builtin = config::builtin_settings();
  // The four locks are held to the end, so a reader that takes a map's lock never sees a
  // half-applied group. Code that needs several of them at once must take them in this order to
  // avoid a deadlock.
  std::unique_lock display_guard(display.lock);
  std::unique_lock local_guard(local.lock);
  std::unique_lock settings_guard(settings.lock);
  std::unique_lock builtin_guard(builtin.lock);
  if (!value.is_object()) return;
  const std::pair<const std::unordered_map<std::string, std::string>*, LockedOptionMap*> groups[] = {
      {&lookups.display, &display},
      {&lookups.local, &local},
      {&lookups.settings, &settings},
      {&lookups.builtin, &builtin}};
  // Members in ascending byte order of their names.
  for (const auto& [name, text] : value.items()) {
    if (!text.is_string()) continue;
    const std::string option = text.get<std::string>();
    bool known = false;
    for (const auto& [lookup, target] : groups) {
      // Groups are tried in the order display, local, settings, built-in, and the first match
      // takes the value alone, under the table's spelling. A name written with underscores finds
      // nothing, as the lookups hold dash forms.
      if (auto found = lookup->find(name); found != lookup->end()) {
        insert(*target, found->second, option);
        known = true;
        break;
      }
    }
    if (known) continue;
    // An unknown name goes into all four maps in both spellings: "a-b_c" is stored as "a_b_c" and
    // "a-b-c", but not as written.
    const std::string dashed = dash_form(name);
    const std::string underscored = underscore_form(dashed);
    for (const auto& [lookup, target] : groups) {
      insert(*target, underscored, option);
      insert(*target, dashed, option);
    }
  }
}

}  // namespace libkestrio::common

/*
 * Finds the English text for a key. translateToEnglish asks ownText, which tries the table here,
 * the session dialog texts and the display menu texts in that order; failing these, a braced name
 * is cut out, the template looked up and the name put back. What has no text is judged by
 * looksLikeTextKey: a key is turned into words and written once to the error stream, other text
 * comes back unchanged. The set of keys already told is shared between threads under its own lock
 * and lasts until forgetToldKeys.
 */
#include "libkestrio/translations.h"

#include <cctype>
#include <iostream>
#include <map>
#include <mutex>
#include <set>

#include "libkestrio/display_menu_texts.h"
#include "libkestrio/session_dialog_texts.h"

namespace kestrio::standin {

namespace {

// Built at the first call and kept from then on, so callers can use the reference without a copy.
// A {} in a text is the slot that ownText fills with the braced name of the key; a text without it
// drops the name. List a key once: a map keeps a single entry for it.
const std::map<std::string, std::string>& identifierTexts() {
  static const std::map<std::string, std::string> texts = {
      {"install_daemon_tip", "Install the background service to accept connections at start-up."},
      {"setup_server_tip", "Set up your own server for a faster connection."},
      {"not_close_tcp_tip", "Don't close this window while you are using the tunnel"},
      {"wayland-keyboard-input-disabled-tip", "Keyboard input needs your consent"},
      {"wayland-keyboard-input-consent-tip",
       "The remote computer runs a Wayland session. Allow this session to send keyboard input to it?"},
      {"remember-wayland-keyboard-choice-tip", "Remember my choice for this device"},
      {"config_screen", "Allow this program to record the screen."},
      {"resolution_original_tip", "Original resolution"},
      {"resolution_fit_local_tip", "Fit local resolution"},
      {"resolution_custom_tip", "Custom resolution"},
      {"config_acc", "Allow this program to control this computer (accessibility)."},
      {"config_input", "Allow this program to monitor input."},
      {"doc_mac_permission", "Open System Settings, Privacy & Security, to grant the permission."},
      {"password-hidden-tip", "The permanent password is set and hidden."},
      {"preset-password-in-use-tip", "A preset password is in use."},
      {"synced_peer_readded_tip", "Peers removed from the address book were added again by recent sessions."},
      {"rel-mouse-lock-failed-tip", "The mouse could not be locked; relative mouse mode is off."},
      {"screenshot-merged-screen-not-supported-tip", "Screenshots of merged displays are not supported."},
      {"wrong-2fa-code", "The verification code is wrong."},
      {"wait-uac", "Waiting for the remote user to confirm."},
      {"new-version-of-{}-tip", "A new version of {} is available."},
      {"agreement_tip", "By starting the installation, you accept the license agreement."},
      {"download-new-version-failed-tip",
       "The new version could not be downloaded or prepared. Download it from the release page or try again."},
      {"{}-to-update-tip", "{} will now close and install the new version."},
      {"id_input_tip", "You can enter an ID, a direct IP address, or a domain with a port (<domain>:<port>)."},
      {"desk_tip", "Your desktop can be accessed with this ID and password."},
      {"outgoing_only_desk_tip", "This edition connects to other computers; other computers cannot connect to it."},
      {"empty_recent_tip", "No recent sessions yet. Peers you connect to show here."},
      {"empty_favorite_tip", "No favourite peers yet. Add a peer to the favourites from its card."},
      {"empty_lan_tip", "No peers found on the local network yet."},
      {"empty_address_book_tip", "The address book holds no peers yet."},
      {"ab_web_console_tip", "More on web console"},
      {"share_warning_tip", "The fields above are shared and visible to others."},
      {"exceed_max_devices", "You have reached the maximum number of managed devices."},
      {"id_change_tip", "The ID may hold letters, digits, '_' and '-', 6 to 16 characters, starting with a letter."},
      {"allow-insecure-tls-fallback-tip", "Fall back to an unverified TLS connection when the server's certificate cannot be checked."},
      {"allow-only-conn-window-open-tip", "Allow connections only while the window is open."},
      {"auto_disconnect_option_tip", "Automatically close incoming sessions on user inactivity"},
      {"cancel-2fa-confirm-tip", "Are you sure you want to cancel 2FA?"},
      {"cancel-bot-confirm-tip", "Are you sure you want to cancel the Telegram bot?"},
      {"default_proxy_tip", "The default protocol and port are Socks5 and 1080."},
      {"disable-udp-tip", "Use TCP only; slower, but works where UDP is blocked."},
      {"dont-show-again-tip", "Don't show this again"},
      {"enable-2fa-title", "Enable two-factor authentication"},
      {"enable-2fa-desc",
       "Scan the QR code with an authenticator app, or enter the key below in it, then type the six-digit code it "
       "shows."},
      {"enable-bot-tip", "Receive the verification code through a Telegram bot."},
      {"enable-trusted-devices-tip", "Skip 2FA verification on trusted devices"},
      {"keep-awake-during-incoming-sessions-label", "Keep screen awake during incoming sessions"},
      {"multiple-windows-session", "The peer's displays open in separate windows."},
      {"network_error_tip", "Please check your network connection, then click retry."},
      {"note-at-conn-end-tip", "Ask for a note at the end of the connection"},
      {"print-incoming-job-confirm-tip", "You received a print job from the remote side. Print it here?"},
      {"rel-mouse-exit-{Cmd+G}-tip", "Relative mouse mode is on. Press Cmd+G to exit."},
      {"rel-mouse-not-ready-tip", "Relative mouse mode is not ready yet; try again in a moment."},
      {"rel-mouse-not-supported-peer-tip", "The connected peer does not support relative mouse mode."},
      {"rel-mouse-permission-lost-tip", "The keyboard permission was revoked; relative mouse mode is off."},
      {"relay_hint_tip", "A direct connection may not be possible; you can try connecting through the relay."},
      {"save-settings-tip", "Save the settings"},
      {"screenshot-action-tip", "Choose what to do with the screenshot."},
      {"server-oss-not-support-tip", "This feature is not supported by the open-source server."},
      {"use-the-default-printer-tip", "Use the default printer"},
      {"use-the-selected-printer-tip", "Use the selected printer"},
      {"verification_tip", "A verification code has been sent to the registered email address; enter it to continue."},
      {"websocket_tip", "Connect over WebSocket only (relay connections)."},
      {"whitelist_tip", "Only IPs in the whitelist can access this computer."},
      {"whitelist_sep", "Separated by commas, semicolons, spaces or new lines"},
      {"Slogan_tip", "Your desktop, wherever you are."},
      {"allow-remote-toolbar-docking-any-edge", "Allow the remote toolbar to dock at any edge"},
      {"keep-awake-during-outgoing-sessions-label", "Keep screen awake during outgoing sessions"},
      {"not_ready_status", "Not ready. Please check your connection"},
      {"show_monitors_tip", "Show monitors in the toolbar"},
      {"swap-left-right-mouse", "Swap left and right mouse buttons"},
      {"texture_render_tip", "Use texture rendering to make the pictures smoother"},
      {"logout_tip", "Are you sure you want to log out?"},
      {"pull_ab_failed_tip", "Failed to refresh the address book"},
      {"pull_group_failed_tip", "Failed to refresh the group"},
      {"list_cut_tip", "The list was cut at 100000 entries: the server holds more"},
      {"push_ab_failed_tip", "Failed to sync the address book to the server"},
      {"identical_file_tip", "This file is identical to the one on the other side."},
      {"invalid_http", "must start with http:// or https://"},
      {"preset_password_warning",
       "This edition comes with a preset password. Anyone who knows it can take full control of your device. "
       "If you did not expect this, uninstall the program."},
      {"enable-bot-desc",
       "Create a Telegram bot, send it a message, then enter the bot's token below to receive the codes there."},
      {"upgrade_kestrio_server_pro_to_{}_tip", "Please upgrade Norvane Server Pro to version {} or newer."},
      {"JumpLink", "View"},
      {"Read-only", "Read-only"},
      {"auto-print-tip", "Print automatically with the selected printer"},
      {"printer-os-requirement-tip", "Printing from a remote computer needs a newer operating system on this one."},
      {"printer-{}-not-installed-tip", "The {} Printer is not installed."},
      {"printer-requires-installed-{}-client-tip", "Printing from a remote computer needs the installed {} client."},
      {"printer-{}-ready-tip", "The {} Printer is installed and ready."},
      {"accept_and_elevate_btn_tooltip",
       "Accept the connection and elevate its rights, so that it can control windows that need administrator rights."},
      {"no_audio_input_device_tip", "No audio input device was found."},
      {"confirm_clear_Wayland_screen_selection_tip", "Are you sure you want to clear the Wayland screen selection?"},
      {"clear_Wayland_screen_selection_tip", "Forget the screens chosen for sharing, so that the next session asks again."},
      {"wayland-keyboard-input-reset-choice-tip", "Ask again about keyboard input"},
      {"display_is_plugged_out_msg", "The display is unplugged; switched to the first display."},
      {"one-way-file-transfer-tip", "One-way file transfer is enabled on the controlled side."},
  };
  return texts;
}

// "enable_abr_tip" -> "Enable abr tip"
std::string readable(const std::string& key) {
  std::string text;
  for (char c : key) text += (c == '_' || c == '-') ? ' ' : c;
  // The cast to unsigned char keeps toupper defined for bytes above 127, as in UTF-8 text; an
  // empty key has no first letter to raise.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// The keys said untranslated since the core started.
struct ToldKeys {
  std::mutex lock;
  std::set<std::string> keys;
};

ToldKeys& toldKeys() {
  // Never deleted, so a thread that asks for a text while the program ends still finds the lock
  // and the set.
  static ToldKeys* told = new ToldKeys;
  return *told;
}

// A key without a text of its own shows as words made from it: said once per key, so a screen run finds it.
std::string untranslated(const std::string& key) {
  {
    std::lock_guard hold(toldKeys().lock);
    // insert says true only for a key not yet in the set. The line is written under the lock, so
    // two threads cannot mix their lines here.
    if (toldKeys().keys.insert(key).second) std::cerr << "untranslated: " << key << "\n";
  }
  return readable(key);
}

}  // namespace

// Gives no value when neither the tables nor the template yield a text, which lets a caller tell a
// real text from made-up words. Each Kestrio in the key is replaced by one further call, until
// none is left; the search heeds case, so upgrade_kestrio_server_pro_to_{}_tip keeps its spelling.
std::optional<std::string> ownText(const std::string& key) {
  // The core's own name in a text stands for the product's.
  if (size_t at = key.find("Kestrio"); at != std::string::npos) return ownText(std::string(key).replace(at, 7, "Norvane"));
  // The whole key comes first, braces included: rel-mouse-exit-{Cmd+G}-tip has an entry of its own
  // and must not be taken for a template with a name.
  auto it = identifierTexts().find(key);
  if (it != identifierTexts().end()) return it->second;
  if (std::optional<std::string> text = sessionDialogText(key)) return text;
  if (std::optional<std::string> text = displayMenuText(key)) return text;
  // "Install {Norvane} Printer": the text of "Install {} Printer" with the braced name in its place.
  size_t open = key.find('{'), close = key.find('}', open == std::string::npos ? 0 : open);
  // Only a name of at least one character counts. That also ends the recursion: the call below
  // passes {} where the name was, and {} fails this test.
  if (open != std::string::npos && close != std::string::npos && close > open + 1) {
    std::string name = key.substr(open + 1, close - open - 1);
    // Both braces stay, the name between them goes: upgrade_kestrio_server_pro_to_{1.2}_tip is
    // looked up with {} and gives a text ending in "version 1.2 or newer." Only the first braced
    // name is handled this way; a second one stays in the key that is looked up.
    std::optional<std::string> text = ownText(key.substr(0, open + 1) + key.substr(close));
    if (!text) return std::nullopt;
    size_t slot = text->find("{}");
    return slot == std::string::npos ? *text : text->replace(slot, 2, name);
  }
  return std::nullopt;
}

// Unlike ownText this has an answer for every key: a text, words made from the key, or the key
// itself.
std::string translateToEnglish(const std::string& key) {
  if (size_t at = key.find("Kestrio"); at != std::string::npos) {
    return translateToEnglish(std::string(key).replace(at, 7, "Norvane"));
  }
  // Comes before the brace handling below, so that part sees only keys whose template has no text
  // either.
  if (std::optional<std::string> text = ownText(key)) return *text;
  // "Install {Norvane} Printer" without a text of its own: the words around the braced name.
  size_t open = key.find('{'), close = key.find('}', open == std::string::npos ? 0 : open);
  if (open != std::string::npos && close != std::string::npos && close > open + 1) {
    std::string name = key.substr(open + 1, close - open - 1);
    // The template and not the full key goes through the fallback: with no text for it,
    // frob-{X}-tip becomes frob-{}-tip, is told under that name, turns into "Frob {} tip" and ends
    // as "Frob X tip". One template is thus told once, whatever names it is used with.
    std::string text = translateToEnglish(key.substr(0, open + 1) + key.substr(close));
    size_t slot = text.find("{}");
    return slot == std::string::npos ? text : text.replace(slot, 2, name);
  }
  // Plain text such as "OK" passes through unchanged and is not told.
  return looksLikeTextKey(key) ? untranslated(key) : key;
}

// Judges from the shape alone whether a text is an identifier. Three shapes count: a separator
// inside a text without blanks, capitalised words run together, and a text ending in " tip" or "
// desc".
bool looksLikeTextKey(const std::string& text) {
  if (text.empty()) return false;
  const bool blank = text.find(' ') != std::string::npos;
  if (!blank) {
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      // A separator counts only between two characters other than hyphens, and not at either end:
      // wait-uac is a key, --help and a word with a trailing hyphen are not.
      if ((text[i] == '_' || text[i] == '-') && text[i - 1] != '-' && text[i + 1] != '-') return true;
    }
    // Letters only, a capital first and a small letter followed by a capital somewhere: JumpLink
    // passes, while View and OK have no such change and Socks5Proxy fails at the digit.
    bool camel = std::isupper(static_cast<unsigned char>(text[0])) != 0;
    bool inner = false;
    for (size_t i = 1; i < text.size() && camel; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (!std::isalpha(c)) camel = false;
      if (std::isupper(c) && std::islower(static_cast<unsigned char>(text[i - 1]))) inner = true;
    }
    if (camel && inner) return true;
  }
  const auto endsWith = [&](const std::string& end) {
    // Strictly longer, so the ending alone is no key; the length test also keeps the subtraction
    // from going below zero.
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  // Both endings start with a blank, so a text without blanks that got this far is not a key.
  return endsWith(" tip") || endsWith(" desc");
}

void forgetToldKeys() {
  // The same lock that untranslated takes, so keys can be forgotten while another thread is asking
  // for texts.
  std::lock_guard hold(toldKeys().lock);
  toldKeys().keys.clear();
}

}  // namespace kestrio::standin

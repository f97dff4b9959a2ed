/*
 * Looks up the English text of a dialog key in a fixed table, and gives no value for a key the
 * table lacks, so the caller can tell an unknown key from a text.
 */
#include "libkestrio/session_dialog_texts.h"

#include <map>

namespace kestrio::standin {

std::optional<std::string> sessionDialogText(const std::string& key) {
  // Built once, on the first call, and not changed afterwards, so concurrent lookups need no lock.
  static const std::map<std::string, std::string> texts = {
      {"login_linux_tip", "Log in to the remote account to start a desktop session."},
      {"terminal-admin-login-tip", "Enter an administrator account of the remote computer to open the terminal."},
      {"remember_account_tip", "Remember this account"},
      {"verify_kestrio_password_tip", "Enter the password of the remote device."},
      {"enter-2fa-title", "Two-factor authentication"},
      {"request_elevation_tip", "You can also ask for elevation if someone is at the remote side."},
      {"wait_accept_uac_tip", "Please wait for the remote user to accept the elevation prompt."},
      {"still_click_uac_tip", "The remote user still has to confirm the elevation prompt."},
      {"elevation_username_tip", "User name, or domain\\user name"},
      {"os_account_desk_tip",
       "This account logs in to the remote operating system and starts a session when no one is logged in there."},
      {"input note here", "Input a note here"},
  };
  auto it = texts.find(key);
  // Keys must match exactly, including case and the mix of hyphens, underscores and spaces:
  // "enter-2fa-title" is found, "enter_2fa_title" is not.
  if (it == texts.end()) return std::nullopt;
  return it->second;
}

}  // namespace kestrio::standin

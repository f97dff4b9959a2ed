#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tov_common::config {

// The organisation name, a build setting.
std::string org_name();

// The application name (APPLICATION_NAME), "Norvane" until the custom-client start-up sets it.
std::string app_name();
void set_app_name(std::string name);

// HOME when set and non-empty, else the real user's home from the user database; empty when neither.
std::filesystem::path home_dir();

// ~/Library/Preferences/<org>.<app>/ joined with name; empty without a home directory.
std::filesystem::path config_dir(const std::string& name);

// The record file <app><suffix>.toml in the configuration directory.
std::filesystem::path config_file_path(const std::string& suffix);

// ~/Library/Logs/<app>; beside the configuration directory ("log") without a home directory.
std::filesystem::path log_dir();

// /tmp/<app>-service for "_service" and "_uinput_*" postfixes, else /tmp/<app>-<uid>.
std::string ipc_socket_dir(std::uint32_t uid, const std::string& postfix);

// <ipc_socket_dir(euid, postfix)>/ipc<postfix>; empty when not valid UTF-8.
std::string ipc_socket_path(const std::string& postfix);

}  // namespace tov_common::config

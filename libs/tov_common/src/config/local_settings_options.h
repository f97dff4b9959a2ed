#pragma once

#include <string>

namespace tov_common::config {

// local_override_settings, then LocalSettings' options, then local_default_settings; ""
// when none holds key.
std::string get_local_option(const std::string& key);

struct LocalSettings;

// Sets or removes one local option in settings as set_local_option does; whether the file is to be written.
bool change_local_option(LocalSettings& settings, const std::string& key, const std::string& value);

// Sets or removes one local option and writes <app>_local.toml when it changed. "lang" set
// to "default" stores an empty value, which hides the built-in default language.
void set_local_option(const std::string& key, const std::string& value);

}  // namespace tov_common::config

#pragma once
// Tolerant readers of record fields: a value of the wrong type gives the field's default.
#include <cstdint>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "config/settings_maps.h"

namespace tov_common::config {

std::string text_or_empty(const toml::node& node);
// An integer inside the signed 32-bit range, else 0.
std::int32_t int32_or_zero(const toml::node& node);
// An array of texts; empty when any element is not a text.
std::vector<std::string> texts_or_empty(const toml::node& node);
// A table of texts; empty when any value is not a text.
OptionMap options_or_empty(const toml::node& node);

}  // namespace tov_common::config

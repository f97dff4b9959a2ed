#pragma once
// Readers of the synchronised configuration records: SyncConfig's pair of Config and Config2,
// Socks5Server, and the option maps. Record fields are tolerant: a wrong value is consumed
// whole and the field keeps its default. Templates are instantiated for TextSource and
// KeptSource.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ipc/data.h"
#include "ipc/json_reader.h"
#include "ipc/read_source.h"

namespace libkestrio::ipc {

// null gives none; otherwise an array of exactly a Config and a Config2.
template <class S>
bool read_config_pair(S& s, std::optional<std::pair<Config, Config2>>& out);
// null gives none; an object or array gives a record; anything else fails.
template <class S>
bool read_socks5_server(S& s, std::optional<Socks5Server>& out);
// Strict: an object whose values are all strings; a repeated key keeps the later value.
template <class S>
bool read_options_map(S& s, TextMap& out);

// Field numbers in declaration order; the field count for any other key.
std::size_t config_field_index(std::string_view key);   // 0 to 6, else 7
std::size_t config2_field_index(std::string_view key);  // 0 to 6, else 7
std::size_t socks5_server_field_index(std::string_view key);  // 0 to 2, else 3

// Strict map readers on the text, each object counting one level of nesting.
bool read_text_flag_map(JsonReader& reader, std::map<std::string, bool>& out);
bool read_text_map(JsonReader& reader, TextMap& out);

}  // namespace libkestrio::ipc

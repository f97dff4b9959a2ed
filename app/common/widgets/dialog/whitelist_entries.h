#pragma once
// The IP whitelist as typed: entries separated by any run of blanks, commas, semicolons and line breaks.
#include <string>

namespace common {

bool isWhitelistIpv4(const std::string& entry);
bool isWhitelistIpv6(const std::string& entry);

struct WhitelistParse {
  std::string value;         // the entries joined with ","; empty for an empty text
  std::string invalidEntry;  // the first entry that is no address, as typed
  bool valid() const { return invalidEntry.empty(); }
};

WhitelistParse parseWhitelist(const std::string& text);

}  // namespace common

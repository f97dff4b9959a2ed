#pragma once
// The option stores behind the core's option operations. Held in memory for now; the global and
// local stores move onto the configuration store's lookup_option/store_option and
// get_local_option/set_local_option once those exist.
#include <map>
#include <string>

namespace kestrio::standin {

enum class OptionStore { Global, Local, Peer, PeerUi, UserDefault, LocalUi };

// "" when unset. Peer stores key by peer id and option key.
std::string readOption(OptionStore store, const std::string& key, const std::string& peer = "");
// The empty value removes the option.
void writeOption(OptionStore store, const std::string& key, const std::string& value, const std::string& peer = "");
std::map<std::string, std::string> allOptions(OptionStore store);
void clearOptions();

}  // namespace kestrio::standin

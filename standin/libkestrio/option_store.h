#pragma once
// The option stores behind the core's option operations. The global options, the local options,
// the local UI options and the keyboard layout type are those of the configuration store (the
// same files as the service's). Peer, peer UI and user-default options and the recent peers are the
// core's own: kept in memory and in a record file of their own in the configuration directory
// (<app>_peer_options.toml), so they outlive a restart. The device facts the UI hands over are held in memory only.
#include <map>
#include <optional>
#include <string>

namespace kestrio::standin {

enum class OptionStore { Global, Local, LocalUi, Peer, PeerUi, UserDefault, RecentPeers, Device };

// "" when unset. Peer stores key by peer id and option key.
std::string readOption(OptionStore store, const std::string& key, const std::string& peer = "");
// The stored value, also when it is the empty text; none when unset. Peer store only.
std::optional<std::string> findPeerOption(const std::string& key, const std::string& peer);
// The empty value removes the option, except in the peer store, which keeps it as set.
void writeOption(OptionStore store, const std::string& key, const std::string& value, const std::string& peer = "");
// The global options in force.
std::map<std::string, std::string> globalOptions();

std::string readKeyboardLayoutType();
void writeKeyboardLayoutType(const std::string& type);
// The peer a session was last opened for, in the per-user settings.
std::string readLastRemoteId();
void writeLastRemoteId(const std::string& id);

// Forgets the options held in memory, as a restart does; the files stay and are read again at the next use.
void clearMemoryOptions();
// Removes the permanent password and empties the configuration store's option record (<app>2.toml: options,
// unlock PIN, proxy, trusted devices), its per-user record (<app>_local.toml) and the core's own peer option
// record, in memory and in their files.
void clearStoredRecords();

}  // namespace kestrio::standin

#pragma once
// The core's texts: English only.
#include <optional>
#include <string>

namespace kestrio::standin {

// The English text of a UI key: the key itself when it is already English ("Connect"), a short
// text of our own for an identifier-like key ("install_daemon_tip").
std::string translateToEnglish(const std::string& key);
// The text the core's tables give the key (also through "Kestrio" and a braced name), none when it has none.
std::optional<std::string> ownText(const std::string& key);
// A restarted core says each untranslated key once again.
void forgetToldKeys();

}  // namespace kestrio::standin

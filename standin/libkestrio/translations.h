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
// Whether a text is a key rather than English: joined by "_" or "-" without blanks ("logout_tip",
// "clear_Wayland_tip"), capitalised words run together ("JumpLink"), or ending " tip" or " desc". A key of that
// look without a text of its own is said on the error output ("untranslated: <key>") the first time it is asked for.
bool looksLikeTextKey(const std::string& text);
// A restarted core says each untranslated key once again.
void forgetToldKeys();

}  // namespace kestrio::standin

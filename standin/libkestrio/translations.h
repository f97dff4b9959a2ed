#pragma once
// The core's texts: English only.
#include <string>

namespace kestrio::standin {

// The English text of a UI key: the key itself when it is already English ("Connect"), a short
// text of our own for an identifier-like key ("install_daemon_tip").
std::string translateToEnglish(const std::string& key);
// A restarted core says each untranslated key once again.
void forgetToldKeys();

}  // namespace kestrio::standin

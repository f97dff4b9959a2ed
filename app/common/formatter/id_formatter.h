#pragma once
// The display form of peer IDs: a numeric ID shows in groups of three digits counted from the right
// ("123456789" shows as "123 456 789"); a trailing relay marker ("/r" or "\r") stays on the last group;
// any other ID shows exactly as entered.
#include <QString>
#include <string>

namespace id_formatter {

QString formatID(const QString& id);
std::string formatID(const std::string& id);
// Removes every blank (U+0020) and nothing else.
QString trimID(const QString& id);
std::string trimID(const std::string& id);

}  // namespace id_formatter

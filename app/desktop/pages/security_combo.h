#pragma once
// The drop-down of the Security tab's cards: keys stored by the owner, their shown values, the initial
// key (not found: the first entry) and the callback told the chosen key. Only an enabled choice of
// another value acts.
#include <QComboBox>
#include <functional>
#include <string>
#include <vector>

namespace desktop_setting_page {

QComboBox* securityComboBox(const std::vector<std::string>& keys, const std::vector<std::string>& values,
                            const std::string& initialKey, std::function<void(const std::string&)> onChanged,
                            bool enabled);

}  // namespace desktop_setting_page

#pragma once
// Paths in the two styles a pane may use: Unix (slash) and Windows (backslash; a slash reads as one too).
#include <string>
#include <vector>

namespace utils::PathUtil {

// A name that is itself absolute replaces the base.
std::string join(const std::string& base, const std::string& name, bool isWindows);
// The root's parent is the root.
std::string dirname(const std::string& path, bool isWindows);
// The root first when there is one: /a/b gives /, a, b; C:\a gives C:\, a.
std::vector<std::string> split(const std::string& path, bool isWindows);
bool validName(const std::string& name, bool isWindows);
// One component that stays where it is joined: a valid name other than "." and "..".
bool isPlainComponent(const std::string& name, bool isWindows);
bool isAbsolute(const std::string& path, bool isWindows);
// The components of path below base, joined one by one onto otherBase in the other side's style.
std::string getOtherSidePath(const std::string& base, const std::string& path, bool isWindows,
                             const std::string& otherBase, bool otherIsWindows);
// The components of path below base (empty when path is not below it).
std::vector<std::string> relativeParts(const std::string& base, const std::string& path, bool isWindows);

}  // namespace utils::PathUtil

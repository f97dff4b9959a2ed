/*
 * Handles paths as plain text in either style, whatever system the process runs on; the disk is
 * consulted only for the current directory. A path is cut into its root and its non-empty
 * components, and parent, split and comparison all work on that pair. Nothing resolves "." or
 * "..": they stay ordinary components.
 */
#include "utils/path_util.h"

#include <filesystem>
#include <regex>

namespace utils::PathUtil {

namespace {

bool isSeparator(char c, bool isWindows) { return c == '/' || (isWindows && c == '\\'); }
char separator(bool isWindows) { return isWindows ? '\\' : '/'; }

// The root of a path ("/", "C:\", "\\" for a Windows path from the drive's root), or the empty text.
std::string rootOf(const std::string& path, bool isWindows) {
  if (!isWindows) return !path.empty() && path[0] == '/' ? "/" : "";
  // The cast keeps std::isalpha defined for bytes that are negative as char. "C:" and "C:a" count
  // as absolute too, with the root "C:\".
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    return path.substr(0, 2) + "\\";
  }
  if (!path.empty() && isSeparator(path[0], true)) return "\\";
  return "";
}

std::vector<std::string> components(const std::string& rest, bool isWindows) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : rest) {
    if (isSeparator(c, isWindows)) {
      // Empty pieces are dropped, so "a//b/" gives a and b, and a separator left in front by
      // afterRoot vanishes.
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

std::string afterRoot(const std::string& path, bool isWindows) {
  const std::string root = rootOf(path, isWindows);
  if (root.empty()) return path;
  // A drive root can hold a backslash the path lacks: in "C:a" just two characters belong to the
  // root, and cutting three would lose the a.
  return path.substr(isWindows && root.size() == 3 ? 2 : root.size());
}

std::string compose(const std::string& root, const std::vector<std::string>& parts, bool isWindows) {
  std::string out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    // A root already ends in a separator, so "C:\" with a and b gives "C:\a\b"; without a root the
    // first part stands bare.
    if (i > 0 || (!out.empty() && !isSeparator(out.back(), isWindows))) out += separator(isWindows);
    out += parts[i];
  }
  return out;
}

// A relative base made absolute: against "." in the Windows style, the process's directory in the Unix style.
std::string absoluteBase(const std::string& base, bool isWindows) {
  if (isAbsolute(base, isWindows)) return base;
  // Two relative paths get the same leading ".", so they still compare component by component.
  if (isWindows) return join(".", base, true);
  return join(std::filesystem::current_path().string(), base, false);
}

}  // namespace

bool isAbsolute(const std::string& path, bool isWindows) { return !rootOf(path, isWindows).empty(); }

std::string join(const std::string& base, const std::string& name, bool isWindows) {
  if (isAbsolute(name, isWindows)) return name;
  if (base.empty()) return name;
  if (name.empty()) return base;
  std::string out = base;
  if (!isSeparator(out.back(), isWindows)) out += separator(isWindows);
  return out + name;
}

std::string dirname(const std::string& path, bool isWindows) {
  const std::string root = rootOf(path, isWindows);
  std::vector<std::string> parts = components(afterRoot(path, isWindows), isWindows);
  if (parts.empty()) return root.empty() ? "." : root;
  parts.pop_back();
  // A lone relative name has "." as its parent, while "/a" still has its root and gives "/".
  if (parts.empty() && root.empty()) return ".";
  return compose(root, parts, isWindows);
}

std::vector<std::string> split(const std::string& path, bool isWindows) {
  std::vector<std::string> out;
  const std::string root = rootOf(path, isWindows);
  if (!root.empty()) out.push_back(root);
  for (std::string& part : components(afterRoot(path, isWindows), isWindows)) out.push_back(std::move(part));
  return out;
}

bool validName(const std::string& name, bool isWindows) {
  // The + makes an empty name fail, as the Unix branch does by its own test.
  static const std::regex windows(R"(^[^<>:"/\\|?*]+$)");
  if (isWindows) return std::regex_match(name, windows);
  return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool isPlainComponent(const std::string& name, bool isWindows) {
  return validName(name, isWindows) && name != "." && name != "..";
}

std::vector<std::string> relativeParts(const std::string& base, const std::string& path, bool isWindows) {
  const std::vector<std::string> from = split(absoluteBase(base, isWindows), isWindows);
  const std::vector<std::string> to = split(absoluteBase(path, isWindows), isWindows);
  if (to.size() < from.size()) return {};
  // Whole components must match: for base /home/a, /home/a/x/y gives x, y, but /home/ab gives
  // nothing. A path equal to the base gives an empty list too.
  for (size_t i = 0; i < from.size(); ++i) {
    if (from[i] != to[i]) return {};
  }
  return {to.begin() + static_cast<std::ptrdiff_t>(from.size()), to.end()};
}

std::string getOtherSidePath(const std::string& base, const std::string& path, bool isWindows,
                             const std::string& otherBase, bool otherIsWindows) {
  std::string out = otherBase;
  for (const std::string& part : relativeParts(base, path, isWindows)) out = join(out, part, otherIsWindows);
  return out;
}

}  // namespace utils::PathUtil

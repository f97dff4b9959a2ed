// Every text key the UI passes to a translation call has a text of its own in the core's tables: the sources
// under app/ are read, the translating functions found (common::translate and every helper that hands one of
// its parameters on to a translating call), and each literal key at that place checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libkestrio/translations.h"

namespace {

namespace fs = std::filesystem;

struct Source {
  std::string path;  // relative to app/
  std::string text;  // comments blanked, line breaks kept
};

bool isHeader(const Source& source) { return source.path.size() > 2 && source.path.compare(source.path.size() - 2, 2, ".h") == 0; }

// Comments become blanks; string and character literals stay.
std::string withoutComments(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '"' || out[i] == '\'') {
      if (out[i] == '"' && i > 0 && out[i - 1] == 'R') {  // R"delim( ... )delim"
        const size_t open = out.find('(', i);
        const std::string close = ")" + out.substr(i + 1, open - i - 1) + "\"";
        i = std::min(out.find(close, open), out.size() - 1) + close.size() - 1;
        continue;
      }
      const char quote = out[i];
      for (++i; i < out.size() && out[i] != quote; ++i) {
        if (out[i] == '\\') ++i;
      }
    } else if (out.compare(i, 2, "//") == 0) {
      for (; i < out.size() && out[i] != '\n'; ++i) out[i] = ' ';
    } else if (out.compare(i, 2, "/*") == 0) {
      const size_t end = std::min(out.find("*/", i + 2), out.size() - 2) + 2;
      for (; i < end; ++i) {
        if (out[i] != '\n') out[i] = ' ';
      }
      --i;
    }
  }
  return out;
}

std::vector<Source> appSources() {
  std::vector<Source> sources;
  const fs::path root(NORVANE_APP_SOURCE_DIR);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    sources.push_back({fs::relative(entry.path(), root).string(), withoutComments(text.str())});
  }
  return sources;
}

bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// One past the end of the literal, bracket or other expression part that begins at i.
size_t skipLiteral(const std::string& text, size_t i) {
  const char quote = text[i];
  for (++i; i < text.size() && text[i] != quote; ++i) {
    if (text[i] == '\\') ++i;
  }
  return i + 1;
}

// The arguments of the call whose "(" is at open, as texts, and one past its ")".
std::pair<std::vector<std::string>, size_t> arguments(const std::string& text, size_t open) {
  std::vector<std::string> args;
  std::string current;
  int depth = 0;
  for (size_t i = open + 1; i < text.size();) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const size_t end = skipLiteral(text, i);
      current += text.substr(i, end - i);
      i = end;
      continue;
    }
    if (depth == 0 && (c == ',' || c == ')')) {
      args.push_back(current);
      current.clear();
      if (c == ')') return {args, i + 1};
      ++i;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    current += c;
    ++i;
  }
  return {args, text.size()};
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// The text of an argument that is one string literal (or adjacent ones), none for anything else.
std::optional<std::string> literal(const std::string& argument) {
  const std::string arg = trimmed(argument);
  if (arg.empty() || arg[0] != '"') return std::nullopt;
  std::string value;
  size_t i = 0;
  while (i < arg.size()) {
    if (arg[i] != '"') return std::nullopt;
    for (++i; i < arg.size() && arg[i] != '"'; ++i) {
      if (arg[i] == '\\' && i + 1 < arg.size()) ++i;
      value += arg[i];
    }
    i = arg.find_first_not_of(" \t\n", i + 1);
    if (i == std::string::npos) break;
  }
  return value;
}

// The last parameter name of a declaration like "const std::string& key = {}".
std::string parameterName(const std::string& declaration) {
  std::string decl = trimmed(declaration.substr(0, declaration.find('=')));
  size_t end = decl.size();
  while (end > 0 && !isIdentifierChar(decl[end - 1])) --end;
  size_t start = end;
  while (start > 0 && isIdentifierChar(decl[start - 1])) --start;
  return decl.substr(start, end - start);
}

// Where a call of name begins in text: the name as a whole word followed by "(".
std::vector<size_t> callsOf(const std::string& text, const std::string& name) {
  std::vector<size_t> at;
  for (size_t i = text.find(name); i != std::string::npos; i = text.find(name, i + 1)) {
    if (i > 0 && isIdentifierChar(text[i - 1])) continue;
    size_t open = i + name.size();
    while (open < text.size() && text[open] == ' ') ++open;
    if (open < text.size() && text[open] == '(' && !isIdentifierChar(text[i + name.size()])) at.push_back(open);
  }
  return at;
}

using Spellings = std::map<std::string, std::set<size_t>>;  // function name -> places of its text key
constexpr size_t kLast = static_cast<size_t>(-1);            // the key is the call's last argument

// The argument index of place in a call with that many arguments, none when it has no such argument.
std::optional<size_t> argumentAt(size_t place, size_t count) {
  if (place == kLast) return count > 0 ? std::optional(count - 1) : std::nullopt;
  return place < count ? std::optional(place) : std::nullopt;
}

// Where the brace that matches the one at open stands (the text's end when none does).
size_t closingBrace(const std::string& text, size_t open) {
  int depth = 0;
  size_t i = open;
  for (; i < text.size(); ++i) {
    if (text[i] == '"' || text[i] == '\'') {
      i = skipLiteral(text, i) - 1;
    } else if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}' && --depth == 0) {
      break;
    }
  }
  return i;
}

// Where the anonymous namespaces of a text stand: [begin, end) of each.
std::vector<std::pair<size_t, size_t>> anonymousNamespaces(const std::string& text) {
  std::vector<std::pair<size_t, size_t>> ranges;
  for (size_t at = text.find("namespace {"); at != std::string::npos; at = text.find("namespace {", at + 1)) {
    ranges.emplace_back(at, closingBrace(text, text.find('{', at)));
  }
  return ranges;
}

// A function of one source file only: defined in an anonymous namespace or static in a source (not a header).
bool isFileLocal(const Source& source, size_t definition, const std::vector<std::pair<size_t, size_t>>& anonymous) {
  if (isHeader(source)) return false;
  for (const auto& [begin, end] : anonymous) {
    if (definition > begin && definition < end) return true;
  }
  const size_t line = source.text.rfind('\n', definition);
  const std::string head = trimmed(source.text.substr(line == std::string::npos ? 0 : line + 1, definition));
  return head.rfind("static ", 0) == 0;
}

// The translating calls seen from a source: those of every file and its own.
struct Known {
  Spellings global;
  std::map<std::string, Spellings> local;  // by source path

  Spellings in(const Source& source) const {
    Spellings all = global;
    if (auto it = local.find(source.path); it != local.end()) {
      for (const auto& [name, places] : it->second) all[name].insert(places.begin(), places.end());
    }
    return all;
  }
};

// Adds every function defined in a source that hands one of its parameters to a translating call it sees at
// its key's place; true when one was added.
bool findWrappers(const Source& source, Known& known) {
  bool added = false;
  const std::string& text = source.text;
  const auto anonymous = anonymousNamespaces(text);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '(' || i == 0 || !isIdentifierChar(text[i - 1])) continue;
    size_t start = i;
    while (start > 0 && isIdentifierChar(text[start - 1])) --start;
    const std::string name = text.substr(start, i - start);
    auto [params, after] = arguments(text, i);
    // A definition: the parameter list is followed by an initialiser list or a body.
    size_t body = text.find_first_not_of(" \t\n", after);
    while (body != std::string::npos && text.compare(body, 5, "const") == 0) body = text.find_first_not_of(" \t\n", body + 5);
    if (body == std::string::npos || (text[body] != '{' && text[body] != ':')) continue;
    if (text[body] == ':' && text.compare(body, 2, "::") == 0) continue;
    const size_t open = text.find('{', body);
    if (open == std::string::npos) continue;
    const size_t close = closingBrace(text, open);
    const std::string definition = text.substr(body, close - body);
    Spellings& into = isFileLocal(source, start, anonymous) ? known.local[source.path] : known.global;
    for (size_t p = 0; p < params.size(); ++p) {
      const std::string param = parameterName(params[p]);
      if (param.empty()) continue;
      for (const auto& [seen, places] : known.in(source)) {
        for (size_t call : callsOf(definition, seen)) {
          const auto args = arguments(definition, call).first;
          for (size_t place : places) {
            const std::optional<size_t> at = argumentAt(place, args.size());
            if (at && trimmed(args[*at]) == param && into[name].insert(p).second) added = true;
          }
        }
      }
    }
  }
  return added;
}

// A key by its look: words joined by "_" or "-", a CamelCase button key, or a text ending " tip" or " desc".
struct Found {
  std::string key;
  std::string place;  // file:line
  std::string call;   // the translating function
};

std::vector<Found> literalKeys(const std::vector<Source>& sources, const Known& known) {
  std::vector<Found> found;
  for (const Source& source : sources) {
    for (const auto& [name, places] : known.in(source)) {
      for (size_t open : callsOf(source.text, name)) {
        const auto args = arguments(source.text, open).first;
        for (size_t place : places) {
          const std::optional<size_t> at = argumentAt(place, args.size());
          if (!at) continue;
          if (std::optional<std::string> key = literal(args[*at])) {
            const long line = std::count(source.text.begin(), source.text.begin() + static_cast<long>(open), '\n') + 1;
            found.push_back({*key, source.path + ":" + std::to_string(line), name});
          }
        }
      }
    }
  }
  return found;
}

Known translatingCalls(const std::vector<Source>& sources) {
  // common::translate(window, key), a dialog scope's translate(key) and qtr(key).
  Known known{{{"translate", {kLast}}, {"qtr", {0}}}, {}};
  for (bool added = true; added;) {
    added = false;
    for (const Source& source : sources) added = findWrappers(source, known) || added;
  }
  return known;
}

TEST(UiTextKeys, TheScannerFindsTheTranslatingHelpersAndTheirKeys) {
  const std::vector<Source> sources = {
      {"a.cpp", withoutComments(R"(
QString tr(engine::Engine& window, const std::string& key) { return QString::fromStdString(common::translate(window, key)); }
Button::Button(engine::Engine& window, std::string labelKey) : label_(tr(window, labelKey)) {}
void f() {
  // tr(window, "commented_out_tip")
  tr(window, "first_tip");
  new Button(w, "Second" "Key");
  common::translate(*w, cond ? "a" : "b");
  scope.qtr("third-desc");
  QObject::tr("Plain text");
  entry(map, "not_a_key");
}
)")},
      {"b.cpp", withoutComments(R"(
namespace {
QString entry(const std::string& labelKey) { return QString::fromStdString(common::translate(*w, labelKey)); }
}  // namespace
void g() { entry("fourth_tip"); }
)")}};
  const Known known = translatingCalls(sources);
  EXPECT_EQ(known.global.at("tr"), std::set<size_t>{1});
  EXPECT_EQ(known.global.count("f"), 0u);
  EXPECT_EQ(known.global.at("Button"), std::set<size_t>{1});
  // A helper of one file is not what a call of the same name in another file reaches.
  EXPECT_EQ(known.local.at("b.cpp").at("entry"), std::set<size_t>{0});
  EXPECT_EQ(known.global.count("entry"), 0u);
  std::vector<std::string> keys;
  for (const Found& found : literalKeys(sources, known)) keys.push_back(found.key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"SecondKey", "first_tip", "fourth_tip", "third-desc"}));
  for (const char* key : {"logout_tip", "JumpLink", "Logout tip", "enable-bot-desc", "upgrade_to_{1}_tip"}) {
    EXPECT_TRUE(kestrio::standin::looksLikeTextKey(key)) << key;
  }
  for (const char* key : {"Connect", "OK", "ID", "Add ID", "macOS", "Failed to connect", "tips", ""}) {
    EXPECT_FALSE(kestrio::standin::looksLikeTextKey(key)) << key;
  }
}

TEST(UiTextKeys, EveryKeyLookingKeyOfTheUiHasAText) {
  const std::vector<Source> sources = appSources();
  ASSERT_GT(sources.size(), 100u);
  const std::vector<Found> keys = literalKeys(sources, translatingCalls(sources));
  ASSERT_GT(keys.size(), 500u);
  std::set<std::string> told;
  for (const Found& found : keys) {
    if (!kestrio::standin::looksLikeTextKey(found.key) || kestrio::standin::ownText(found.key)) continue;
    if (told.insert(found.key).second) ADD_FAILURE() << found.place << ": \"" << found.key << "\" (" << found.call << ") has no text";
  }
}

}  // namespace

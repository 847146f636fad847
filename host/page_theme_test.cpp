// The host's own pages against the app's look: every design token they declare has the
// value the built-in theme.css gives it, and every token their rules use is declared.
#include "page_theme.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "builtin.h"

namespace {

std::string folded(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (space) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The custom properties of the first ":root { ... }" block, by name, white space folded.
std::map<std::string, std::string> rootTokens(std::string_view css) {
  std::map<std::string, std::string> tokens;
  const auto root = css.find(":root");
  if (root == std::string_view::npos) return tokens;
  const auto open = css.find('{', root);
  const auto close = css.find('}', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return tokens;
  std::string_view block = css.substr(open + 1, close - open - 1);
  while (!block.empty()) {
    const auto end = block.find(';');
    const std::string declaration = folded(block.substr(0, end));
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    const auto colon = declaration.find(':');
    if (declaration.rfind("--", 0) != 0 || colon == std::string::npos) continue;
    tokens[folded(declaration.substr(0, colon))] = folded(declaration.substr(colon + 1));
  }
  return tokens;
}

// Every "var(--name" of a style text.
std::set<std::string> usedTokens(std::string_view css) {
  std::set<std::string> used;
  constexpr std::string_view kVar = "var(";
  for (auto at = css.find(kVar); at != std::string_view::npos; at = css.find(kVar, at + 1)) {
    const auto start = at + kVar.size();
    const auto end = css.find_first_of(",)", start);
    used.insert(folded(css.substr(start, end - start)));
  }
  return used;
}

TEST(HostPageTheme, TokensAreTheOnesOfTheAppsThemeSheet) {
  const BuiltinFile* theme = builtinFiles().find("web/theme.css");
  ASSERT_NE(theme, nullptr);
  const auto app = rootTokens(theme->data);
  const auto host = rootTokens(kHostPageStyle);
  ASSERT_GT(app.size(), 20u) << "the theme sheet's tokens were not found";
  ASSERT_GT(host.size(), 20u);
  for (const auto& [name, value] : host) {
    const auto found = app.find(name);
    if (found == app.end()) {
      ADD_FAILURE() << name << " is not a token of web/theme.css";
      continue;
    }
    EXPECT_EQ(value, found->second) << name;
  }
}

TEST(HostPageTheme, EveryTokenItsRulesUseIsDeclared) {
  const auto host = rootTokens(kHostPageStyle);
  const auto used = usedTokens(kHostPageStyle);
  ASSERT_FALSE(used.empty());
  for (const auto& name : used) EXPECT_EQ(host.count(name), 1u) << name;
  // The colours that tell an answer's outcome are the app's, not ones of the page.
  for (const char* name : {"--color-danger", "--color-success", "--color-text-muted"}) {
    EXPECT_EQ(used.count(name), 1u) << name;
  }
}

TEST(HostPageTheme, ReaderFindsTokensAndIgnoresTheRest) {
  const auto tokens = rootTokens(":root {\n  --a: 1px;\n  --b: \"x\",\n    y;\n  color: red;\n}\n"
                                 "p { --c: 2px; }");
  EXPECT_EQ(tokens, (std::map<std::string, std::string>{{"--a", "1px"}, {"--b", "\"x\", y"}}));
  EXPECT_EQ(usedTokens("a{color:var(--x)} b{margin:var(--y, 4px) var( --z)}"),
            (std::set<std::string>{"--x", "--y", "--z"}));
}

}  // namespace

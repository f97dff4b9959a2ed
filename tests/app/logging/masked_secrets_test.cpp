// Secrets in logs: links, texts, JSON and launch arguments as they are logged.
#include <gtest/gtest.h>

#include "utils/masked_secrets.h"

namespace {

using nlohmann::ordered_json;

struct Case {
  std::string given;
  std::string logged;
};

TEST(MaskedSecrets, LinksMaskTheirSecretQueryValuesByDecodedKey) {
  const Case cases[] = {
      {"kestrio://123456789?Pass%77ord=s3cret", "kestrio://123456789?Pass%77ord=***"},
      {"kestrio://123456789?PASSWORD=s3cret&x=1", "kestrio://123456789?PASSWORD=***&x=1"},
      {"kestrio://connection/new/1?password=abc&x=1#top", "kestrio://connection/new/1?password=***&x=1#top"},
      {"kestrio://123/r?key=K1&relay=r", "kestrio://123/r?key=***&relay=r"},
      {"kestrio://123?conn%54oken=t&&password=", "kestrio://123?conn%54oken=***&&password=***"},
      {"kestrio://123?password", "kestrio://123?password"},
      {"kestrio://123?x=password", "kestrio://123?x=password"},
      {"kestrio://123?pass%2=1", "kestrio://123?pass%2=1"},
      {"kestrio://123", "kestrio://123"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(utils::maskedLink(c.given), c.logged) << c.given;
}

TEST(MaskedSecrets, TextsMaskWholeJsonByKeyAndJsonLikeEntriesUpToTheirEnd) {
  const Case cases[] = {
      {R"({"type":1,"password":"p","nested":{"Password":"q"},"list":[{"connToken":"t"}],"id":"2"})",
       R"({"type":1,"password":"***","nested":{"Password":"***"},"list":[{"connToken":"***"}],"id":"2"})"},
      {R"({"password":null,"connToken":7})", R"({"password":null,"connToken":"***"})"},
      {R"({"id":"1","password":"s3cr\"et","x":"password"})", R"({"id":"1","password":"***","x":"password"})"},
      {R"({"link":"kestrio://1?password=abc"})", R"({"link":"kestrio://1?password=***"})"},
      // Not whole JSON: cut, unclosed or inside other text.
      {R"({"type":1,"password":"op\"en","id":"2")", R"({"type":1,"password":"***","id":"2")"},
      {R"({"password" : "tail)", R"({"password" : "***")"},
      {R"(x {"nested":{"password":"q"}} y)", R"(x {"nested":{"password":"***"}} y)"},
      {R"({"password":)", R"({"password":)"},
      {R"({"password)", R"({"password)"},
      {R"(")", R"(")"},
      {"1,p,s,RemoteDesktop", "1,p,s,RemoteDesktop"},
  };
  for (const Case& c : cases) EXPECT_EQ(utils::maskedText(c.given), c.logged) << c.given;
}

TEST(MaskedSecrets, FreeTextMasksEveryLinkWhereverItStands) {
  const Case cases[] = {
      {"what? kestrio://1?password=x", "what? kestrio://1?password=***"},
      {"open kestrio://1?password=a and kestrio://2?key=b&x=1 now", "open kestrio://1?password=*** and kestrio://2?key=***&x=1 now"},
      {"login failed (kestrio://1?token=t#frag?password=f) at 3?", "login failed (kestrio://1?token=***#frag?password=*** at 3?"},
      {"kestrio://1?x=1#top kestrio://2?password=p#/in?hash=h&y=2", "kestrio://1?x=1#top kestrio://2?password=***#/in?hash=***&y=2"},
      {"https://a/?next=kestrio://1?password=p&x=2", "https://a/?next=kestrio://1?password=***&x=2"},
      {"see 'kestrio://1?Pass%77ord=p' or <kestrio://2?conn%54oken=t>", "see 'kestrio://1?Pass%77ord=***' or <kestrio://2?conn%54oken=***>"},
      {"tab\tkestrio://1?secret=s\nnext line 1?key=k", "tab\tkestrio://1?secret=***\nnext line 1?key=***"},
      // The Kelvin sign is no "k": not a key here, and not one for the link parser either.
      {"kestrio://1?\u212Aey=k&KEY=K", "kestrio://1?\u212Aey=k&KEY=***"},
      {"why? because.", "why? because."},
  };
  for (const Case& c : cases) EXPECT_EQ(utils::maskedText(c.given), c.logged) << c.given;
}

TEST(MaskedSecrets, AccountRequestsAndAnswersMaskTokensSecretsCodesAndHashes) {
  const Case cases[] = {
      {R"({"type":"access_token","access_token":"t1","user":{"name":"ada"}})",
       R"({"type":"access_token","access_token":"***","user":{"name":"ada"}})"},
      {R"({"type":"email_check","secret":"s1","tfa_type":"tfa_check"})", R"({"type":"email_check","secret":"***","tfa_type":"tfa_check"})"},
      {R"({"verificationCode":"123456","tfaCode":"123456","Authorization":"Bearer t2","hash":"h"})",
       R"({"verificationCode":"***","tfaCode":"***","Authorization":"***","hash":"***"})"},
      {R"({"headers":"authorization: Bearer t3"})", R"({"headers":"authorization: Bearer ***"})"},
      {"Failed: Authorization: Bearer t4, then", "Failed: Authorization: Bearer ***, then"},
      {"bearer ", "bearer "},
      {R"(cut {"access_token":"t5)", R"(cut {"access_token":"***")"},
  };
  for (const Case& c : cases) EXPECT_EQ(utils::maskedText(c.given), c.logged) << c.given;
}

TEST(MaskedSecrets, SecretsOutsideALinksQueryAreMaskedInEveryForm) {
  const Case cases[] = {
      // The password of a link's user part.
      {"proxy http://ada:hunter2pw@proxy.example:3128/ down", "proxy http://ada:***@proxy.example:3128/ down"},
      {"kestrio://ada:pw@1", "kestrio://ada:***@1"},
      {"https://:pw@host/x?y=1", "https://:***@host/x?y=1"},
      {"https://ada@host/a@b", "https://ada@host/a@b"},
      // Pairs joined as an HTML body writes them, or by ";".
      {"<a href=\"/in?next=1&amp;token=t1\">", "<a href=\"/in?next=1&amp;token=***\">"},
      {"kestrio://1?a=1;password=p;b=2", "kestrio://1?a=1;password=***;b=2"},
      // A list's brackets, plain or encoded, and the further token kinds.
      {"kestrio://1?token[]=t2&token%5B%5D=t3", "kestrio://1?token[]=***&token%5B%5D=***"},
      {"https://a/cb?refresh_token=r1&id_token=i1&state=s", "https://a/cb?refresh_token=***&id_token=***&state=s"},
      {R"({"refresh_token":"r2","id_token":"i2"})", R"({"refresh_token":"***","id_token":"***"})"},
      // Authorisation values of other schemes, and a tab behind "Bearer".
      {"Authorization: Basic dXNlcjpwdw== sent", "Authorization: Basic *** sent"},
      {"authorization:\tsecretvalue", "authorization:\t***"},
      {"Bearer\tt5 rest", "Bearer\t*** rest"},
      // Secret pairs in free text, outside any link.
      {"<html><body><p>token=t6</p></body></html>", "<html><body><p>token=***</p></body></html>"},
      {"failed: password=hunter2 for user=ada", "failed: password=*** for user=ada"},
      {"a=1&amp;secret=s7", "a=1&amp;secret=***"},
      {"keep basic words and x=password as they are", "keep basic words and x=password as they are"},
  };
  for (const Case& c : cases) EXPECT_EQ(utils::maskedText(c.given), c.logged) << c.given;
}

TEST(MaskedSecrets, ATextNestedBeyondTheBoundIsMaskedAsText) {
  // Read as JSON it would be walked once per level; it is masked as text instead.
  const std::string deep = std::string(200000, '[') + R"("token=t8")" + std::string(200000, ']');
  const std::string logged = utils::maskedText(deep);
  EXPECT_EQ(logged.find("t8"), std::string::npos);
  EXPECT_NE(logged.find("token=***"), std::string::npos);
  // A number out of range makes no JSON either.
  EXPECT_EQ(utils::maskedText(R"([1e999, "password=p9"])"), R"([1e999, "password=***"])");
}

TEST(MaskedSecrets, ArgumentsMaskThePasswordOptionAndEachArgumentAsText) {
  const QStringList given = {"--connect", "123?key=abc", "--password", "s3cret", "--password=pw",
                             "kestrio://connection/new/1?password=abc&x=1", R"({"type":1,"password":"p"})"};
  const QStringList logged = {"--connect", "123?key=***", "--password", "***", "--password=***",
                              "kestrio://connection/new/1?password=***&x=1", R"({"type":1,"password":"***"})"};
  EXPECT_EQ(utils::maskedArguments(given), logged);
  EXPECT_EQ(utils::maskedArguments({"--password"}), QStringList{"--password"});
}

TEST(MaskedSecrets, LongSecretsAreMaskedWithoutPatterns) {
  const std::string secret(30'000, 'z');
  const std::string texts[] = {
      R"({"id":"1","password":")" + secret + R"(","connToken":")" + secret + R"("})",
      R"({"id":"1","password":")" + secret,                       // cut
      R"({"id":"1","password":")" + std::string(30'000, '\\'),   // escapes to the end
      "kestrio://1?password=" + secret + "&connToken=" + secret,
  };
  for (const std::string& text : texts) {
    const std::string logged = utils::maskedText(text);
    EXPECT_EQ(logged.find("zzz"), std::string::npos) << logged.substr(0, 60);
    EXPECT_LT(logged.size(), 100u) << logged.substr(0, 60);
  }
  const QStringList args = utils::maskedArguments({"--connect", "1", "--password", QString::fromStdString(secret)});
  EXPECT_EQ(args.last(), "***");
  EXPECT_EQ(utils::maskedJson(ordered_json{{"password", secret}}), R"({"password":"***"})");
}

}  // namespace

// The login dialogs driven through the screen against the local account server: password and code logins,
// errors, single sign-on and the provider branding; the dialogs are also written to the screens folder.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QFile>
#include <filesystem>

#include "common/common.h"
#include "common/formatting.h"
#include "models/global_ffi.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/login.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/user_model.h"
#include "account_fixture.h"
#include "qt_test_support.h"
#include "support/screenshot.h"

namespace {

using namespace account_fixture;
using account_test::HttpReply;
using account_test::SecondStep;
using kestrio::standin::Answer;

// Each test runs once per route. open() starts a login dialog as a task and keeps its pending
// result in result_. signIn() then types and clicks as a user would, and the checks read three
// places: the widgets found by object name, the server's request log, and the stored local
// options. The field helpers dereference what they find, so they need an open dialog.
class LoginDialogTest : public AccountRouteTest {
 protected:
  void SetUp() override {
    AccountRouteTest::SetUp();
    // Takes over the URL launcher channel, so an address the dialog opens is recorded in launched_
    // and answered with success. The base SetUp runs first because the handler hangs on the
    // window's messenger.
    engine::MethodChannel(window().messenger().host(), engine::channels::kUrlLauncher)
        .setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
          launched_.push_back(*call.arguments.find("url")->asString());
          result.success(true);
        });
  }

  // Opens the login dialog; its result lands in result_.
  void open() {
    // The task keeps running after open() returns. Waiting for the user-name field makes sure the
    // helpers below have widgets to work on.
    result_ = test_support::startTask(login::loginDialog(window()));
    ASSERT_TRUE(waitFor([&] { return field("loginUser") != nullptr; }));
  }
  common::DialogTextField* field(const char* name) { return findNamed<common::DialogTextField>(view(), name); }
  QLineEdit* userEdit() { return field("loginUser")->edit(); }
  QLineEdit* passwordEdit() { return findNamed<common::PasswordWidget>(view(), "loginPassword")->field()->edit(); }
  // Gives nullopt both when no error is shown and when the password widget does not exist, so it
  // can be polled while a dialog is closing. A nullopt alone does not prove that the dialog is
  // there.
  std::optional<std::string> passwordError() {
    auto widget = findNamed<common::PasswordWidget>(view(), "loginPassword");
    return widget ? widget->field()->errorText() : std::nullopt;
  }
  // Sends real key events instead of calling setText, so whatever reacts to typing, such as
  // clearing an error or verifying a complete code, runs as it does for a user.
  void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClicks(edit, text);
    toolkit_test::settle();
  }
  // The user name is cleared first because the dialog opens with the stored user already filled
  // in. The password is typed without clearing, so this expects an empty password field.
  void signIn(const std::string& name, const std::string& password) {
    userEdit()->clear();
    typeInto(userEdit(), QString::fromStdString(name));
    typeInto(passwordEdit(), QString::fromStdString(password));
    toolkit_test::click(findNamed<QPushButton>(view(), "loginButton"));
  }
  // There are two levels of optional: the outer one is empty until the dialog ends, the inner one
  // is the dialog's own answer. A dialog that is still open therefore matches no value, not even
  // nullopt.
  bool closedWith(std::optional<bool> value) { return result_ && result_->value && *result_->value == value; }
  QPushButton* provider(const std::string& name) {
    return findNamed<QPushButton>(view(), QString::fromStdString("provider-" + name));
  }
  // Picks the password and code logins in the order they arrived. The target is compared whole, so
  // a request to /api/login-options is not counted.
  std::vector<Json> loginBodies() {
    std::vector<Json> bodies;
    for (const auto& request : server_->http().log()) {
      if (request.target == "/api/login") bodies.push_back(Json::parse(request.body));
    }
    return bodies;
  }

  // Replaced by each open(), so closedWith() speaks of the latest dialog.
  std::shared_ptr<test_support::TaskState<std::optional<bool>>> result_;
  // Addresses in the order they were launched; open() does not empty it.
  std::vector<std::string> launched_;
};

TEST_P(LoginDialogTest, APasswordLoginSendsItsBodyAndStoresTheSignIn) {
  server_->addUser(seededUser("ada"));
  test_support::UiLog log;
  open();
  signIn("ada", "pw-ada");
  ASSERT_TRUE(waitFor([&] { return closedWith(true); }));
  const std::vector<Json> bodies = loginBodies();
  ASSERT_EQ(bodies.size(), 1u);
  const Json device = Json::parse(models::platformFFI(window()).ffiBind().mainGetLoginDeviceInfo());
  // The texts are compared whole, so an extra or missing key fails too. The uuid is copied from
  // the body itself, which means its value is not checked here.
  EXPECT_EQ(bodies[0].dump(), Json({{"username", "ada"}, {"password", "pw-ada"}, {"id", "100000001"}, {"uuid", bodies[0]["uuid"]},
                                    {"autoLogin", true}, {"type", "account"}, {"deviceInfo", device}})
                                  .dump());
  const std::string token = server_->tokens().at("ada");
  EXPECT_EQ(localOption("access_token"), token);
  EXPECT_EQ(localOption("user_info"), R"({"name":"ada","display_name":"User ada","avatar":"","status":1})");
  // The record must be written before the configuration is read, or the search for the token would
  // pass merely because nothing is there yet. The option above reads back in plain form, while the
  // text on disk must not hold it.
  control::waitForRecordWrites();
  EXPECT_FALSE(test_support::configurationText().contains(QByteArray::fromStdString(token))) << "the token is sealed";
  EXPECT_FALSE(log.contains(token));
  EXPECT_FALSE(log.contains("pw-ada"));
  EXPECT_EQ(models::globalFFI(window()).userModel->userName.get(), "ada");
}

TEST_P(LoginDialogTest, TheUserNameFieldOpensWithTheStoredUser) {
  // Stored before open(), since the field takes the name when the dialog is built.
  setLocalOption("user_info", R"({"name":"kept","display_name":"","avatar":"","status":1})");
  open();
  EXPECT_EQ(userEdit()->text(), "kept");
}

TEST_P(LoginDialogTest, EnterWithEmptyFieldsAsksForTheUserNameFirst) {
  open();
  userEdit()->setFocus();
  QTest::keyClick(userEdit(), Qt::Key_Return);
  toolkit_test::settle();
  EXPECT_EQ(field("loginUser")->errorText(), "Username missed");
  // One error at a time: while the user name is missing, the empty password is not reported.
  EXPECT_EQ(passwordError(), std::nullopt);
  typeInto(userEdit(), "ada");
  EXPECT_EQ(field("loginUser")->errorText(), std::nullopt) << "an edit clears the error";
  QTest::keyClick(userEdit(), Qt::Key_Return);
  toolkit_test::settle();
  EXPECT_EQ(passwordError(), "Password missed");
  // Opening the dialog may ask for the login options. A login sent by either Enter would stand
  // last in the log, so this shows that none was.
  EXPECT_TRUE(server_->http().log().empty() || server_->http().log().back().target == "/api/login-options");
}

TEST_P(LoginDialogTest, EnterInAFilledFieldLogsIn) {
  server_->addUser(seededUser("ada"));
  struct Case {
    const char* name;
    bool tabbed;        // the user went to the password field with Tab
    bool enterInUser;   // Enter in the user-name field, else in the password field
  };
  for (const Case& c : {Case{"Tab, Enter in the password", true, false}, Case{"Enter in the password", false, false},
                        Case{"Tab, Enter in the user name", true, true}}) {
    SCOPED_TRACE(c.name);
    // The log is shared by all rounds; without this the count of one login body would fail from
    // the second round on.
    server_->http().clearLog();
    open();
    typeInto(userEdit(), "ada");
    if (c.tabbed) QTest::keyClick(userEdit(), Qt::Key_Tab);
    typeInto(passwordEdit(), "pw-ada");
    QLineEdit* enterIn = c.enterInUser ? userEdit() : passwordEdit();
    enterIn->setFocus();
    QTest::keyClick(enterIn, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return closedWith(true); }));
    ASSERT_EQ(loginBodies().size(), 1u);
    EXPECT_EQ(loginBodies()[0]["password"], "pw-ada");
    // The next round types the name without clearing the field. A user still stored would be
    // filled in and turn the typed name into "adaada".
    run(models::globalFFI(window()).userModel->logOut());
  }
}

TEST_P(LoginDialogTest, EnterInTheFilledCodeFieldVerifiesAgain) {
  server_->addUser(seededUser("eve", SecondStep::email));
  open();
  signIn("eve", "pw-eve");
  ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(view(), "verificationCode") != nullptr; }));
  QLineEdit* code = findNamed<QWidget>(view(), "verificationCode")->findChild<QLineEdit*>();
  // The complete code verifies by itself; the server fails it once.
  server_->http().scriptNext("POST", "/api/login", {HttpReply{.status = 503, .body = "busy", .contentType = "text/plain"}});
  QTest::keyClick(code, Qt::Key_Tab);
  typeInto(code, "123456");
  // The first body is the password login, the second the code that the server fails.
  ASSERT_TRUE(waitFor([&] { return loginBodies().size() == 2; }));
  // Enter counts only once the failed answer is in and shown under the code.
  ASSERT_TRUE(waitFor([&] {
    auto* field = findNamed<common::DialogVerificationCodeField>(view(), "verificationCode");
    return field && field->field()->errorText().has_value();
  }));
  EXPECT_FALSE(result_->value.has_value()) << "a failed code leaves the dialogs open";
  code = findNamed<QWidget>(view(), "verificationCode")->findChild<QLineEdit*>();
  code->setFocus();
  QTest::keyClick(code, Qt::Key_Return);
  // A login that ends through the code dialog closes the login dialog with false, where a password
  // login closes it with true.
  ASSERT_TRUE(waitFor([&] { return closedWith(false); }));
  ASSERT_EQ(loginBodies().size(), 3u);
  // The digits were not typed again, so the third request shows that the field kept them after the
  // failure.
  EXPECT_EQ(loginBodies()[2]["verificationCode"], "123456");
}

TEST_P(LoginDialogTest, TheLogOutQuestionHasItsTextAndEnterLogsOut) {
  server_->addUser(seededUser("ada"));
  open();
  signIn("ada", "pw-ada");
  ASSERT_TRUE(waitFor([&] { return closedWith(true); }));
  // The result of this dialog is not kept; the emptied access token below is the sign that the
  // logout went through.
  login::logOutConfirmDialog(window());
  ASSERT_TRUE(waitFor([&] { return findNamed<QLabel>(view(), "logoutTip") != nullptr; }));
  EXPECT_EQ(findNamed<QLabel>(view(), "logoutTip")->text(), "Are you sure you want to log out?");
  toolkit_test::settle();
  // A plain label does not handle Return, so Qt passes the key on to its parents, where the dialog
  // picks it up.
  QTest::keyClick(findNamed<QLabel>(view(), "logoutTip"), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return localOption("access_token").empty(); }));
  EXPECT_FALSE(findNamed<QLabel>(view(), "logoutTip"));
}

TEST_P(LoginDialogTest, CodeLoginsSendTheCodeAndTheSecretAndCloseWithFalse) {
  // The second round opens the dialog with the first user still signed in, so it also covers
  // replacing one sign-in by another.
  for (SecondStep step : {SecondStep::email, SecondStep::authenticator}) {
    const bool email = step == SecondStep::email;
    const std::string name = email ? "eve" : "tom";
    server_->addUser(seededUser(name, step));
    server_->http().clearLog();
    open();
    signIn(name, "pw-" + name);
    ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(view(), "verificationCode") != nullptr; })) << name;
    // The address field belongs to the email step; the authenticator dialog must not show one.
    EXPECT_EQ(findNamed<QWidget>(view(), "verificationEmail") != nullptr, email) << name;
    if (email) EXPECT_EQ(findNamed<common::DialogTextField>(view(), "verificationEmail")->edit()->text(), "eve@example.net");
    QLineEdit* code = findNamed<QWidget>(view(), "verificationCode")->findChild<QLineEdit*>();
    typeInto(code, "123456");
    ASSERT_TRUE(waitFor([&] { return closedWith(false); })) << name;
    const std::vector<Json> bodies = loginBodies();
    ASSERT_EQ(bodies.size(), 2u) << name;
    EXPECT_EQ(bodies[1]["type"], "email_code");
    EXPECT_EQ(bodies[1]["username"], name);
    EXPECT_EQ(bodies[1]["verificationCode"], "123456");
    // Both kinds send the digits as verificationCode, and the authenticator login adds tfaCode.
    // The password is not sent a second time; the secret ties this request to the first one.
    EXPECT_EQ(bodies[1].contains("tfaCode"), !email) << name;
    EXPECT_FALSE(bodies[1].contains("password"));
    EXPECT_FALSE(bodies[1]["secret"].get<std::string>().empty());
    EXPECT_EQ(localOption("access_token"), server_->tokens().at(name)) << name;
  }
}

TEST_P(LoginDialogTest, VerifyIsEnabledOnlyForACompleteAuthenticatorCode) {
  // Started directly, without a user and with a secret the server does not know, so even a
  // well-formed code ends in an error and the dialog stays open.
  auto result = test_support::startTask(login::verificationCodeDialog(window(), std::nullopt, "unknown-secret", false));
  ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(view(), "verificationCode") != nullptr; }));
  QLineEdit* code = findNamed<QWidget>(view(), "verificationCode")->findChild<QLineEdit*>();
  auto verify = [&] { return findNamed<QPushButton>(view(), "verifyButton"); };
  // Six characters with a letter, seven digits, then six digits. The valid code must come last: it
  // is sent without a click, and its answer is the error awaited below.
  for (const auto& [typed, enabled] : {std::pair{"12345a", false}, std::pair{"1234567", false}, std::pair{"123456", true}}) {
    code->clear();
    toolkit_test::settle();
    typeInto(code, typed);
    ASSERT_TRUE(verify());
    EXPECT_EQ(verify()->isEnabled(), enabled) << typed;
  }
  ASSERT_TRUE(waitFor([&] {
    auto field = findNamed<common::Dialog2FaField>(view(), "verificationCode");
    return field && field->field()->errorText() == "Invalid secret";
  })) << "the server's error shows under the code";
  toolkit_test::click(toolkit_test::findByText<QPushButton>(view(), "Cancel"));
  ASSERT_TRUE(waitFor([&] { return result->value.has_value(); }));
  // The task has ended with a value, and that value is an empty optional: Cancel gives no login
  // answer.
  EXPECT_EQ(*result->value, std::nullopt);
}

TEST_P(LoginDialogTest, ErrorsShowUnderThePasswordOrAsARedToast) {
  server_->addUser(seededUser("ada"));
  open();
  signIn("ada", "wrong");
  ASSERT_TRUE(waitFor([&] { return passwordError() == "Wrong credentials"; }));
  EXPECT_EQ(userEdit()->text(), "ada") << "typed texts stay";

  // The texts typed before are still in the fields, so a click on the button is enough to send the
  // next login and receive the scripted answer.
  server_->http().scriptNext("POST", "/api/login", {HttpReply{.status = 502, .body = "<html>bad gateway</html>", .contentType = "text/html"}});
  toolkit_test::click(findNamed<QPushButton>(view(), "loginButton"));
  // rfind with position 0 tests for a prefix; the rest of the message is left open here and
  // checked in the toast.
  ASSERT_TRUE(waitFor([&] { return passwordError() && passwordError()->rfind("Unknown Error: ", 0) == 0; }));
  QWidget* toast = nullptr;
  // Other toasts may be on screen, so the error property picks the red one.
  for (QWidget* entry : view()->findChildren<QWidget*>("toast")) {
    if (entry->property("error").toBool()) toast = entry;
  }
  ASSERT_TRUE(toast) << "a red toast";
  EXPECT_EQ(toast->findChild<QLabel*>()->text(), "HTTP 502, Bad Gateway: <html>bad gateway</html>");

  // The answer asks for a second step of a kind the dialog does not know. It must stop with an
  // error under the password and store no token.
  server_->http().scriptNext("POST", "/api/login", {HttpReply::json({{"type", "email_check"}, {"tfa_type", "sms"}, {"secret", "s"}})});
  toolkit_test::click(findNamed<QPushButton>(view(), "loginButton"));
  ASSERT_TRUE(waitFor([&] { return passwordError() == "Failed, bad tfa type from server"; }));
  EXPECT_EQ(localOption("access_token"), "");
}

TEST_P(LoginDialogTest, SingleSignOnOpensTheAddressOnceAndClosesWithTheLoginBody) {
  // The "password" entry between the two providers gets no check of its own; the order of the two
  // buttons must hold in spite of it.
  server_->setLoginOptions(Json{"oidc/github", "password", "oidc/okta"});
  // Builds one poll answer of the core. The url_launched key is left out when launched is false,
  // which leaves opening the address to the dialog.
  const auto step = [](const char* state, const char* url, bool launched) {
    Json result = {{"state_msg", state}, {"failed_msg", ""}, {"url", url}};
    if (launched) result["url_launched"] = true;
    return Answer{result.dump()};
  };
  Json done = {{"state_msg", "Done"}, {"failed_msg", ""},
               {"auth_body", {{"type", "access_token"}, {"access_token", "sso-token"}, {"user", {{"name", "sso"}}}}}};
  // The polls are answered in this order: nothing yet, address a twice, address b, then the
  // finished login. Launching on each answer would give a, a, b; the test expects a single a.
  control::scriptInTurn("main_account_auth_result",
                        {Answer{""}, step("Waiting", "https://idp.example/a", false), step("Waiting", "https://idp.example/a", false),
                         step("Login", "https://idp.example/b", false), Answer{done.dump()}});
  open();
  ASSERT_TRUE(waitFor([&] { return provider("github") && provider("okta"); }));
  // Both positions are mapped into the view first, because y() alone is relative to each button's
  // own parent.
  EXPECT_LT(provider("github")->mapTo(view(), QPoint()).y(), provider("okta")->mapTo(view(), QPoint()).y()) << "server order";
  toolkit_test::click(provider("github"));
  ASSERT_TRUE(waitFor([&] { return !control::callsOf("main_account_auth").empty(); }));
  // The "oidc/" prefix of the login option is gone when the name reaches the core.
  EXPECT_EQ(control::callsOf("main_account_auth")[0].values(), (nlohmann::json{"github", true}));
  // While a sign-on runs, the other provider and the password login are locked, but the clicked
  // provider's button stays enabled.
  ASSERT_TRUE(waitFor([&] { return !provider("okta")->isEnabled(); }));
  EXPECT_FALSE(findNamed<QPushButton>(view(), "loginButton")->isEnabled());
  EXPECT_TRUE(provider("github")->isEnabled());
  ASSERT_TRUE(waitFor([&] { return closedWith(true); }));
  EXPECT_EQ(launched_, (std::vector<std::string>{"https://idp.example/a"})) << "opened once, through the URL launcher";
  EXPECT_EQ(localOption("access_token"), "sso-token");
  EXPECT_EQ(models::globalFFI(window()).userModel->userName.get(), "sso");
}

TEST_P(LoginDialogTest, ASignOnFailureShowsUnderItsProviderAndCancelStopsTheCore) {
  server_->setLoginOptions(Json{"oidc/github", "oidc/okta"});
  // The first answer says that the core has launched the address itself, so the dialog must not
  // launch it again; the second ends the login with a failure.
  control::scriptInTurn("main_account_auth_result",
                        {Answer{Json{{"state_msg", "Waiting"}, {"failed_msg", ""}, {"url", "https://idp/x"}, {"url_launched", true}}.dump()},
                         Answer{Json{{"state_msg", ""}, {"failed_msg", "Login failed"}}.dump()}});
  open();
  ASSERT_TRUE(waitFor([&] { return provider("github") != nullptr; }));
  toolkit_test::click(provider("github"));
  ASSERT_TRUE(waitFor([&] { return findNamed<QLabel>(view(), "providerFailure") != nullptr; }));
  EXPECT_EQ(findNamed<QLabel>(view(), "providerFailure")->text(), "Login failed");
  EXPECT_TRUE(launched_.empty()) << "the core already opened it";
  EXPECT_TRUE(provider("okta")->isEnabled());
  // This answer holds neither a failure nor a login body, so the second sign-on keeps waiting and
  // its cancel button can be reached.
  control::script("main_account_auth_result", Answer{Json{{"state_msg", "Waiting"}, {"failed_msg", ""}}.dump()});
  toolkit_test::click(provider("okta"));
  ASSERT_TRUE(waitFor([&] { return findNamed<QPushButton>(view(), "providerCancel") != nullptr; }));
  EXPECT_FALSE(findNamed<QLabel>(view(), "providerFailure")) << "another login clears the failure";
  toolkit_test::click(findNamed<QPushButton>(view(), "providerCancel"));
  ASSERT_TRUE(waitFor([&] { return !control::callsOf("main_account_auth_cancel").empty(); }));
  // Cancelling ends the sign-on but not the dialog: the password login is usable again, and Escape
  // is what closes it.
  EXPECT_TRUE(waitFor([&] { return findNamed<QPushButton>(view(), "loginButton")->isEnabled(); }));
  QTest::keyClick(userEdit(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return closedWith(false); }));
}

TEST_P(LoginDialogTest, OnlyWebAddressesOfTheSignOnOpen) {
  server_->setLoginOptions(Json{"oidc/github"});
  test_support::UiLog log;
  control::script("main_account_auth_result",
                  Answer{Json{{"state_msg", "Waiting"}, {"failed_msg", ""}, {"url", "file:///etc/passwd"}}.dump()});
  open();
  ASSERT_TRUE(waitFor([&] { return provider("github") != nullptr; }));
  toolkit_test::click(provider("github"));
  // Waiting for the log line first gives the next check its meaning: the address has been looked
  // at and turned down, not merely not reached yet.
  ASSERT_TRUE(waitFor([&] { return log.contains("Not opening the sign-on address"); }));
  EXPECT_TRUE(launched_.empty());
  ASSERT_TRUE(waitFor([&] { return findNamed<QLabel>(view(), "providerState") != nullptr; }));
  // Refusing the address does not end the sign-on; its state is still shown.
  EXPECT_EQ(findNamed<QLabel>(view(), "providerState")->text(), "Waiting");
  QTest::keyClick(userEdit(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return closedWith(false); }));
  // Counted after the dialog has closed. The clock then moves on in five steps of one second, so a
  // poll timer left running would have the chance to fire and raise the count.
  const size_t polls = control::callsOf("main_account_auth_result").size();
  for (int i = 0; i < 5; ++i) clock_->advance(std::chrono::seconds(1));
  toolkit_test::settle();
  EXPECT_EQ(control::callsOf("main_account_auth_result").size(), polls) << "closing stops the polling";
  EXPECT_TRUE(control::callsOf("main_account_auth_cancel").empty()) << "closing does not cancel the core's login";
}

// Runs each TEST_P above twice, once per route, with routeName supplying the suffix of the test
// name.
INSTANTIATE_TEST_SUITE_P(BothRoutes, LoginDialogTest, ::testing::Values(Route::core, Route::uiClient), routeName);

TEST(LoginBranding, LabelsIconsAndColoursOfProviders) {
  struct Case {
    const char* name;
    const char* label;
    const char* asset;
  };
  // "GitHub" in mixed case still finds its icon. A name without an icon of its own, such as
  // "keycloak", gets a capital first letter and the default icon, and an empty name keeps an empty
  // label.
  const Case cases[] = {{"azure", "Microsoft", "assets/auth-microsoft.svg"}, {"GitHub", "GitHub", "assets/auth-github.svg"},
                        {"gitlab", "GitLab", "assets/auth-gitlab.svg"},     {"okta", "Okta", "assets/auth-okta.svg"},
                        {"keycloak", "Keycloak", "assets/auth-default.svg"}, {"", "", "assets/auth-default.svg"}};
  for (const Case& c : cases) {
    const login::ProviderBranding branding = login::_oidcProviderBranding(c.name);
    EXPECT_EQ(branding.label, c.label) << c.name;
    EXPECT_EQ(login::providerIconAsset(branding.iconKey), c.asset) << c.name;
    // The ":/" prefix looks the file up in the Qt resources built into the program, so an icon
    // that was not bundled fails here.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(":/" + login::providerIconAsset(branding.iconKey)))) << c.name;
  }
  // The colour of a provider button: str2color of the name with alpha 127.
  uint64_t hash = 0;
  // Each step multiplies by 31 and adds the next UTF-16 unit: "g" gives 103, then "i" gives 103 *
  // 31 + 105 = 3298.
  for (QChar unit : QString("github")) hash = hash * 31 + unit.unicode();
  // The mask keeps the low 24 bits except bit 15, which leaves the top byte free for the alpha:
  // 127 << 24 is 0x7F000000.
  EXPECT_EQ(common::str2color("github", 127), static_cast<uint32_t>((hash & 0xFF7FFF) | (127u << 24)));
}

}  // namespace

namespace {

using namespace account_fixture;

// The login dialogs as a person sees them, written to the screens folder.
class AccountScreens : public AccountTest {
 protected:
  // Events are pumped for 150 ms and the view is repainted before saving, so the picture shows the
  // dialog after it has settled.
  void shoot(const std::string& name) {
    test_support::pumpFor(std::chrono::milliseconds(150));
    view()->repaint();
    toolkit_test::settle();
    norvane_test::saveScreen(*view(), name);
  }
  // Shows one verification dialog, as the email or the authenticator kind, and saves it. It waits
  // for the dialog to end before returning, because the next call looks for the same object name
  // and could otherwise find the old field.
  void verification(bool email, const char* name) {
    tovs::UserPayload user;
    user.name = "eve";
    user.email = "eve@example.net";
    auto result = test_support::startTask(login::verificationCodeDialog(window(), user, "s", email));
    ASSERT_TRUE(waitFor([&] { return findNamed<QWidget>(view(), "verificationCode") != nullptr; }));
    shoot(name);
    toolkit_test::click(toolkit_test::findByText<QPushButton>(view(), "Cancel"));
    ASSERT_TRUE(waitFor([&] { return result->ended; }));
  }
};

TEST_F(AccountScreens, LoginAndVerificationDialogs) {
  server_->setLoginOptions(Json{"oidc/github", "password", "oidc/okta"});
  auto result = test_support::startTask(login::loginDialog(window()));
  // The provider buttons depend on the server's login options, so the picture waits for both of
  // them.
  ASSERT_TRUE(waitFor([&] {
    return findNamed<QPushButton>(view(), "provider-github") && findNamed<QPushButton>(view(), "provider-okta");
  }));
  shoot("login-dialog");
  toolkit_test::click(findNamed<QWidget>(view(), "loginClose"));
  // The login dialog must be gone before the verification dialogs are shown, or it could appear in
  // their pictures.
  ASSERT_TRUE(waitFor([&] { return result->ended; }));
  verification(true, "verification-email");
  verification(false, "verification-authenticator");
}

}  // namespace

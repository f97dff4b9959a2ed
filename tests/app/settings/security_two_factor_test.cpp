/*
 * Drives the two-factor part of the security page through its widgets: entering a code, listing
 * and deleting trusted devices, and setting a bot token. The first test plays the user's phone: it
 * reads the drawn QR code with an outside program and computes the login code itself,
 * independently of the page. Results are read from the widgets, from the calls that control
 * recorded and from what the core holds afterwards. Dialogs run in coroutines, so steps that
 * depend on them wait with waitFor first.
 */
#include <QDateTime>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "common/widgets/dialog/trusted_device.h"
#include "common/widgets/dialog/trusted_devices_dialog.h"
#include "common/widgets/dialog/two_factor_dialogs.h"
#include "common/widgets/qr_code_view.h"
#include "base32_decode.h"
#include "security_tab_fixture.h"
#include "support/screenshot.h"

using namespace settings_test;
using kestrio::standin::Answer;

namespace {

// RFC 6238 with HMAC-SHA1, 30-second steps, six digits.
std::string totp(const std::vector<uint8_t>& secret, int64_t unixSeconds) {
  // Times in one 30-second step share a code: 59 / 30 is 1 and 60 / 30 is 2. The loop fills the
  // counter from its last byte back, because the HMAC input must be big-endian.
  uint64_t step = static_cast<uint64_t>(unixSeconds / 30);
  uint8_t counter[8];
  for (int i = 7; i >= 0; --i, step >>= 8) counter[i] = static_cast<uint8_t>(step & 0xff);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), counter, sizeof counter, mac, &length);
  // The low four bits of the last byte choose where to read, 0 to 15. A SHA-1 result has 20 bytes,
  // so the four bytes read end at index 18 at the latest. The 0x7f mask drops the top bit, which
  // leaves a 31-bit number.
  const int offset = mac[length - 1] & 0x0f;
  const uint32_t binary = (static_cast<uint32_t>(mac[offset] & 0x7f) << 24) | (mac[offset + 1] << 16) |
                          (mac[offset + 2] << 8) | mac[offset + 3];
  // to_string gives no leading zeros, so they are put back: 4217 becomes 004217. The remainder is
  // below 1000000, so the subtraction cannot wrap.
  std::string code = std::to_string(binary % 1000000);
  return std::string(6 - code.size(), '0') + code;
}

// What zbarimg reads from a picture of the widget.
std::string decodeQr(QWidget* view) {
  QTemporaryDir dir;
  const QString file = dir.filePath("qr.png");
  norvane_test::savePicture(*view, file);
  QProcess zbar;
  zbar.start("/usr/bin/zbarimg", {"--raw", "-q", file});
  // waitForFinished is also false when the program could not be started, so the time-out text
  // stands for that case too.
  if (!zbar.waitForFinished(15000)) {
    zbar.kill();
    return "<time-out>";
  }
  return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed().toStdString();
}

constexpr int64_t kDayMs = 86400000;

// The first hwid byte tells the devices apart, since the second is fixed: a device made with 2 is
// later expected back as [2,7]. The id is pasted in unescaped and must not contain quotes or
// backslashes.
std::string deviceJson(int hwidByte, int64_t time, const std::string& id) {
  return R"({"hwid":[)" + std::to_string(hwidByte) + R"(,7],"time":)" + std::to_string(time) + R"(,"id":")" + id +
         R"(","name":"user-)" + id + R"(","platform":"Mac OS"})";
}

class TwoFactorTest : public SecurityTabTest {
 protected:
  common::QrCodeView* qr() { return findNamed<common::QrCodeView>(root(), "qrCode"); }
  std::vector<common::TrustedDevice> coreDevices() {
    return test_support::runTask(common::TrustedDevice::get(w->engine()), &waitFor).value_or(std::vector<common::TrustedDevice>{});
  }
};

// The device is stored before the page opens and serves as a witness: it must survive a cancelled
// switch-off and be gone after a confirmed one.
TEST_F(TwoFactorTest, SetUpByTheScannedCodeThenTurnedOffWithItsTrustedDevices) {
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  control::storeTrustedDevices("[" + deviceJson(1, now - kDayMs, "111111111") + "]");
  open();
  ASSERT_TRUE(row("enable-2fa-title"));
  EXPECT_FALSE(row("enable-2fa-title")->box()->isChecked());
  EXPECT_FALSE(row("Telegram bot")) << "offered only with the second factor";
  EXPECT_FALSE(option("enable-trusted-devices"));

  QTest::mouseClick(row("enable-2fa-title"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return qr() != nullptr; }));
  EXPECT_EQ(qr()->size(), QSize(160, 160));
  const std::string provisioning = decodeQr(qr());
  ASSERT_EQ(provisioning, qr()->text().toStdString()) << "the whole text is in the code";
  ASSERT_EQ(provisioning.rfind("otpauth://totp/", 0), 0u) << provisioning;
  const std::string secret = dialog::provisioningSecret(provisioning);
  ASSERT_FALSE(secret.empty());
  EXPECT_EQ(findNamed<QLabel>(root(), "secret")->text().toStdString(), secret) << "shown for typing by hand";
  EXPECT_FALSE(button("OK")->isEnabled());

  const std::string right = totp(test_support::base32Decode(secret), QDateTime::currentSecsSinceEpoch());
  std::string wrong = right;
  // Adding 5 modulo 10 changes the digit whatever it was, 7 to 2 for example, so this code differs
  // from the right one.
  wrong[0] = static_cast<char>('0' + (wrong[0] - '0' + 5) % 10);
  // Five digits must neither enable OK nor reach the core. The sixth comes as a separate key
  // press, so the call that follows can be put down to it.
  typeInto(fields()[0], QString::fromStdString(wrong.substr(0, 5)));
  EXPECT_FALSE(button("OK")->isEnabled());
  EXPECT_TRUE(control::callsOf("main_verify2fa").empty());
  QTest::keyClick(fields()[0]->edit(), wrong[5]);
  ASSERT_TRUE(waitFor([&] { return fields().size() == 1 && fields()[0]->errorText() == tr("wrong-2fa-code"); }));
  EXPECT_TRUE(qr()) << "the dialog stays for the next code";

  typeInto(fields()[0], QString::fromStdString(right));
  ASSERT_TRUE(waitFor([&] { return row("Telegram bot") != nullptr; }));
  EXPECT_FALSE(qr());
  EXPECT_EQ(control::callsOf("main_verify2fa").size(), 2u) << "the sixth digit verifies, OK was never pressed";
  EXPECT_TRUE(row("enable-2fa-title")->box()->isChecked());
  ASSERT_TRUE(option("enable-trusted-devices"));
  EXPECT_TRUE(findNamed<QPushButton>(w->page, "manageTrustedDevices"));
  EXPECT_FALSE(configurationText().contains(QByteArray::fromStdString(secret))) << "the store seals the secret";

  // Off asks first; Cancel keeps everything.
  QTest::mouseClick(row("enable-2fa-title"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return toolkit_test::findByText<QLabel>(root(), QString::fromStdString(tr("cancel-2fa-confirm-tip"))); }));
  toolkit_test::click(button("Cancel"));
  // No widget change marks that Cancel left things alone, so a fixed 50 ms gives an unwanted
  // switch-off time to show.
  test_support::pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(models::platformFFI(w->engine()).ffiBind().mainHasValid2FaSync());
  EXPECT_EQ(coreDevices().size(), 1u);

  QTest::mouseClick(row("enable-2fa-title"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return button("OK") != nullptr; }));
  toolkit_test::click(button("OK"));
  // Both conditions are needed: the bot row must be gone, and the title row must exist because the
  // next line uses its pointer.
  ASSERT_TRUE(waitFor([&] { return row("Telegram bot") == nullptr && row("enable-2fa-title"); }));
  EXPECT_FALSE(row("enable-2fa-title")->box()->isChecked());
  EXPECT_FALSE(models::platformFFI(w->engine()).ffiBind().mainHasValid2FaSync());
  EXPECT_TRUE(coreDevices().empty());
}

TEST_F(TwoFactorTest, TrustedDevicesAreListedNewestFirstAndDeletedBySelection) {
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  // The ages are 10, 30 and 89.75 days, the last part being 18 / 24 of a day. The days left
  // expected below fit a life of 90 days, rounded to the nearest day: 80, 60 and, for 0.25, 0.
  control::storeTrustedDevices("[" + deviceJson(3, now - 10 * kDayMs, "333333333") + "," +
                               deviceJson(1, now - 30 * kDayMs, "111111111") + "," +
                               deviceJson(2, now - 89 * kDayMs - 18 * kDayMs / 24, "222222222") + "]");
  open();
  engine::spawn(dialog::manageTrustedDeviceDialog(w->engine()));
  // Looks the rows up anew at each call, since a deletion changes them and old pointers may
  // dangle. findChildren follows the object tree, not the screen, so the rows are sorted by their
  // vertical place.
  auto rows = [&] {
    std::vector<QWidget*> found;
    for (QWidget* r : root()->findChildren<QWidget*>("trustedDevice")) {
      if (r->isVisible()) found.push_back(r);
    }
    std::sort(found.begin(), found.end(), [&](auto a, auto b) { return a->mapTo(root(), QPoint()).y() < b->mapTo(root(), QPoint()).y(); });
    return found;
  };
  // The labels are expected in the order platform, id, name, days left, so index 1 is the id and
  // index 3 the days.
  auto texts = [](QWidget* r) {
    std::vector<std::string> out;
    for (QLabel* label : r->findChildren<QLabel*>()) out.push_back(label->text().toStdString());
    return out;
  };
  ASSERT_TRUE(waitFor([&] { return rows().size() == 3; }));
  EXPECT_EQ(texts(rows()[0]), (std::vector<std::string>{"Mac OS", "333333333", "user-333333333", "80"}));
  EXPECT_EQ(texts(rows()[1])[1], "111111111");
  EXPECT_EQ(texts(rows()[1])[3], "60");
  EXPECT_EQ(texts(rows()[2])[1], "222222222");
  EXPECT_EQ(texts(rows()[2])[3], "0") << "a quarter day left";
  QPushButton* remove = button("Delete");
  EXPECT_FALSE(remove->isEnabled());
  QCheckBox* selectAll = findNamed<QCheckBox>(root(), "selectAll");
  auto boxOf = [](QWidget* r) { return r->findChild<QCheckBox*>(); };
  // On the box's indicator, at its start.
  auto tick = [](QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); };

  // Every row ticked by hand sets the select-all box; one unticked clears it.
  for (QWidget* r : rows()) tick(boxOf(r));
  ASSERT_TRUE(waitFor([&] { return selectAll->isChecked(); }));
  // Unticking rows 1 and 0 leaves row 2, and row 0 is then ticked again. By first hwid byte the
  // selection is made in the order 2, 3, while the rows from the top down would give 3 before 2.
  // The request checked below has the order of selection.
  tick(boxOf(rows()[1]));
  tick(boxOf(rows()[0]));
  ASSERT_TRUE(waitFor([&] { return !selectAll->isChecked(); }));
  tick(boxOf(rows()[0]));
  // Selected now: the oldest, then the newest.
  ASSERT_TRUE(remove->isEnabled());
  toolkit_test::click(remove);
  ASSERT_TRUE(waitFor([&] { return toolkit_test::findByText<QLabel>(root(), QString::fromStdString(tr("Confirm Delete") + "?")); }));
  toolkit_test::click(button("OK"));
  ASSERT_TRUE(waitFor([&] { return rows().size() == 1; }));
  ASSERT_EQ(control::callsOf("main_remove_trusted_devices").size(), 1u);
  EXPECT_EQ(control::callsOf("main_remove_trusted_devices")[0].args[0].value, "[[2,7],[3,7]]");
  EXPECT_TRUE(control::callsOf("main_clear_trusted_devices").empty());
  EXPECT_EQ(texts(rows()[0])[1], "111111111");
  ASSERT_EQ(coreDevices().size(), 1u);
  EXPECT_EQ(coreDevices()[0].id, "111111111");
  EXPECT_FALSE(button("Delete")->isEnabled());

  // With everything selected the dialog is expected to make the clear call instead of a removal,
  // so the removal count stays at 1.
  tick(selectAll);
  ASSERT_TRUE(waitFor([&] { return button("Delete")->isEnabled(); }));
  toolkit_test::click(button("Delete"));
  ASSERT_TRUE(waitFor([&] { return toolkit_test::findByText<QLabel>(root(), QString::fromStdString(tr("Confirm Delete") + "?")); }));
  toolkit_test::click(button("OK"));
  ASSERT_TRUE(waitFor([&] { return rows().empty(); }));
  EXPECT_EQ(control::callsOf("main_clear_trusted_devices").size(), 1u);
  EXPECT_EQ(control::callsOf("main_remove_trusted_devices").size(), 1u);
  EXPECT_TRUE(coreDevices().empty());
  EXPECT_TRUE(findNamed<QCheckBox>(root(), "selectAll")) << "the header row stays";
}

TEST_F(TwoFactorTest, BotTokenIsHiddenBlankDoesNothingAndARefusalIsShown) {
  open();
  // Shared, because the spawned dialog keeps its callback beyond this statement. It counts
  // finished changes: 0 after a refusal, 1 after the token is set, 2 after it is turned off.
  auto changed = std::make_shared<int>(0);
  engine::spawn(dialog::changeBot(w->engine(), [changed] { ++*changed; }));
  ASSERT_TRUE(waitFor([&] { return fields().size() == 1; }));
  EXPECT_EQ(fields()[0]->edit()->echoMode(), QLineEdit::Password) << "the token is a secret";
  typeInto(fields()[0], "   ");
  pressOk();
  EXPECT_TRUE(control::callsOf("main_verify_bot").empty());
  typeInto(fields()[0], "no-colon");
  pressOk();
  ASSERT_TRUE(waitFor([&] { return findNamed<QLabel>(root(), "botError") != nullptr; }));
  EXPECT_FALSE(findNamed<QLabel>(root(), "botError")->text().isEmpty());
  EXPECT_EQ(fields()[0]->edit()->text(), "no-colon");
  EXPECT_EQ(*changed, 0);

  typeInto(fields()[0], " 12:token ");
  pressOk();
  ASSERT_TRUE(waitFor([&] { return fields().empty(); }));
  EXPECT_EQ(*changed, 1);
  EXPECT_EQ(control::callsOf("main_verify_bot").back().args[0].value, "12:token");
  EXPECT_TRUE(models::platformFFI(w->engine()).ffiBind().mainHasValidBotSync());
  EXPECT_FALSE(configurationText().contains("12:token")) << "the store seals the token";

  // On: the switch turns it off without a dialog.
  engine::spawn(dialog::changeBot(w->engine(), [changed] { ++*changed; }));
  ASSERT_TRUE(waitFor([&] { return *changed == 2; }));
  EXPECT_FALSE(models::platformFFI(w->engine()).ffiBind().mainHasValidBotSync());
  EXPECT_TRUE(fields().empty());
}

}  // namespace

/*
 * Checks that stored secrets are sealed with libsodium's secret box under a key taken from the
 * machine identifier, and that they open again or come back as found. sealed_text builds values by
 * hand, so decrypt_stored_value also meets input that encrypt_stored_value did not make, such as
 * the older layout without a version byte. The sealing tests run in forked children because the
 * identifier source is process-wide. Further tests cover the strict base64 decoder and the
 * fallback to the device public key when no identifier can be read.
 */
#include "config/sealed_value.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include "config/base64.h"
#include "config/config.h"
#include "config/key_pair.h"
#include "config/machine_key.h"
#include "lib/machine_id.h"
#include "test_support.h"

namespace tov_common::config {
namespace {

using config_test::LogCapture;
using config_test::run_in_child;
using config_test::TempHome;

// A secret box key is 32 bytes, so the first 32 of the identifier's 36 characters are used as they
// are; the last four, "3132", do not affect the key.
const Bytes kTestKey = [] {
  const std::string id = config_test::kTestMachineId;
  return Bytes(id.begin(), id.begin() + 32);
}();

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// "00" + base64 of a secret box of plain under key and nonce, with the version byte when given.
std::string sealed_text(const Bytes& plain, const Bytes& key, bool versioned) {
  // A legacy value has no room for a nonce, so it is sealed under the fixed zero nonce; a
  // versioned one stores its random nonce after the version byte.
  Bytes nonce(crypto_secretbox_NONCEBYTES, 0);
  if (versioned) randombytes_buf(nonce.data(), nonce.size());
  Bytes box(crypto_secretbox_MACBYTES + plain.size());
  crypto_secretbox_easy(box.data(), plain.data(), plain.size(), nonce.data(), key.data());
  Bytes sealed;
  if (versioned) {
    sealed.push_back(0x01);
    sealed.insert(sealed.end(), nonce.begin(), nonce.end());
  }
  sealed.insert(sealed.end(), box.begin(), box.end());
  return "00" + base64_encode(sealed);
}

// Every test runs in its own process with the fixed machine identifier.
void with_machine_id(const std::function<void()>& body) {
  config_test::in_fresh_process([&] {
    // sodium_init returns 1 when the library is already set up, so success is anything from 0 up.
    ASSERT_EQ(sodium_init() >= 0, true);
    body();
  });
}

TEST(SealedValueTest, SealedTextHasTheLayoutAndOpensWithPlainSecretbox) {
  with_machine_id([] {
    const std::string secret = "pässword";
    const std::string text = encrypt_stored_value(secret, kSecretLengthLimit);
    // The overhead is 1 version byte, 24 nonce bytes and a 16-byte tag, 41 in all. The ä takes two
    // bytes, so the secret is 9 bytes, the sealed form 50 and its base64 4 * 17 = 68 characters,
    // 70 with the prefix. The box itself starts at offset 25.
    const std::size_t sealed_size = secret.size() + 41;
    EXPECT_EQ(text.size(), 2 + 4 * ((sealed_size + 2) / 3));
    ASSERT_EQ(text.substr(0, 2), "00");
    const auto sealed = base64_decode(text.substr(2));
    ASSERT_TRUE(sealed);
    ASSERT_EQ(sealed->size(), sealed_size);
    EXPECT_EQ((*sealed)[0], 0x01);
    Bytes plain(secret.size());
    ASSERT_EQ(crypto_secretbox_open_easy(plain.data(), sealed->data() + 25, sealed->size() - 25,
                                         sealed->data() + 1, kTestKey.data()),
              0);
    EXPECT_EQ(plain, bytes_of(secret));
    const OpenedValue opened = decrypt_stored_value(text, "00");
    EXPECT_EQ(opened.text, secret);
    EXPECT_TRUE(opened.opened);
    EXPECT_FALSE(opened.store_hint);
  });
}

TEST(SealedValueTest, EverySealDrawsAFreshNonce) {
  with_machine_id([] {
    EXPECT_NE(encrypt_stored_value("same", 128), encrypt_stored_value("same", 128));
  });
}

TEST(SealedValueTest, ShortIdentifierIsPaddedWithZeros) {
  run_in_child([] {
    TempHome home;
    config_test::use_test_machine_id("short");
    Bytes key = bytes_of("short");
    key.resize(32, 0);
    const std::string text = encrypt_stored_value("v", 128);
    const auto sealed = base64_decode(text.substr(2));
    ASSERT_TRUE(sealed);
    Bytes plain(1);
    EXPECT_EQ(crypto_secretbox_open_easy(plain.data(), sealed->data() + 25, sealed->size() - 25,
                                         sealed->data() + 1, key.data()),
              0);
  });
}

TEST(SealedValueTest, LengthLimitCountsCharacters) {
  with_machine_id([] {
    const std::string at_limit(128, 'a');
    EXPECT_EQ(decrypt_stored_value(encrypt_stored_value(at_limit, 128), "00").text, at_limit);
    EXPECT_EQ(encrypt_stored_value(std::string(129, 'a'), 128), "");
    // An é is two UTF-8 bytes, so 128 of them make 256 bytes and still pass; one more is refused
    // with an empty result, as 129 letters are.
    std::string wide;
    for (int i = 0; i < 128; ++i) wide += "é";
    EXPECT_NE(encrypt_stored_value(wide, 128), "");
    EXPECT_EQ(encrypt_stored_value(wide + "é", 128), "");
  });
}

TEST(SealedValueTest, EmptyTextStaysEmpty) {
  with_machine_id([] {
    EXPECT_EQ(encrypt_stored_value("", 128), "");
    const OpenedValue opened = decrypt_stored_value("", "00");
    EXPECT_EQ(opened.text, "");
    EXPECT_FALSE(opened.opened);
    EXPECT_FALSE(opened.store_hint);
  });
}

TEST(SealedValueTest, AlreadySealedTextIsNotSealedAgain) {
  with_machine_id([] {
    LogCapture log;
    // Sixteen bytes are the size of a bare tag, the shortest box there can be, so this text counts
    // as sealed and comes back with an error logged. Fifteen bytes cannot be a box and are sealed
    // like ordinary text.
    const std::string sixteen = "00" + base64_encode(Bytes(16, 7));
    EXPECT_EQ(encrypt_stored_value(sixteen, 128), sixteen);
    EXPECT_EQ(log.count("tov_common::password_security|error|Duplicate encryption!"), 1);
    const std::string fifteen = "00" + base64_encode(Bytes(15, 7));
    const std::string resealed = encrypt_stored_value(fifteen, 128);
    EXPECT_NE(resealed, fifteen);
    EXPECT_EQ(decrypt_stored_value(resealed, "00").text, fifteen);
    EXPECT_EQ(log.count("Duplicate encryption!"), 1);
  });
}

TEST(SealedValueTest, EmptyPlaintextOfExactly41BytesOpens) {
  with_machine_id([] {
    const std::string text = sealed_text({}, kTestKey, true);
    EXPECT_EQ(base64_decode(text.substr(2))->size(), 41u);
    const OpenedValue opened = decrypt_stored_value(text, "00");
    EXPECT_TRUE(opened.opened);
    EXPECT_EQ(opened.text, "");
  });
}

TEST(SealedValueTest, LegacyValueOpensAndKeepsItsTextWhileUnchanged) {
  with_machine_id([] {
    const std::string legacy = sealed_text(bytes_of("old pin"), kTestKey, false);
    const OpenedValue opened = decrypt_stored_value(legacy, "00");
    EXPECT_TRUE(opened.opened);
    EXPECT_EQ(opened.text, "old pin");
    // An equal plaintext returns the stored text itself, so a legacy value gets the versioned
    // layout only once its text changes.
    EXPECT_EQ(reseal_if_changed("old pin", legacy), legacy);
    const std::string changed = reseal_if_changed("new pin", legacy);
    EXPECT_EQ(base64_decode(changed.substr(2))->at(0), 0x01);
    EXPECT_EQ(decrypt_stored_value(changed, "00").text, "new pin");
  });
}

TEST(SealedValueTest, ValueSealedWithThePublicKeyOpensThroughTheFallbackKey) {
  with_machine_id([] {
    const KeyPair pair = ensure_key_pair();
    wait_for_key_pair_stores();
    // The public half of the pair serves as a symmetric key here. The machine key cannot open this
    // value, so it takes the fallback key.
    const std::string text = sealed_text(bytes_of("from keyless days"), pair.second, true);
    const OpenedValue opened = decrypt_stored_value(text, "00");
    EXPECT_TRUE(opened.opened);
    EXPECT_EQ(opened.text, "from keyless days");
  });
}

TEST(SealedValueTest, ValueOfAnotherMachineStaysAsFoundWithoutStoreHint) {
  with_machine_id([] {
    const std::string foreign = sealed_text(bytes_of("elsewhere"), Bytes(32, 9), true);
    const OpenedValue opened = decrypt_stored_value(foreign, "00");
    EXPECT_FALSE(opened.opened);
    EXPECT_EQ(opened.text, foreign);
    EXPECT_FALSE(opened.store_hint);
    // The stored value cannot be opened for comparison, so even the same plaintext is sealed anew
    // under this machine's key.
    const std::string resealed = reseal_if_changed("elsewhere", foreign);
    EXPECT_NE(resealed, foreign);
    EXPECT_EQ(decrypt_stored_value(resealed, "00").text, "elsewhere");
  });
}

TEST(SealedValueTest, PlainOrMalformedTextsAreNotOpenedAndAskForAStore) {
  with_machine_id([] {
    // In order: no payload, no version prefix, bad characters, three bytes and so less than a tag,
    // four bytes without their padding, and 27 characters where base64 needs a multiple of four.
    const std::string cases[] = {"00", "plain", "00not base64!", "00QUJD", "00QUJDRA",
                                 "00" + base64_encode(Bytes(20, 1)).substr(1)};
    for (const std::string& text : cases) {
      const OpenedValue opened = decrypt_stored_value(text, "00");
      EXPECT_FALSE(opened.opened) << text;
      EXPECT_EQ(opened.text, text) << text;
      EXPECT_TRUE(opened.store_hint) << text;
    }
    EXPECT_TRUE(decrypt_stored_value("01" + base64_encode(Bytes(20, 1)), "01").store_hint);
  });
}

TEST(SealedValueTest, InvalidUtf8OpensWithReplacementCharacters) {
  with_machine_id([] {
    const std::string text = sealed_text(Bytes{'a', 0xFF, 'b', 0xE2, 0x82}, kTestKey, true);
    // 0xFF gets one replacement character, and the cut-off pair E2 82 gets one together. The
    // literal is split because b would be read as a further hex digit of the escape before it.
    EXPECT_EQ(decrypt_stored_value(text, "00").text, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  });
}

TEST(Base64Test, DecodingIsStrict) {
  EXPECT_EQ(base64_decode("QUJD"), bytes_of("ABC"));
  EXPECT_EQ(base64_decode("QUI="), bytes_of("AB"));
  EXPECT_EQ(base64_decode(""), Bytes{});
  // QUJ= and QUK= have the right length and padding but leave nonzero bits after the last whole
  // byte, where QUI= leaves zeros. The others have missing, extra or misplaced padding, a space, a
  // newline or a single data character.
  for (const char* bad : {"QUI", "QUI==", "QU=I", "QU I", "QUJD\n", "QUJ=", "Q===", "QUK="}) {
    EXPECT_FALSE(base64_decode(bad)) << bad;
  }
}

TEST(MachineUidTest, MissingIdentifierFallsBackToTheDevicePublicKey) {
  run_in_child([] {
    TempHome home;
    tov_common::lib::set_machine_id_source(
        [] { return tov_common::lib::QueryResult<std::string>::failure("no uuid"); });
    LogCapture log;
    const Bytes uid = machine_uid();
    wait_for_key_pair_stores();
    EXPECT_EQ(uid, ensure_key_pair().second);
    EXPECT_EQ(log.count("tov_common|error|Failed to get machine uid in macOS retry #"), 16);
    EXPECT_TRUE(log.contains("retry #15: no uuid"));
    EXPECT_TRUE(log.contains("tov_common|error|Failed to get machine uid: no uuid"));
    // A seal made now opens later when the identifier has come back.
    const std::string text = encrypt_stored_value("secret", 128);
    // The identifier is read afresh after the failures. The text was sealed under the public key,
    // so it now opens through the fallback key.
    config_test::use_test_machine_id();
    EXPECT_EQ(machine_uid(), bytes_of(config_test::kTestMachineId));
    EXPECT_EQ(decrypt_stored_value(text, "00").text, "secret");
  });
}

TEST(MachineUidTest, FailureLogStopsAfterThirtyFailures) {
  run_in_child([] {
    TempHome home;
    tov_common::lib::set_machine_id_source(
        [] { return tov_common::lib::QueryResult<std::string>::failure("gone"); });
    LogCapture log;
    // The retry lines put their number before the reason and so do not match the counted text; of
    // 35 final errors, 30 are logged.
    for (int i = 0; i < 35; ++i) machine_uid();
    wait_for_key_pair_stores();
    EXPECT_EQ(log.count("Failed to get machine uid: gone"), 30);
  });
}

}  // namespace
}  // namespace tov_common::config

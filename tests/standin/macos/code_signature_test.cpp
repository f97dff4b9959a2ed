/*
 * Writes small files and checks that check_code_signature accepts one only when it ends with the
 * signature record, a non-empty identity and a line end, then checks that the running program's
 * identity can be replaced. The table test rewrites one path in the fixture's temporary directory
 * for each case.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "macos/security/code_signature.h"
#include "support/temp_dir.h"

namespace {

namespace security = macos::security;

class CodeSignatureTest : public ::testing::Test {
 protected:
  std::string write(const std::string& content) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to the check. Truncating drops the content of the previous case.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
    return path_;
  }

  // Must stay above path_, whose initialiser reads it: members are initialised in the order of
  // their declaration.
  norvane_test::TempDir dir_{"code-signature"};
  std::string path_ = (dir_.path() / "code_signature_test.pkg").string();
};

TEST_F(CodeSignatureTest, OnlyATrailingRecordWithAnIdentitySigns) {
  const std::string record = security::kSignatureRecord;
  struct Case {
    const char* name;
    std::string content;
    bool valid;
    std::string identity;
  };
  const std::vector<Case> cases = {
      {"signed", std::string(10000, 'x') + "\n" + record + "Developer ID Application: A (1)\n", true,
       "Developer ID Application: A (1)"},
      {"only the record", record + "B\n", true, "B"},
      {"no record", std::string(100, 'x') + "\n", false, ""},
      {"record not last", "\n" + record + "A\nmore\n", false, ""},
      {"no final line end", "\n" + record + "A", false, ""},
      {"empty identity", "\n" + record + "\n", false, ""},
      {"empty file", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const security::SignatureCheck check = security::check_code_signature(write(c.content));
    EXPECT_EQ(check.valid, c.valid);
    EXPECT_EQ(check.identity, c.identity);
    // An error text is expected exactly when the check fails: "signed" must leave it empty, "no
    // final line end" must fill it.
    EXPECT_EQ(check.error.empty(), c.valid);
  }
}

TEST_F(CodeSignatureTest, AMissingFileIsNotSigned) {
  const security::SignatureCheck check = security::check_code_signature(path_ + ".absent");
  EXPECT_FALSE(check.valid);
  EXPECT_NE(check.error.find("could not be opened"), std::string::npos);
}

TEST(RunningProgramIdentity, DefaultsAndCanBeReplaced) {
  EXPECT_EQ(security::running_program_identity(), security::kDefaultIdentity);
  security::set_running_program_identity("Other");
  EXPECT_EQ(security::running_program_identity(), "Other");
  // The identity outlives this test, so the default is put back for tests that run later in the
  // same process.
  security::set_running_program_identity(security::kDefaultIdentity);
}

}  // namespace

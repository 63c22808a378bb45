#include "common/dotenv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "common/log.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using qsa::env::parse_dotenv;

TEST(Dotenv, ParsesTheUsualForms) {
  const char* text =
      "# settings\n"
      "\n"
      "PLAIN=value\n"
      "  SPACED = some value   \n"
      "export EXPORTED=yes\n"
      "COMMENTED=abc # a comment\n"
      "HASH=abc#def\n"
      "EMPTY=\n"
      "SINGLE='it\\'s \\n ${literal}' # after\n"
      "DOUBLE=\"line\\nnext \\\"q\\\" \\\\ \\t#\"\n"
      "PEM=\"-----BEGIN KEY-----\n"
      "abc\n"
      "-----END KEY-----\"\n"
      "NAME_ONLY\n"
      "CRLF=windows\r\n"
      "LAST=no newline";
  EXPECT_EQ(parse_dotenv(text), (Pairs{{"PLAIN", "value"},
                                       {"SPACED", "some value"},
                                       {"EXPORTED", "yes"},
                                       {"COMMENTED", "abc"},
                                       {"HASH", "abc#def"},
                                       {"EMPTY", ""},
                                       {"SINGLE", "it's \\n ${literal}"},
                                       {"DOUBLE", "line\nnext \"q\" \\ \t#"},
                                       {"PEM", "-----BEGIN KEY-----\nabc\n-----END KEY-----"},
                                       {"CRLF", "windows"},
                                       {"LAST", "no newline"}}));
}

TEST(Dotenv, AByteOrderMarkAtTheStartIsSkipped) {
  EXPECT_EQ(parse_dotenv("\xEF\xBB\xBF"
                         "FIRST=1\nSECOND=2\n"),
            (Pairs{{"FIRST", "1"}, {"SECOND", "2"}}));
  EXPECT_EQ(parse_dotenv("\xEF\xBB\xBF"
                         "export FIRST='a'"),
            (Pairs{{"FIRST", "a"}}));
  // Only at the very start: elsewhere the bytes are text like any other.
  EXPECT_EQ(parse_dotenv("A=\xEF\xBB\xBF"
                         "x\n"),
            (Pairs{{"A",
                    "\xEF\xBB\xBF"
                    "x"}}));
}

TEST(Dotenv, SkipsMalformedStatementsNamingOnlyTheirLine) {
  qsa::log::Capture log;
  EXPECT_EQ(parse_dotenv("A=1\nB 2=x\nC=\"unclosed secret\nD=4\nE='x' junk\nF=6\n"),
            (Pairs{{"A", "1"}, {"D", "4"}, {"F", "6"}}));
  EXPECT_THAT(log.text(), ::testing::HasSubstr("line 2"));
  EXPECT_THAT(log.text(), ::testing::HasSubstr("line 3"));
  EXPECT_THAT(log.text(), ::testing::HasSubstr("line 5"));
  EXPECT_THAT(log.text(), ::testing::Not(::testing::HasSubstr("secret")));
}

class DotenvFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "a" / "b");
    saved_cwd_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(saved_cwd_);
    unsetenv("QSA_DOTENV_TEST_NEW");
    unsetenv("QSA_DOTENV_TEST_SET");
  }
  qsa::testing::TempDir dir_{"qsa-dotenv-"};
  fs::path saved_cwd_;
};

TEST_F(DotenvFiles, LoadsTheNearestFileUpwardsKeepingVariablesAlreadySet) {
  std::ofstream(dir_ / ".env") << "QSA_DOTENV_TEST_NEW=from file\nQSA_DOTENV_TEST_SET=from file\n";
  setenv("QSA_DOTENV_TEST_SET", "from process", 1);
  fs::current_path(dir_ / "a" / "b");
  EXPECT_EQ(qsa::env::find_dotenv(fs::current_path()), dir_ / ".env");
  EXPECT_TRUE(qsa::env::load_dotenv());
  EXPECT_STREQ(getenv("QSA_DOTENV_TEST_NEW"), "from file");
  EXPECT_STREQ(getenv("QSA_DOTENV_TEST_SET"), "from process");

  std::ofstream(dir_ / "a" / ".env") << "QSA_DOTENV_TEST_SET=nearer\n";
  EXPECT_EQ(qsa::env::find_dotenv(fs::current_path()), dir_ / "a" / ".env");
  EXPECT_TRUE(qsa::env::load_dotenv(dir_ / "a" / ".env", true));
  EXPECT_STREQ(getenv("QSA_DOTENV_TEST_SET"), "nearer");
}

TEST_F(DotenvFiles, AMissingFileLoadsNothing) {
  EXPECT_FALSE(qsa::env::load_dotenv(dir_ / "missing.env"));
  fs::create_directory(dir_ / ".env");  // a directory of that name is not a file
  EXPECT_NE(qsa::env::find_dotenv(dir_ / "a").value_or(""), dir_ / ".env");
}

}  // namespace

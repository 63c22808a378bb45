/*
 * Tests loading `.tiktoken` ranks files into an Encoding and finding the o200k_base file. Small
 * ranks files are built by the fixture in a temporary directory, and each corrupt one is checked
 * against the loader's error message. The O200kLoad tests point the data directory at the
 * temporary directory through the environment variable. Some tests instead rely on the installed
 * o200k_base file: the last two tests use it and the model lookup directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "common/errors.h"
#include "ranks_fixture.h"
#include "support/scoped_env.h"
#include "tokenizer/encoding.h"
#include "tokenizer/encodings.h"

namespace qsa::tokenizer {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using testing::ranks_text;
using testing::TempDir;

using qsa::testing::ScopedEnv;

// Returns the message of a RuntimeError thrown while loading, or "no error" if loading succeeds;
// other exception types are not caught and fail the test.
std::string load_error(const std::filesystem::path& file) {
  try {
    Encoding::load(file);
  } catch (const RuntimeError& e) {
    return e.what();
  }
  return "no error";
}

TEST(EncodingLoad, SmallRanksFileCountsByItsMerges) {
  TempDir dir;
  const auto file = dir.write("small.tiktoken", ranks_text({"ab", "abc", " x"}));
  const Encoding encoding = Encoding::load(file);
  // 256 single-byte ranks plus the three merges gives 259.
  EXPECT_EQ(encoding.rank_count(), 259U);
  EXPECT_EQ(encoding.count("abc"), 1U);
  // No merge extends "abc" with "d", so "abcd" ends as "abc" and "d".
  EXPECT_EQ(encoding.count("abcd"), 2U);
  EXPECT_EQ(encoding.count("abc xabc"), 3U);  // pieces "abc" and " xabc"; the second is " x" "abc"
}

TEST(EncodingLoad, RejectsCorruptFiles) {
  const std::string valid = ranks_text({"ab"});
  const std::string without_byte_7 = [] {
    std::string text = ranks_text({});
    // The line for byte 7 is exactly the 7 characters "Bw== 7\n", which the erase removes whole.
    const auto at = text.find("Bw== 7\n");
    return text.erase(at, 7);
  }();
  struct Case {
    const char* name;
    std::string contents;
    const char* message;
  };
  // "IR==" decodes to one byte but leaves nonzero bits after it, so canonical decoding rejects it;
  // "YWI=" is "ab", which already has rank 256.
  const Case cases[] = {
      {"no space", valid + "YWJj\n", "at line 258: expected \"<base64> <rank>\""},
      {"bad base64", valid + "YW*j 300\n", "at line 258: invalid base64"},
      {"non-canonical base64", valid + "IR== 300\n", "at line 258: invalid base64"},
      {"unpadded base64", valid + "YWJjZA 300\n", "at line 258: invalid base64"},
      {"rank not a number", valid + "YWJj x1\n", "at line 258: invalid rank"},
      {"negative rank", valid + "YWJj -1\n", "at line 258: invalid rank"},
      {"rank too large", valid + "YWJj 99999999999\n", "at line 258: invalid rank"},
      {"empty rank", valid + "YWJj \n", "at line 258: invalid rank"},
      {"repeated token", valid + "YWI= 300\n", "at line 258: repeated token"},
      {"missing single byte", without_byte_7, ": byte 7 has no rank"},
      {"empty file", "", ": byte 0 has no rank"},
  };
  TempDir dir;
  // Each case overwrites the same file name; the file must name its path in the message as well as
  // the case's specific reason.
  for (const Case& c : cases) {
    const auto file = dir.write("corrupt.tiktoken", c.contents);
    EXPECT_THAT(load_error(file), HasSubstr("tokenizer: corrupt ranks file " + file.string()))
        << c.name;
    EXPECT_THAT(load_error(file), HasSubstr(c.message)) << c.name;
  }
}

TEST(EncodingLoad, AcceptsCrlfAndBlankLines) {
  TempDir dir;
  std::string text = ranks_text({"ab"});
  std::string crlf;
  // Every LF becomes CRLF before two extra blank lines are appended, so both line-ending styles
  // and empty lines must be skipped.
  for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const auto file = dir.write("crlf.tiktoken", crlf + "\n\n");
  EXPECT_EQ(Encoding::load(file).count("ab"), 1U);
}

TEST(EncodingLoad, MissingFileFails) {
  TempDir dir;
  EXPECT_EQ(load_error(dir.path() / "absent.tiktoken"),
            "tokenizer: cannot read ranks file " + (dir.path() / "absent.tiktoken").string());
}

TEST(O200kLoad, DataDirComesFromEnvironmentWhenSet) {
  {
    ScopedEnv env(kDataDirVariable, "/somewhere/else");
    EXPECT_EQ(data_dir(), std::filesystem::path("/somewhere/else"));
  }
  {
    // An empty value counts as unset, so the built-in installed directory is used.
    ScopedEnv env(kDataDirVariable, "");
    EXPECT_EQ(data_dir(), std::filesystem::path(QSA_INSTALLED_DATA_DIR));
  }
}

TEST(O200kLoad, MissingFileNamesPathAndRemedy) {
  TempDir dir;
  // The data directory is the empty temporary directory, so load_o200k finds no
  // o200k_base.tiktoken there.
  ScopedEnv env(kDataDirVariable, dir.path().string());
  EXPECT_THROW_MSG(load_o200k(), RuntimeError,
                   "tokenizer: ranks file " + (dir.path() / "o200k_base.tiktoken").string() +
                       " not found; install it with scripts/install-deps.sh or set "
                       "QSA_TOKENIZER_DATA_DIR to the directory that holds it");
}

TEST(O200kLoad, WellFormedFileWithWrongDigestFails) {
  TempDir dir;
  ScopedEnv env(kDataDirVariable, dir.path().string());
  // The file parses as valid ranks, so the failure can only come from its SHA-256 not matching
  // kO200kSha256.
  dir.write("o200k_base.tiktoken", ranks_text({"ab"}));
  EXPECT_THROW_THAT(load_o200k(), RuntimeError,
                    AllOf(HasSubstr("o200k_base.tiktoken: SHA-256 is "),
                          HasSubstr(", expected " + std::string(kO200kSha256))));
}

TEST(O200kLoad, InstalledFileLoads) {
  const Encoding encoding = load_o200k();
  EXPECT_EQ(encoding.rank_count(), 199998U);
}

TEST(O200kLoad, OnlyGpt4oMiniIsKnown) {
  EXPECT_THROW(encoding_for_model("gpt-4"), InvalidArgument);
  // Both lookups return the same object, so the model's encoding is loaded once and shared.
  EXPECT_EQ(&encoding_for_model("gpt-4o-mini"), &encoding_for_model("gpt-4o-mini"));
}

}  // namespace
}  // namespace qsa::tokenizer

/*
 * Checks how a tracking URI setting resolves to a file store or a REST store relative to a working
 * directory. It also checks that unsupported schemes throw InvalidArgument with guidance but
 * without echoing credentials. File paths and file URIs must convert both ways with
 * percent-encoding, and the Authorization header is built from three MLFLOW_TRACKING_* environment
 * variables. The auth test changes the process environment and unsets all three variables at its
 * end, so later tests see none of them.
 */
#include "mlflow/tracking_uri.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/errors.h"
#include "support/test_support.h"

namespace qsa::mlflow {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Kind = TrackingTarget::Kind;

TEST(TrackingUri, SelectsTheStoreByScheme) {
  struct Case {
    std::optional<std::string> uri;
    Kind kind;
    std::string location;
  };
  // Unset and empty both fall back to mlruns under the working directory. Relative paths are
  // joined to it, keeping a trailing slash. File URIs are percent-decoded and a localhost
  // authority is dropped. Http(s) URIs, with the scheme matched case-insensitively, become REST
  // targets with only a trailing slash removed.
  const Case cases[] = {
      {std::nullopt, Kind::kFile, "/work/dir/mlruns"},
      {"", Kind::kFile, "/work/dir/mlruns"},
      {"./runs/", Kind::kFile, "/work/dir/runs/"},
      {"store", Kind::kFile, "/work/dir/store"},
      {"/abs/mlruns", Kind::kFile, "/abs/mlruns"},
      {"file:///abs/my%20runs", Kind::kFile, "/abs/my runs"},
      {"file://localhost/abs/x", Kind::kFile, "/abs/x"},
      {"http://127.0.0.1:5000/", Kind::kRest, "http://127.0.0.1:5000"},
      {"HTTPS://mlflow.example.com/prefix", Kind::kRest, "HTTPS://mlflow.example.com/prefix"},
  };
  for (const Case& c : cases) {
    // value_or gives the unset row a readable label, so a failing row can be told apart from the
    // empty-string row.
    SCOPED_TRACE(c.uri.value_or("<unset>"));
    TrackingTarget target = resolve_tracking_uri(c.uri, "/work/dir");
    EXPECT_EQ(target.kind, c.kind);
    EXPECT_EQ(target.location, c.location);
  }
}

TEST(TrackingUri, OtherSchemesAreClearErrorsWithoutTheUri) {
  for (const char* uri :
       {"sqlite:///mlflow.db", "postgresql://user:s3cret@db/mlflow", "mysql+pymysql://u:p@h/db",
        "databricks", "databricks://profile", "databricks-uc", "uc:whatever"}) {
    SCOPED_TRACE(uri);
    // The message must start with a fixed prefix and suggest an http setting. It must never repeat
    // the password embedded in the postgresql URI.
    EXPECT_THROW_THAT(
        resolve_tracking_uri(std::string(uri), "/w"), InvalidArgument,
        AllOf(StartsWith("mlflow: MLFLOW_TRACKING_URI with scheme \""),
              HasSubstr("MLFLOW_TRACKING_URI=http://127.0.0.1:5000"), Not(HasSubstr("s3cret"))));
  }
}

TEST(TrackingUri, FileUrisRoundTrip) {
  EXPECT_EQ(file_uri_from_path("/a b/mlruns/1"), "file:///a%20b/mlruns/1");
  EXPECT_EQ(path_from_file_uri("file:///a%20b/mlruns/1"), "/a b/mlruns/1");
  EXPECT_EQ(path_from_file_uri("/plain/path"), "/plain/path");
}

TEST(TrackingUri, AuthHeadersPreferUserAndPasswordOverToken) {
  struct Case {
    const char* user;
    const char* password;
    const char* token;
    std::string header;
  };
  // User and password together give Basic. A user without a password falls back to the token as
  // Bearer. Nothing set gives no header at all, not an empty one.
  const Case cases[] = {
      {"alice", "pw", "tok", "Basic YWxpY2U6cHc="},
      {nullptr, nullptr, "tok", "Bearer tok"},
      {"alice", nullptr, "tok", "Bearer tok"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    // A null value unsets the variable, so a value left by the previous row cannot leak into the
    // next.
    auto set = [](const char* name, const char* value) {
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    };
    set("MLFLOW_TRACKING_USERNAME", c.user);
    set("MLFLOW_TRACKING_PASSWORD", c.password);
    set("MLFLOW_TRACKING_TOKEN", c.token);
    auto headers = auth_headers_from_environment();
    if (c.header.empty()) {
      EXPECT_TRUE(headers.empty());
    } else {
      ASSERT_EQ(headers.size(), 1u);
      EXPECT_EQ(headers[0].first, "Authorization");
      EXPECT_EQ(headers[0].second, c.header);
    }
  }
  // Restores a clean environment for whatever test runs next in this process.
  unsetenv("MLFLOW_TRACKING_USERNAME");
  unsetenv("MLFLOW_TRACKING_PASSWORD");
  unsetenv("MLFLOW_TRACKING_TOKEN");
}

}  // namespace
}  // namespace qsa::mlflow

#pragma once

// Where traces go: MLFLOW_TRACKING_URI read as MLflow's own clients read it, reduced to the two
// stores this service writes (a tracking server's REST API, a local file store).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "http/http.h"
#include "mlflow/store.h"

namespace qsa::mlflow {

struct TrackingTarget {
  enum class Kind { kRest, kFile };
  Kind kind = Kind::kFile;
  // The server's base URL (no trailing slash), or the file store's absolute root directory.
  std::string location;
};

// http(s):// gives the REST API; unset or empty gives <cwd>/mlruns; a plain path or a file: URI
// gives a file store there (relative paths against `cwd`). Throws InvalidArgument for any other
// scheme (databases, hosted services); the message names the scheme, never the whole URI.
TrackingTarget resolve_tracking_uri(const std::optional<std::string>& uri,
                                    const std::filesystem::path& cwd);

// "file:///abs/path" with each path segment percent-encoded, as MLflow writes local URIs.
std::string file_uri_from_path(const std::filesystem::path& path);
// The path of a "file:" URI (percent-decoded), or `uri` itself when it has no scheme.
std::filesystem::path path_from_file_uri(const std::string& uri);

// The Authorization header from MLFLOW_TRACKING_USERNAME and MLFLOW_TRACKING_PASSWORD (Basic),
// else MLFLOW_TRACKING_TOKEN (Bearer); empty when none is set. The password, the token and the
// encoded Basic credentials are registered as secrets (common/secrets.h).
http::Headers auth_headers_from_environment();

// The store that MLFLOW_TRACKING_URI selects, with the auth and TLS settings of the environment.
// The file store's root is logged at info level. Throws as resolve_tracking_uri().
std::shared_ptr<Store> store_from_environment();

}  // namespace qsa::mlflow

/*
 * Maps MLFLOW_TRACKING_URI to a store. resolve_tracking_uri sorts the URI by scheme into a REST
 * base URL or an absolute file-store root. store_from_environment builds a FileStore or a
 * RestStore from that, adding for REST the Authorization header and CA file given by the
 * environment. The file-URI helpers convert between paths and percent-encoded file: URIs, and
 * credentials are registered as secrets before use.
 */
#include "mlflow/tracking_uri.h"

#include <cctype>

#include "common/base64.h"
#include "common/env.h"
#include "common/errors.h"
#include "common/log.h"
#include "common/secrets.h"
#include "common/text.h"
#include "mlflow/file_store.h"
#include "mlflow/rest_store.h"

namespace qsa::mlflow {
namespace {

// The URI's scheme when it starts with one ("scheme:"), else empty.
std::string scheme_of(const std::string& uri) {
  if (uri.empty() || !std::isalpha(static_cast<unsigned char>(uri[0]))) return "";
  for (std::size_t i = 1; i < uri.size(); ++i) {
    char c = uri[i];
    if (c == ':') return ascii_lower(uri.substr(0, i));
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
  }
  // No colon at all, as in "mlruns", means no scheme.
  return "";
}

bool truthy(const std::string& value) {
  std::string v = ascii_lower(value);
  return v == "true" || v == "1" || v == "yes";
}

}  // namespace

TrackingTarget resolve_tracking_uri(const std::optional<std::string>& uri,
                                    const std::filesystem::path& cwd) {
  TrackingTarget target;
  if (!uri || uri->empty()) {
    // With cwd /srv this is /srv/mlruns.
    target.location = (cwd / "mlruns").lexically_normal().string();
    return target;
  }
  std::string scheme = scheme_of(*uri);
  // The whole value lowercased catches the scheme-less names databricks and databricks-uc.
  std::string bare = ascii_lower(*uri);
  if (scheme == "http" || scheme == "https") {
    target.kind = TrackingTarget::Kind::kRest;
    target.location = *uri;
    while (!target.location.empty() && target.location.back() == '/') target.location.pop_back();
    return target;
  }
  // Without this exclusion, "databricks" would be taken as a relative directory.
  if (scheme.empty() && bare != "databricks" && bare != "databricks-uc") {
    std::filesystem::path path(*uri);
    // With cwd /srv, "runs/../x" resolves to /srv/x.
    target.location = (path.is_absolute() ? path : cwd / path).lexically_normal().string();
    return target;
  }
  if (scheme == "file") {
    std::filesystem::path path = path_from_file_uri(*uri);
    target.location = (path.is_absolute() ? path : cwd / path).lexically_normal().string();
    return target;
  }
  // For a scheme-less databricks name the lowercased value itself is shown, which is only the
  // name.
  throw InvalidArgument("mlflow: MLFLOW_TRACKING_URI with scheme \"" +
                        (scheme.empty() ? bare : scheme) +
                        "\" is not supported; use a local directory, or run `mlflow server "
                        "--backend-store-uri ...` and set "
                        "MLFLOW_TRACKING_URI=http://127.0.0.1:5000");
}

std::string file_uri_from_path(const std::filesystem::path& path) {
  // generic_string uses '/' separators on every platform.
  std::string text = path.generic_string();
  std::string out = "file://";
  std::size_t start = 0;
  for (;;) {
    auto slash = text.find('/', start);
    out += http::url_encode(
        text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) return out;
    out += '/';
    start = slash + 1;
  }
}

std::filesystem::path path_from_file_uri(const std::string& uri) {
  // Any other URI, scheme or not, is returned as the path unchanged.
  if (scheme_of(uri) != "file") return uri;
  // Drops the five characters of "file:".
  std::string rest = uri.substr(5);
  if (rest.starts_with("//")) {
    auto path_start = rest.find('/', 2);
    rest = path_start == std::string::npos ? "/" : rest.substr(path_start);
  }
  return http::url_decode(rest);
}

http::Headers auth_headers_from_environment() {
  // Every credential is a secret of the process from here on: a server that echoes the request
  // back must not carry one into a start-up error or an export warning.
  auto user = env::get("MLFLOW_TRACKING_USERNAME");
  auto password = env::get("MLFLOW_TRACKING_PASSWORD");
  // Registered at once, before any request could echo it.
  if (password) secrets::add(*password);
  std::string token = env::get_or("MLFLOW_TRACKING_TOKEN", "");
  secrets::add(token);
  // Basic wins when both pairs are set; a username without a password falls through to the token.
  if (user && password) {
    std::string credentials = base64::encode(*user + ":" + *password);
    secrets::add(credentials);
    // The base64 text is registered too, since the header carries it rather than the raw password.
    return {{"Authorization", "Basic " + credentials}};
  }
  if (!token.empty()) return {{"Authorization", "Bearer " + token}};
  return {};
}

std::shared_ptr<Store> store_from_environment() {
  TrackingTarget target =
      resolve_tracking_uri(env::get("MLFLOW_TRACKING_URI"), std::filesystem::current_path());
  if (target.kind == TrackingTarget::Kind::kFile) {
    log::info(
        "mlflow: tracking to the file store {} (view with `mlflow ui --backend-store-uri {}`)",
        target.location, target.location);
    return std::make_shared<FileStore>(target.location);
  }
  RestOptions options;
  options.base_url = target.location;
  options.auth_headers = auth_headers_from_environment();
  options.extra_ca_file = env::get_or("MLFLOW_TRACKING_SERVER_CERT_PATH", "");
  // Read only to warn: certificate checks are never turned off here.
  if (truthy(env::get_or("MLFLOW_TRACKING_INSECURE_TLS", "false"))) {
    log::warning(
        "mlflow: MLFLOW_TRACKING_INSECURE_TLS is ignored: server certificates are always "
        "verified (add the server's CA with MLFLOW_TRACKING_SERVER_CERT_PATH)");
  }
  if (!env::get_or("MLFLOW_TRACKING_CLIENT_CERT_PATH", "").empty()) {
    log::warning("mlflow: MLFLOW_TRACKING_CLIENT_CERT_PATH is not supported and is ignored");
  }
  // Request timeout and retry count keep their RestOptions defaults.
  return std::make_shared<RestStore>(std::move(options));
}

}  // namespace qsa::mlflow

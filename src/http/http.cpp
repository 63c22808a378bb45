#include "http/http.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <thread>

#include "common/cancel.h"
#include "common/errors.h"

namespace qsa::http {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// One easy handle per thread, reset for each request, so connections are reused.
CURL* thread_handle() {
  thread_local std::unique_ptr<CURL, EasyDeleter> handle;
  if (!handle) {
    global_init();
    handle.reset(curl_easy_init());
    if (!handle) throw RuntimeError("http: could not create a curl handle");
  }
  curl_easy_reset(handle.get());
  return handle.get();
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<Headers*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    headers->clear();  // a new response (after 100-continue or a redirect)
    return size * count;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  std::string name(line.substr(0, colon));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
    value.remove_suffix(1);
  headers->emplace_back(std::move(name), std::string(value));
  return size * count;
}

CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
  const auto* file = static_cast<const std::string*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  if (X509_STORE_load_file(store, file->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

// Aborts the transfer once the calling thread's work is cancelled.
int on_progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const Cancellation* cancellation = current_cancellation();
  return cancellation != nullptr && cancellation->cancelled() ? 1 : 0;
}

struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

// Runs the transfer through a multi handle that is polled at short intervals, so that the
// progress callback (and with it a cancellation) is looked at promptly even while the server
// sends nothing; curl_easy_perform looks only about once a second.
CURLcode run_transfer(CURL* curl) {
  thread_local std::unique_ptr<CURLM, MultiDeleter> multi;
  if (!multi) {
    multi.reset(curl_multi_init());
    if (!multi) throw RuntimeError("http: could not create a curl handle");
  }
  if (curl_multi_add_handle(multi.get(), curl) != CURLM_OK)
    throw RuntimeError("http: could not start a transfer");
  CURLcode result = CURLE_OK;
  for (int running = 1; running != 0;) {
    CURLMcode code = curl_multi_perform(multi.get(), &running);
    if (code == CURLM_OK && running != 0)
      code = curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
    if (code != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
  }
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
    if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
  curl_multi_remove_handle(multi.get(), curl);
  return result;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return value;
    }
  }
  return std::nullopt;
}

std::string origin_of(std::string_view url) {
  auto scheme_end = url.find("://");
  std::size_t host_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  auto host_end = url.find_first_of("/?#", host_start);
  std::string_view origin = url.substr(0, host_end);
  // Drop any user:password@ part.
  auto at = origin.find('@', host_start);
  if (at != std::string_view::npos) {
    return std::string(origin.substr(0, host_start)) + std::string(origin.substr(at + 1));
  }
  return std::string(origin);
}

std::string url_encode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Response perform(const Request& request, std::string_view service) {
  throw_if_cancelled();
  CURL* curl = thread_handle();
  Response response;
  char error_buffer[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  if (request.timeout.count() > 0)
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  if (request.connect_timeout.count() > 0)
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connect_timeout.count()));
  if (!request.extra_ca_file.empty()) {
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &request.extra_ca_file);
  }
  if (request.accept_compressed) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");

  if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  bool has_expect = false;
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
    if (name == "Expect") has_expect = true;
  }
  // No 100-continue round trip for large bodies.
  if (!has_expect) headers.reset(curl_slist_append(headers.release(), "Expect:"));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  CURLcode code = run_transfer(curl);
  // The header list and the CA file name must not outlive this call on the reused handle.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  if (code == CURLE_ABORTED_BY_CALLBACK) throw_if_cancelled();
  if (code != CURLE_OK) {
    std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    throw ServiceError(std::string(service), 0,
                       std::string(service) + ": request to " + origin_of(request.url) +
                           " failed: " + detail);
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  return response;
}

Sleeper real_sleeper() {
  return [](std::chrono::milliseconds delay) {
    const Cancellation* cancellation = current_cancellation();
    if (cancellation == nullptr) {
      std::this_thread::sleep_for(delay);
    } else if (!cancellation->wait_for(delay)) {
      throw Cancelled();
    }
  };
}

namespace {

std::optional<std::chrono::milliseconds> retry_after(const Response& response) {
  auto value = response.header("retry-after");
  if (!value || value->empty()) return std::nullopt;
  if (!std::all_of(value->begin(), value->end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;  // an HTTP date: fall back to the computed backoff
  if (value->size() > 6) return std::chrono::milliseconds(999999000);
  return std::chrono::seconds(std::stol(*value));
}

}  // namespace

Response perform_with_retries(const Request& request, std::string_view service,
                              const RetryPolicy& policy) {
  for (int attempt = 0;; ++attempt) {
    std::chrono::milliseconds delay = std::min<std::chrono::milliseconds>(
        policy.max_delay, policy.base_delay * (int64_t{1} << std::min(attempt, 20)));
    try {
      Response response = perform(request, service);
      if (attempt >= policy.max_retries || !policy.retry_status ||
          !policy.retry_status(response.status)) {
        return response;
      }
      if (policy.honour_retry_after) {
        if (auto wait = retry_after(response))
          delay = std::min<std::chrono::milliseconds>(*wait, policy.max_delay * 8);
      }
    } catch (const ServiceError& e) {
      if (e.status() != 0 || !policy.retry_transport_errors || attempt >= policy.max_retries)
        throw;
    }
    if (policy.sleep) policy.sleep(delay);
  }
}

}  // namespace qsa::http

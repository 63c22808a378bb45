#include "http/http.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "common/cancel.h"
#include "common/errors.h"
#include "common/text.h"

namespace qsa::http {
namespace {

// Transfer handles kept between requests: an easy handle with the multi handle it always runs
// in, so that the pair keeps its live connections (keep-alive; the connection cache belongs to
// the multi handle) and its parsed CA store, and shares DNS answers and TLS sessions with every
// other pair. A pair serves one request at a time; a thread takes the most recently returned
// one, so calls one after another reuse the same connections. Never destroyed: threads may
// still send requests while the process exits.
struct Transfer {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
};

class HandlePool {
 public:
  static HandlePool& instance() {
    static HandlePool* pool = new HandlePool();
    return *pool;
  }

  Transfer acquire() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        Transfer transfer = idle_.back();
        idle_.pop_back();
        return transfer;
      }
    }
    Transfer transfer{curl_easy_init(), curl_multi_init()};
    if (transfer.easy == nullptr || transfer.multi == nullptr) {
      destroy(transfer);
      throw RuntimeError("http: could not create a curl handle");
    }
    return transfer;
  }

  void release(Transfer transfer) {
    {
      std::lock_guard lock(mutex_);
      if (idle_.size() < kMaxIdle) {
        idle_.push_back(transfer);
        return;
      }
    }
    destroy(transfer);
  }

  CURLSH* share() const { return share_; }

 private:
  // Above the concurrency the service sees, so that a burst of calls does not drop handles (and
  // their connections) only to open new ones a moment later.
  static constexpr std::size_t kMaxIdle = 32;

  HandlePool() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    if (share_ == nullptr) throw RuntimeError("http: could not create a curl share handle");
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &HandlePool::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &HandlePool::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  static void destroy(Transfer transfer) {
    if (transfer.easy != nullptr) curl_easy_cleanup(transfer.easy);
    if (transfer.multi != nullptr) curl_multi_cleanup(transfer.multi);
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<HandlePool*>(user)->locks_[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<HandlePool*>(user)->locks_[static_cast<std::size_t>(data)].unlock();
  }

  std::mutex mutex_;
  std::vector<Transfer> idle_;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

// A pooled pair for the length of one request, its easy handle reset to default options.
class Lease {
 public:
  Lease() : transfer_(HandlePool::instance().acquire()) { curl_easy_reset(transfer_.easy); }
  ~Lease() {
    // Nothing that points into this request may stay on the handle.
    curl_easy_reset(transfer_.easy);
    HandlePool::instance().release(transfer_);
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  CURL* get() const { return transfer_.easy; }
  CURLM* multi() const { return transfer_.multi; }

 private:
  Transfer transfer_;
};

// Where an answer's body goes, with its size bound.
struct BodySink {
  std::string* body;
  std::size_t limit;
  bool too_large = false;
  std::optional<std::uint64_t> announced;  // Content-Length, when it was over the limit
};

struct HeaderSink {
  Headers* headers;
  BodySink* body;
  bool head_request = false;
  // The answer being read has no body, whatever its Content-Length announces.
  bool bodiless = false;
};

// Whether an answer with this status line carries no body (1xx, 204, 304).
bool bodiless_status(std::string_view status_line) {
  auto blank = status_line.find(' ');
  if (blank == std::string_view::npos) return false;
  std::string_view code = status_line.substr(blank + 1, 3);
  int status = 0;
  auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), status);
  if (ec != std::errc() || end != code.data() + code.size()) return false;
  return (status >= 100 && status < 200) || status == 204 || status == 304;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  if (size * count > sink->limit - std::min(sink->limit, sink->body->size())) {
    sink->too_large = true;
    return 0;  // aborts the transfer
  }
  sink->body->append(data, size * count);
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<HeaderSink*>(user);
  Headers* headers = sink->headers;
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    headers->clear();  // a new response (after 100-continue or a redirect)
    sink->bodiless = sink->head_request || bodiless_status(line);
    return size * count;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  std::string name = ascii_lower(line.substr(0, colon));
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
    value.remove_suffix(1);
  // A HEAD answer's length is that of what a GET would send; only a body that comes is bound.
  if (name == "content-length" && !sink->bodiless) {
    std::uint64_t length = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (ec == std::errc() && end == value.data() + value.size() && length > sink->body->limit) {
      sink->body->too_large = true;
      sink->body->announced = length;
      return 0;  // aborts the transfer before the body is read
    }
  }
  headers->emplace_back(std::move(name), std::string(value));
  return size * count;
}

// Whether a failed transfer can be sent again on a new connection without the server having
// acted on it: nothing arrived, and either it met a pooled connection that the server had
// already closed (no new connection was opened for it) or its connection failed before any byte
// of the request was sent (as when a server gives up on a handshake that a loaded client took
// too long to finish).
bool may_send_again(CURL* curl, CURLcode code, const Response& response) {
  if (code != CURLE_SEND_ERROR && code != CURLE_RECV_ERROR && code != CURLE_GOT_NOTHING &&
      code != CURLE_SSL_CONNECT_ERROR)
    return false;
  if (!response.body.empty() || !response.headers.empty()) return false;
  long opened = -1;
  long sent = -1;
  curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &opened);
  curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &sent);
  return opened == 0 || sent == 0;
}

// The system's trusted CA certificates as curl finds them: its default bundle, and its default
// directory looked up as needed.
struct SystemTrust {
  X509_STORE* store = nullptr;  // null when out of memory
  std::string directory;
};

// The system's trust, parsed once for the process and never freed. Curl would parse the bundle
// again for every new connection (its own CA cache does not apply while a default directory is
// set), which costs more CPU than the rest of the handshake: on a loaded machine enough to hold
// handshakes until servers drop them.
const SystemTrust& system_trust() {
  static const SystemTrust trust = [] {
    SystemTrust built;
    built.store = X509_STORE_new();
    CURL* curl = curl_easy_init();
    if (built.store == nullptr || curl == nullptr) {
      if (curl != nullptr) curl_easy_cleanup(curl);
      return built;
    }
    char* bundle = nullptr;
    char* directory = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CAINFO, &bundle);
    curl_easy_getinfo(curl, CURLINFO_CAPATH, &directory);
    // A missing bundle or directory leaves fewer trusted certificates, not a failure.
    if (bundle != nullptr) X509_STORE_load_file(built.store, bundle);
    if (directory != nullptr) {
      built.directory = directory;
      X509_STORE_load_path(built.store, directory);
    }
    ERR_clear_error();
    curl_easy_cleanup(curl);
    return built;
  }();
  return trust;
}

// Gives a new connection's TLS context a trust store of its own (curl adjusts its flags): the
// system's certificates, parsed once and shared, and the request's extra CA file when it names
// one, read again for each connection. The extra trust stays with the requests that ask for it.
CURLcode use_trust_store(CURL*, void* ssl_ctx, void* user) {
  const auto* extra_ca_file = static_cast<const std::string*>(user);
  const SystemTrust& system = system_trust();
  X509_STORE* store = X509_STORE_new();
  if (system.store == nullptr || store == nullptr) {
    X509_STORE_free(store);
    return CURLE_OUT_OF_MEMORY;
  }
  STACK_OF(X509)* certificates = X509_STORE_get1_all_certs(system.store);
  for (int i = 0; i < sk_X509_num(certificates); ++i)
    X509_STORE_add_cert(store, sk_X509_value(certificates, i));
  sk_X509_pop_free(certificates, X509_free);
  if (!system.directory.empty()) X509_STORE_load_path(store, system.directory.c_str());
  if (!extra_ca_file->empty() && X509_STORE_load_file(store, extra_ca_file->c_str()) != 1) {
    X509_STORE_free(store);
    return CURLE_SSL_CACERT_BADFILE;
  }
  ERR_clear_error();
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);
  return CURLE_OK;
}

// "N s" for whole seconds, else "N ms".
std::string duration_text(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
  return std::to_string(duration.count()) + " ms";
}

// Aborts the transfer once the calling thread's work is cancelled.
int on_progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const Cancellation* cancellation = current_cancellation();
  return cancellation != nullptr && cancellation->cancelled() ? 1 : 0;
}

// Runs the transfer in `multi`, polled at short intervals, so that the progress callback (and
// with it a cancellation) is looked at promptly even while the server sends nothing;
// curl_easy_perform looks only about once a second.
CURLcode run_transfer(CURL* curl, CURLM* multi) {
  if (curl_multi_add_handle(multi, curl) != CURLM_OK)
    throw RuntimeError("http: could not start a transfer");
  CURLcode result = CURLE_OK;
  for (int running = 1; running != 0;) {
    CURLMcode code = curl_multi_perform(multi, &running);
    if (code == CURLM_OK && running != 0) code = curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    if (code != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
  }
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued))
    if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
  curl_multi_remove_handle(multi, curl);
  return result;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (ascii_iequals(key, name)) return value;
  }
  return std::nullopt;
}

ResponseTooLarge response_too_large(std::string_view service, std::string_view url,
                                    std::size_t limit, std::optional<std::uint64_t> size) {
  std::string how =
      size ? "is " + std::to_string(*size) + " bytes, more than" : std::string("is larger than");
  return ResponseTooLarge(std::string(service), std::string(service) + ": the answer from " +
                                                    origin_of(url) + " " + how + " the limit of " +
                                                    std::to_string(limit) + " bytes");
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

std::string url_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      char digits[3] = {text[i + 1], text[i + 2], '\0'};
      out += static_cast<char>(std::strtol(digits, nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string body_excerpt(std::string_view body, std::size_t limit) {
  if (body.size() <= limit) return std::string(body);
  std::size_t cut = limit;
  // Step back over UTF-8 continuation bytes so the excerpt stays valid text.
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
  return std::string(body.substr(0, cut)) + "... (" + std::to_string(body.size()) +
         " bytes in all)";
}

Response perform(const Request& request, std::string_view service) {
  throw_if_cancelled();
  Lease lease;
  CURL* curl = lease.get();
  Response response;
  BodySink body_sink{&response.body, request.max_response_bytes, false, std::nullopt};
  HeaderSink header_sink{&response.headers, &body_sink, request.method == "HEAD"};
  char error_buffer[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(curl, CURLOPT_SHARE, HandlePool::instance().share());
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body_sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &header_sink);
  // URLs may come from answers (result chunks, upload targets): no other protocol is spoken,
  // also where a redirect points.
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS,
                   static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  if (request.timeout.count() > 0)
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  if (request.connect_timeout.count() > 0)
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connect_timeout.count()));
  // Trusted certificates come from use_trust_store alone (curl's own cache of them would keep
  // the first connection's store for all later ones).
  curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
#if LIBCURL_VERSION_NUM >= 0x075700
  curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
#endif
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, use_trust_store);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &request.extra_ca_file);
  if (request.accept_compressed) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");

  if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    if (request.method != "POST")
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  }

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  bool has_expect = false;
  for (const auto& [name, value] : request.headers) {
    std::string line = name;
    line.append(": ").append(value);
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
    if (name == "Expect") has_expect = true;
  }
  // No 100-continue round trip for large bodies.
  if (!has_expect) headers.reset(curl_slist_append(headers.release(), "Expect:"));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  CURLcode code = run_transfer(curl, lease.multi());
  if (code == CURLE_ABORTED_BY_CALLBACK) throw_if_cancelled();
  if (code != CURLE_OK && may_send_again(curl, code, response)) {
    response = Response();
    error_buffer[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    code = run_transfer(curl, lease.multi());
    if (code == CURLE_ABORTED_BY_CALLBACK) throw_if_cancelled();
  }
  if (body_sink.too_large)
    throw response_too_large(service, request.url, request.max_response_bytes, body_sink.announced);
  if (code == CURLE_OPERATION_TIMEDOUT && request.timeout.count() > 0) {
    throw TimedOut(std::string(service), std::string(service) + ": no answer from " +
                                             origin_of(request.url) + " within the time limit of " +
                                             duration_text(request.timeout));
  }
  if (code != CURLE_OK) {
    std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    throw ServiceError(
        std::string(service), 0,
        std::string(service) + ": request to " + origin_of(request.url) + " failed: " + detail);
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
    } catch (const ResponseTooLarge&) {
      throw;
    } catch (const ServiceError& e) {
      if (e.status() != 0 || !policy.retry_transport_errors || attempt >= policy.max_retries) throw;
    }
    if (policy.sleep) policy.sleep(delay);
  }
}

}  // namespace qsa::http

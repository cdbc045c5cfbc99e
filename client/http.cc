#include "client/http.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "client/curl_sockets.h"

namespace orvo::client {
namespace {

// Bytes a stream keeps before it asks the connection to wait for the reader.
constexpr size_t kStreamBuffer = 1 << 20;

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// A handle lent by a pool for one request, or one of the request's own
// without a pool; the lent one goes back with its options forgotten (they
// point into the finished request: its buffers, headers and body).
class LentHandle {
 public:
  explicit LentHandle(std::shared_ptr<ConnectionPool> pool);
  ~LentHandle();
  LentHandle(const LentHandle&) = delete;
  LentHandle& operator=(const LentHandle&) = delete;
  CURL* get() const { return handle_.get(); }

 private:
  std::shared_ptr<ConnectionPool> pool_;  // held, so the pool outlives the request
  Easy handle_;
};

// The certificate store of a CA file (empty: the system's) with libcurl's
// certificate folder, as libcurl would load them for each connection, loaded
// once for the process instead; none when either fails to load (libcurl then
// loads them and reports the fault itself). `easy` is at its defaults, which name the
// system's file and folder.
X509_STORE* trusted_store(CURL* easy, const std::string& ca_file) {
  static std::mutex mu;
  static auto* const stores = new std::map<std::string, X509_STORE*>;
  std::lock_guard guard(mu);
  if (const auto found = stores->find(ca_file); found != stores->end()) return found->second;
  const char* file = ca_file.empty() ? nullptr : ca_file.c_str();
  const char* folder = nullptr;
  if (!file) curl_easy_getinfo(easy, CURLINFO_CAINFO, &file);
  curl_easy_getinfo(easy, CURLINFO_CAPATH, &folder);
  if (!file && !folder) return nullptr;
  X509_STORE* store = X509_STORE_new();
  if (!store) return nullptr;
  if ((file && X509_STORE_load_file(store, file) != 1) ||
      (folder && X509_STORE_load_path(store, folder) != 1)) {
    X509_STORE_free(store);
    return nullptr;
  }
  // libcurl's own flags: trust an intermediate given as trusted, and prefer
  // trusted certificates while building the chain.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
  stores->emplace(ca_file, store);
  return store;
}

CURLcode use_store(CURL*, void* ssl_ctx, void* store) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

// The connection is checked against the store loaded once; libcurl loads no
// file of its own then. Without a store (or without the OpenSSL callback),
// libcurl loads the file for the connection as usual.
void set_trust(CURL* easy, const std::string& ca_file) {
  X509_STORE* store = trusted_store(easy, ca_file);
  if (store && curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, use_store) == CURLE_OK) {
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, store);
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  } else if (!ca_file.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.c_str());
  }
}

bool visible_ascii(std::string_view s) {
  for (const unsigned char c : s)
    if ((c < 0x20 || c > 0x7E) && c != '\t') return false;
  return true;
}

bool holds_line_break(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool name_is(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  return true;
}

// What one transfer's callbacks share.
struct Exchange {
  CURL* easy = nullptr;
  AnswerHead head;
  bool head_done = false;
  bool stopped = false;
  // Where body pieces go: the reader of a transfer, or a stream's buffer.
  BodyReader* reader = nullptr;
  std::string* buffer = nullptr;
  bool paused = false;
  std::optional<long> sent_before;  // bytes written when the first attempt began
  bool resend_refused = false;
  char error[CURL_ERROR_SIZE] = {};
};

// A request goes out head and body together, in one write (one TLS record,
// one segment). libcurl sends a request again by itself when a kept
// connection gives no answer; a body the server may already have acted on
// must not go twice. Before each attempt of a request with a body: when bytes
// went out since the first attempt began, the request fails instead; one
// that sent nothing is sent again, as is any request without a body.
int before_send(void* user, char*, char*, int, int) {
  auto& x = *static_cast<Exchange*>(user);
  long sent = 0;  // all this transfer wrote so far (a proxy's CONNECT included)
  curl_easy_getinfo(x.easy, CURLINFO_REQUEST_SIZE, &sent);
  if (!x.sent_before) {
    x.sent_before = sent;
    return CURL_PREREQFUNC_OK;
  }
  if (sent == *x.sent_before) return CURL_PREREQFUNC_OK;
  x.resend_refused = true;
  return CURL_PREREQFUNC_ABORT;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    x.head = AnswerHead{};
  } else if (trim_blanks(line).empty()) {
    long status = 0;
    curl_easy_getinfo(x.easy, CURLINFO_RESPONSE_CODE, &status);
    // An interim answer (100 Continue and the like) is followed by the real one.
    if (status >= 200 && !x.head_done) {
      x.head.status = static_cast<uint16_t>(status);
      x.head_done = true;
      if (x.reader && !x.reader->head(x.head)) {
        x.stopped = true;
        return 0;
      }
    }
  } else if (name_is(line, "set-cookie")) {
    const std::string_view value = trim_blanks(line.substr(11));
    if (visible_ascii(value)) x.head.set_cookies.emplace_back(value);
  } else if (name_is(line, "content-type")) {
    const std::string_view value = trim_blanks(line.substr(13));
    x.head.content_type = visible_ascii(value) ? std::string(value) : std::string();
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const std::string_view piece(data, size * count);
  if (x.buffer) {
    if (x.buffer->size() >= kStreamBuffer) {
      x.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    x.buffer->append(piece);
    return piece.size();
  }
  if (x.reader && !x.reader->data(piece)) {
    x.stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return piece.size();
}

std::optional<TransportFailure> set_up(CURL* easy, const AgentSettings& settings,
                                       const HttpRequest& request, Exchange& x, HeaderList& list) {
  for (const auto& [name, value] : request.headers) {
    if (holds_line_break(name) || holds_line_break(value))
      return TransportFailure{FailureKind::BadHeader,
                              "요청 머리글에 줄바꿈이 들어 있어 보내지 않았습니다: " + name};
    curl_slist* next = curl_slist_append(list.get(), (name + ": " + value).c_str());
    if (!next) return TransportFailure{FailureKind::Other, "out of memory"};
    (void)list.release();
    list.reset(next);
  }
  // An empty Expect keeps libcurl from waiting for "100 Continue" on large bodies.
  curl_slist* next = curl_slist_append(list.get(), "Expect:");
  if (!next) return TransportFailure{FailureKind::Other, "out of memory"};
  (void)list.release();
  list.reset(next);

  x.easy = easy;
  sockets_close_on_exec(easy);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, x.error);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, settings.timeout_seconds);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, settings.connect_timeout_seconds);
  // Always set, so that libcurl never picks a proxy from the environment itself.
  curl_easy_setopt(easy, CURLOPT_PROXY, settings.proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, settings.no_proxy.c_str());
  set_trust(easy, settings.ca_file);
  if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, std::string(request.method).c_str());
  }
  if (request.body) {
    // Without the look before each attempt, a body could go twice.
    if (curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, before_send) != CURLE_OK)
      return TransportFailure{FailureKind::Other,
                              "this libcurl cannot keep a request body from being sent twice"};
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &x);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
  }
  return std::nullopt;
}

TransportFailure classify(CURL* easy, CURLcode rc, const Exchange& x) {
  if (x.resend_refused)
    return TransportFailure{
        FailureKind::Reset,
        "the connection closed before the answer came; the request was not sent again"};
  const char* error = x.error;
  curl_off_t connected = 0;
  curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
  TransportFailure f;
  f.text = error && *error ? error : curl_easy_strerror(rc);
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      f.kind = FailureKind::HostNotFound;
      break;
    case CURLE_COULDNT_CONNECT:
      f.kind = FailureKind::ConnectFailed;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      f.kind = connected == 0 ? FailureKind::ConnectTimeout : FailureKind::Timeout;
      break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      f.kind = FailureKind::Reset;
      break;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      f.kind = FailureKind::Cut;
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
      f.kind = FailureKind::Tls;
      break;
    default:
      f.kind = FailureKind::Other;
      break;
  }
  return f;
}

class MultiStream final : public BodyStream {
 public:
  MultiStream() = default;
  ~MultiStream() override {
    if (multi_) {
      if (easy_) curl_multi_remove_handle(multi_, easy_.get());
      curl_multi_cleanup(multi_);
    }
  }

  std::optional<TransportFailure> start(const AgentSettings& settings, const HttpRequest& request) {
    request_ = request;
    if (request.body) {
      body_ = *request.body;
      request_.body = &body_;
    }
    easy_.reset(curl_easy_init());
    multi_ = curl_multi_init();
    if (!easy_ || !multi_) return TransportFailure{FailureKind::Other, "out of memory"};
    x_.buffer = &buffer_;
    if (auto f = set_up(easy_.get(), settings, request_, x_, list_)) return f;
    curl_multi_add_handle(multi_, easy_.get());
    while (!x_.head_done && !done_) pump();
    if (x_.head_done) return std::nullopt;
    return failure_ ? *failure_ : TransportFailure{FailureKind::Cut, "no answer"};
  }

  const AnswerHead& head() const { return x_.head; }

  Result<size_t> read(char* out, size_t size) override {
    while (buffer_.empty() && !done_) pump();
    if (!buffer_.empty()) {
      const size_t n = std::min(size, buffer_.size());
      std::memcpy(out, buffer_.data(), n);
      buffer_.erase(0, n);
      if (x_.paused && buffer_.empty()) {
        x_.paused = false;
        curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
      }
      return n;
    }
    if (failure_) return fail(failure_->text);
    return size_t{0};
  }

 private:
  void pump() {
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) {
      finish(CURLE_RECV_ERROR);
      return;
    }
    int queued = 0;
    while (CURLMsg* m = curl_multi_info_read(multi_, &queued)) {
      if (m->msg == CURLMSG_DONE) finish(m->data.result);
    }
    if (!done_ && buffer_.empty() && !x_.paused) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }

  void finish(CURLcode rc) {
    done_ = true;
    if (rc != CURLE_OK) failure_ = classify(easy_.get(), rc, x_);
  }

  HttpRequest request_;
  std::string body_;
  Easy easy_;
  CURLM* multi_ = nullptr;
  HeaderList list_;
  Exchange x_;
  std::string buffer_;
  bool done_ = false;
  std::optional<TransportFailure> failure_;
};

}  // namespace

// The share keeps the open connections, TLS sessions and DNS answers of all
// its handles; each idle handle keeps the certificate store it loaded (libcurl
// caches it with the handle), for the next connection it opens.
class ConnectionPool {
 public:
  ConnectionPool() : share_(curl_share_init()) {
    if (!share_) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  // Every handle is back (each lent one holds the pool): the handles go, then
  // the share, which closes the connections.
  ~ConnectionPool() {
    idle_.clear();
    if (share_) curl_share_cleanup(share_);
  }
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  Easy lend() {
    Easy easy;
    {
      std::lock_guard guard(mu_);
      if (!idle_.empty()) {
        easy = std::move(idle_.back());
        idle_.pop_back();
      }
    }
    if (!easy) easy.reset(curl_easy_init());
    if (easy && share_) curl_easy_setopt(easy.get(), CURLOPT_SHARE, share_);
    return easy;
  }

  // A pool serves requests checked against one CA file: a connection is
  // never reused by a request that trusts otherwise.
  bool trusts(const std::string& ca_file) {
    std::lock_guard guard(mu_);
    if (!trust_) trust_ = ca_file;
    return *trust_ == ca_file;
  }

  void give_back(Easy easy) {
    curl_easy_reset(easy.get());
    std::lock_guard guard(mu_);
    if (idle_.size() < kKeptHandles) idle_.push_back(std::move(easy));
  }

 private:
  // More threads than this at once give their extra handles up afterwards.
  static constexpr size_t kKeptHandles = 8;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<ConnectionPool*>(self)->locks_[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<ConnectionPool*>(self)->locks_[data].unlock();
  }

  std::mutex locks_[CURL_LOCK_DATA_LAST];
  CURLSH* share_;
  std::mutex mu_;
  std::vector<Easy> idle_;
  std::optional<std::string> trust_;
};

std::shared_ptr<ConnectionPool> new_connection_pool() {
  init_http();
  return std::make_shared<ConnectionPool>();
}

namespace {

LentHandle::LentHandle(std::shared_ptr<ConnectionPool> pool) : pool_(std::move(pool)) {
  handle_ = pool_ ? pool_->lend() : Easy(curl_easy_init());
}

LentHandle::~LentHandle() {
  if (pool_ && handle_) pool_->give_back(std::move(handle_));
}

}  // namespace

bool CollectingReader::data(std::string_view piece) {
  if (piece.size() > limit_ - body.size()) {
    over_limit = true;
    return false;
  }
  body.append(piece);
  return true;
}

void init_http() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

ProxyChoice proxy_from_env() {
  ProxyChoice c;
  for (const char* name :
       {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    const char* v = std::getenv(name);
    if (v && *v) {
      c.proxy = v;
      break;
    }
  }
  for (const char* name : {"NO_PROXY", "no_proxy"}) {
    const char* v = std::getenv(name);
    if (v && *v) {
      c.no_proxy = v;
      break;
    }
  }
  return c;
}

TransferResult transfer(const AgentSettings& settings, const HttpRequest& request,
                        BodyReader& reader) {
  init_http();
  TransferResult r;
  const LentHandle easy(settings.connections && settings.connections->trusts(settings.ca_file)
                            ? settings.connections
                            : nullptr);
  if (!easy.get()) {
    r.failure = TransportFailure{FailureKind::Other, "out of memory"};
    return r;
  }
  Exchange x;
  x.reader = &reader;
  HeaderList list;
  if (auto f = set_up(easy.get(), settings, request, x, list)) {
    r.failure = std::move(f);
    return r;
  }
  const CURLcode rc = curl_easy_perform(easy.get());
  if (x.head_done) r.head = x.head;
  if (x.stopped) {
    r.stopped = true;
  } else if (rc != CURLE_OK) {
    r.failure = classify(easy.get(), rc, x);
  }
  return r;
}

std::expected<OpenStream, TransportFailure> open_body_stream(const AgentSettings& settings,
                                                             const HttpRequest& request) {
  init_http();
  auto stream = std::make_unique<MultiStream>();
  if (auto f = stream->start(settings, request)) return std::unexpected(std::move(*f));
  OpenStream out{stream->head(), nullptr};
  out.body = std::move(stream);
  return out;
}

}  // namespace orvo::client

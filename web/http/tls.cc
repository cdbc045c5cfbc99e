/*
 * Runs a TLS client session over another NetStream by giving OpenSSL a custom BIO whose reads and
 * writes call that stream. A stream failure cannot pass through OpenSSL's own return codes, so the
 * BIO callbacks leave it in a BioState, where TlsStream picks it up after the call fails.
 * start_tls sets the name to check and then attaches the BIO; the handshake waits for the first
 * read or write. Sessions share one process-wide SSL_CTX.
 */
#include "web/http/tls.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>

#include <optional>
#include <string>
#include "base/fill.h"

#include "web/host/url.h"
#include "web/net/ip.h"

namespace web::http {
namespace {

// What the session's BIO saw of the stream underneath.
struct BioState {
  NetStream* stream = nullptr;
  std::optional<IoError> error;
  bool eof = false;
};

BioState* state_of(BIO* b) {
  return static_cast<BioState*>(BIO_get_data(b));
}

// Returns 0 with no retry flag set for both a failure and the end, so OpenSSL treats either as
// final; error and eof tell them apart later.
int bio_read(BIO* b, char* buf, size_t size, size_t* got) {
  BIO_clear_retry_flags(b);
  BioState* st = state_of(b);
  auto r = st->stream->read(buf, size);
  if (!r) {
    st->error = std::move(r.error());
    return 0;
  }
  if (*r == 0) {
    st->eof = true;
    return 0;
  }
  *got = *r;
  return 1;
}

int bio_write(BIO* b, const char* data, size_t size, size_t* written) {
  BIO_clear_retry_flags(b);
  BioState* st = state_of(b);
  auto r = st->stream->write(data, size);
  if (!r) {
    st->error = std::move(r.error());
    return 0;
  }
  *written = *r;
  return 1;
}

long bio_ctrl(BIO* b, int cmd, long, void*) {
  switch (cmd) {
    // OpenSSL flushes after sending handshake messages and gives up the handshake if this returns
    // 0, so the command cannot fall through to the default.
    case BIO_CTRL_FLUSH: {
      BioState* st = state_of(b);
      if (auto r = st->stream->flush(); !r) {
        st->error = std::move(r.error());
        return 0;
      }
      return 1;
    }
    case BIO_CTRL_EOF:
      return state_of(b)->eof ? 1 : 0;
    default:
      return 0;
  }
}

BIO_METHOD* stream_method() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "net stream");
    if (!m || !BIO_meth_set_read_ex(m, bio_read) || !BIO_meth_set_write_ex(m, bio_write) ||
        !BIO_meth_set_ctrl(m, bio_ctrl) || !BIO_meth_set_create(m, [](BIO* b) {
          BIO_set_init(b, 1);
          return 1;
        })) {
      std::fputs("TLS 기본 판\n", stderr);
      std::abort();
    }
    return m;
  }();
  return method;
}

std::string last_tls_error_text() {
  const unsigned long code = ERR_peek_last_error();
  if (code == 0) return "unknown TLS error";
  const char* reason = ERR_reason_error_string(code);
  if (reason) return reason;
  char hex[32];
  std::snprintf(hex, sizeof hex, "TLS error %#lx", code);
  return hex;
}

SSL_CTX* build_config() {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx || !SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) ||
      !SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION)) {
    std::fputs("TLS 기본 판\n", stderr);
    std::abort();
  }
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // The system store at its built-in place: the environment cannot point
  // the client at other roots.
  SSL_CTX_load_verify_file(ctx, X509_get_default_cert_file());
  SSL_CTX_load_verify_dir(ctx, X509_get_default_cert_dir());
  // A failed load from either place is tolerated and its queue entries dropped; without a matching
  // root, the peer check fails at the handshake instead.
  ERR_clear_error();
  SSL_CTX_set_read_ahead(ctx, 1);
  return ctx;
}

class TlsStream final : public NetStream {
 public:
  TlsStream(std::unique_ptr<NetStream> inner, SSL* ssl) : inner_(std::move(inner)), ssl_(ssl) {
    state_.stream = inner_.get();
  }
  // Runs before the members are destroyed, so the BIO freed along with the session still has a
  // live state_ and inner_.
  ~TlsStream() override { SSL_free(ssl_); }
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  bool attach() {
    BIO* bio = BIO_new(stream_method());
    if (!bio) return false;
    BIO_set_data(bio, &state_);
    // The session takes over the BIO; passing the same one for both directions uses up a single
    // reference. The BIO holds the address of state_, so this object must stay where it is and not
    // be copied.
    SSL_set_bio(ssl_, bio, bio);
    SSL_set_connect_state(ssl_);
    return true;
  }

  IoResult<size_t> read(char* buf, size_t size) override {
    begin();
    size_t got = 0;
    const int ok = SSL_read_ex(ssl_, buf, size, &got);
    if (ok) return got;
    const int e = SSL_get_error(ssl_, ok);
    // The peer's close alert is the orderly end; a stream that stops without it comes back as
    // UnexpectedEof.
    if (e == SSL_ERROR_ZERO_RETURN) return 0;
    return std::unexpected(error_of(e));
  }

  IoResult<size_t> write(const char* data, size_t size) override {
    begin();
    size_t written = 0;
    const int ok = SSL_write_ex(ssl_, data, size, &written);
    if (ok) return written;
    return std::unexpected(error_of(SSL_get_error(ssl_, ok)));
  }

  IoResult<void> flush() override { return inner_->flush(); }

 private:
  void begin() {
    // SSL_get_error looks at the thread's error queue, so a leftover entry from earlier work could
    // turn this call's outcome into SSL_ERROR_SSL.
    ERR_clear_error();
    state_.error.reset();
  }

  IoError error_of(int e) {
    // The stream's own error goes first, so a time-out underneath keeps its TimedOut kind instead
    // of becoming a generic TLS error.
    if (state_.error) return *state_.error;
    if (e == SSL_ERROR_SSL) {
      const unsigned long code = ERR_peek_last_error();
      if (ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        return {IoError::Kind::UnexpectedEof, "unexpected end of file"};
      std::string text = last_tls_error_text();
      const long verify = SSL_get_verify_result(ssl_);
      if (verify != X509_V_OK)
        text += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
      return {IoError::Kind::Other, std::move(text)};
    }
    if (e == SSL_ERROR_SYSCALL && state_.eof)
      return {IoError::Kind::UnexpectedEof, "unexpected end of file"};
    return {IoError::Kind::Other, "TLS error " + std::to_string(e)};
  }

  std::unique_ptr<NetStream> inner_;
  SSL* ssl_;
  BioState state_;
};

}  // namespace

std::shared_ptr<SSL_CTX> tls_config() {
  static const std::shared_ptr<SSL_CTX> config(build_config(), SSL_CTX_free);
  return config;
}

Result<std::unique_ptr<NetStream>> start_tls(std::unique_ptr<NetStream> inner,
                                             std::string_view host) {
  const auto ip = net::IpAddress::parse(host);
  if (!ip && !browser::host::is_host_shape(host)) return fail("주소 모양이 올바르지 않다");
  ERR_clear_error();
  SSL* ssl = SSL_new(tls_config().get());
  if (!ssl) return fail(remote::fill("TLS 를 시작하지 못했다: {}", {last_tls_error_text()}));
  auto stream = std::make_unique<TlsStream>(std::move(inner), ssl);
  // The OpenSSL calls need a terminated string, which a string_view does not promise.
  const std::string name(host);
  // An address is matched against the certificate's IP entries and sent without SNI, which carries
  // DNS names only; a DNS name needs both SNI and the host check.
  const bool named = ip ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str()) == 1
                        : SSL_set_tlsext_host_name(ssl, name.c_str()) == 1 &&
                              SSL_set1_host(ssl, name.c_str()) == 1;
  if (!named || !stream->attach())
    return fail(remote::fill("TLS 를 시작하지 못했다: {}", {last_tls_error_text()}));
  return std::unique_ptr<NetStream>(std::move(stream));
}

bool trust_authority_for_tests(std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return false;
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!cert) return false;
  // The store takes its own reference, so the certificate is freed below whether or not it was
  // added.
  const bool ok = X509_STORE_add_cert(SSL_CTX_get_cert_store(tls_config().get()), cert) == 1;
  X509_free(cert);
  return ok;
}

}  // namespace web::http

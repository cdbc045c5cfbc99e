/*
 * Makes short-lived X.509 certificates in memory with OpenSSL and hands them back as PEM text.
 * Both public functions generate a key, fill in a certificate, add its extensions, sign it and
 * pass the result to to_pem. Signing comes last because the signature covers the other fields.
 * Keys and certificates are held by Key and Cert, so they are freed when a failed check throws.
 */
#include "testing/tls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace testing_support {
namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key new_key() {
  Key k(EVP_EC_gen("P-256"));
  check(k != nullptr, "key");
  return k;
}

// The context names issuer and subject because some values are computed from them: "hash" digests
// the subject's public key, and "keyid:always" takes the issuer's key identifier. So new_cert sets
// the key first, and the authority gets its identifier before it issues anything. X509_add_ext
// stores a copy, which is why ext is freed here.
void add_ext(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Cert new_cert(EVP_PKEY* key, const char* common_name, long serial) {
  Cert c(X509_new());
  check(c != nullptr, "certificate");
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
  // Valid from an hour ago, so a clock slightly behind still accepts it, until seven days from
  // now.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 7 * 24 * 3600);
  X509_set_pubkey(c.get(), key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(c.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  return c;
}

template <class F>
std::string pem(F write) {
  BIO* bio = BIO_new(BIO_s_mem());
  check(bio != nullptr && write(bio), "PEM");
  // The bytes belong to the BIO, so they are copied into out before BIO_free.
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

bool is_address(const std::string& name) {
  return name.find_first_not_of("0123456789.") == std::string::npos ||
         name.find(':') != std::string::npos;
}

std::string alt_names(const std::vector<std::string>& names) {
  std::string alt;
  for (const std::string& n : names) {
    if (!alt.empty()) alt += ",";
    alt += (is_address(n) ? "IP:" : "DNS:") + n;
  }
  return alt;
}

TestCertificate to_pem(X509* ca, X509* cert, EVP_PKEY* key) {
  TestCertificate out;
  out.ca_pem = pem([&](BIO* b) { return PEM_write_bio_X509(b, ca) == 1; });
  out.cert_pem = pem([&](BIO* b) { return PEM_write_bio_X509(b, cert) == 1; });
  out.key_pem = pem([&](BIO* b) {
    return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  return out;
}

}  // namespace

TestCertificate make_test_certificate(const std::vector<std::string>& names) {
  const Key ca_key = new_key();
  const Cert ca = new_cert(ca_key.get(), "orvo test authority", 1);
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  add_ext(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_ext(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_ext(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  // X509_sign returns the signature's length, or 0 on failure.
  check(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "signing the authority");

  const Key key = new_key();
  const Cert cert = new_cert(key.get(), names.empty() ? "localhost" : names[0].c_str(), 2);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
  add_ext(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_ext(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  add_ext(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  if (!names.empty()) add_ext(cert.get(), ca.get(), NID_subject_alt_name, alt_names(names));
  check(X509_sign(cert.get(), ca_key.get(), EVP_sha256()) > 0, "signing the certificate");
  return to_pem(ca.get(), cert.get(), key.get());
}

TestCertificate make_self_signed_certificate(const std::vector<std::string>& names) {
  const Key key = new_key();
  const Cert cert = new_cert(key.get(), names.empty() ? "localhost" : names[0].c_str(), 3);
  // The issuer is the certificate's own subject and its own key signs it, so no separate authority
  // is involved.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
  add_ext(cert.get(), cert.get(), NID_ext_key_usage, "serverAuth");
  if (!names.empty()) add_ext(cert.get(), cert.get(), NID_subject_alt_name, alt_names(names));
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing the certificate");
  return to_pem(cert.get(), cert.get(), key.get());
}

}  // namespace testing_support

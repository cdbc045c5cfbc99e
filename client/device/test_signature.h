// For tests: checks an Ed25519 signature as the server's verifier would,
// from the hexadecimal public key and signature that a device proof carries.
#pragma once

#include <openssl/evp.h>

#include <string>

namespace orvo::device::test_support {

inline std::string unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

inline bool signature_verifies(const std::string& public_hex, const std::string& text,
                               const std::string& signature_hex) {
  const std::string pub = unhex(public_hex), sig = unhex(signature_hex);
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(pub.data()), pub.size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok =
      key && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
      EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                       reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok;
}

}  // namespace orvo::device::test_support

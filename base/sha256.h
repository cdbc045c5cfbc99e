// SHA-256 of bytes and of streams, as 64 lowercase hexadecimal digits.
//   sha256_hex("abc")            the digest of a whole text
//   Sha256 h; h.update(chunk)... h.hex_digest()   the digest of a stream
//   is_hex_id(text)              exactly 64 hexadecimal digits, either case: the
//                                shape of a digest, and of the ids named by one
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace orvo::util {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The digest of everything fed so far; the object is spent afterwards.
  std::string hex_digest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string sha256_hex(std::string_view bytes);

// True for a text of exactly 64 ASCII hexadecimal digits of either case: the
// form of record ids, node ids and content ids.
bool is_hex_id(std::string_view text);

}  // namespace orvo::util

/*
 * Reads an open file by explicit offset and yields its bytes, its first bytes, or the measurements
 * of its masked text. text_pass sends each piece through the decoder, the WindowMasker and
 * OwnSecrets in turn, then hashes, counts and optionally emits the result. Those stages live for
 * the whole pass, so pieces must reach them in file order and each must be finished at the end.
 */
#include "folders/upload/file_text.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/strings.h"
#include "folders/upload/own_secrets.h"
#include "mask/window.h"

namespace orvo::upload {
namespace {

constexpr size_t kReadPiece = size_t{1} << 20;

// Reads from `offset` into buf (appended): the count, 0 at the end, -1 on failure.
ssize_t read_at(int fd, uint64_t offset, std::string& buf, size_t most) {
  const size_t old = buf.size();
  buf.resize(old + most);
  ssize_t n;
  do n = ::pread(fd, buf.data() + old, most, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  // Trims the buffer to what arrived, so a short read leaves no padding and a failed one leaves
  // `buf` as it was.
  buf.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
  return n;
}

}  // namespace

std::optional<std::string> read_held(int fd, uint64_t size, uint64_t limit) {
  std::string bytes;
  while (true) {
    // What is left by the size, and one byte more to see the end: a buffer
    // that large is not cleared for every small file.
    const uint64_t left = size > bytes.size() ? size - bytes.size() : 0;
    // With a size of 10, the first read asks for 11 and gets 10, then the next asks for 1 and gets
    // 0, which ends the loop. A file that has grown is still read on, up to the limit.
    const ssize_t n = read_at(fd, bytes.size(), bytes,
                              static_cast<size_t>(std::min<uint64_t>(left + 1, kReadPiece)));
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    if (bytes.size() > limit) return std::nullopt;
  }
}

std::optional<std::string> read_head(int fd) {
  std::string head;
  // Loops because a read may return fewer bytes than asked. A shorter file gives a shorter head,
  // and an empty one an empty string.
  while (head.size() < 3) {
    const ssize_t n = read_at(fd, head.size(), head, 3 - head.size());
    if (n < 0) return std::nullopt;
    if (n == 0) break;
  }
  return head;
}

Result<TextPass> text_pass(int fd, Encoding encoding, const std::vector<std::string>& own,
                           const PieceSink* emit) {
  TextPass pass;
  StreamDecoder decoder(encoding);
  mask::WindowMasker masker;
  OwnSecrets own_masker(own);
  util::Sha256 hasher;
  std::string raw, decoded, patterned, masked;
  uint64_t offset = 0;
  size_t skip = mark_length(encoding);
  // Hashes and counts exactly the bytes `emit` receives, so size and digest describe the masked
  // text. Nothing is emitted for an empty piece.
  const auto take = [&]() -> Result<void> {
    if (masked.empty()) return {};
    hasher.update(masked);
    pass.size += masked.size();
    if (emit) ORVO_TRY((*emit)(masked));
    masked.clear();
    return {};
  };
  while (true) {
    raw.clear();
    const ssize_t n = read_at(fd, offset, raw, kReadPiece);
    // The state is still its initial Unreadable. Earlier pieces may already have been emitted, so
    // a caller has to check the state before using them.
    if (n < 0) return pass;  // unreadable
    if (n == 0) break;
    offset += static_cast<uint64_t>(n);
    std::string_view bytes = raw;
    // The mark may be split across reads: if the first gives one byte, that is dropped and `skip`
    // stays 1 for the next.
    const size_t skipped = std::min(skip, bytes.size());
    bytes.remove_prefix(skipped);
    skip -= skipped;
    if (!decoder.feed(bytes, decoded)) {
      pass.state = TextPass::State::NotText;
      return pass;
    }
    masker.push(decoded, patterned);
    decoded.clear();
    own_masker.push(patterned, masked);
    patterned.clear();
    ORVO_TRY(take());
  }
  if (!decoder.finish()) {
    pass.state = TextPass::State::NotText;
    return pass;
  }
  // The order matters: text the first masker releases at its end must still pass through
  // own_masker before that one is finished.
  masker.finish(patterned);
  own_masker.push(patterned, masked);
  own_masker.finish(masked);
  ORVO_TRY(take());
  pass.state = TextPass::State::Text;
  pass.changed = masker.changed() || own_masker.changed();
  pass.digest = raw_digest(hasher);
  return pass;
}

std::string raw_digest(util::Sha256& hasher) {
  const std::string hex = hasher.hex_digest();
  std::string bytes(hex.size() / 2, '\0');
  // Packs two hex digits into a byte: "a3" becomes 10 << 4 | 3, which is 163.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(util::hex_digit_value(hex[2 * i]) << 4 |
                                 util::hex_digit_value(hex[2 * i + 1]));
  return bytes;
}

std::string raw_digest_of(std::string_view bytes) {
  util::Sha256 hasher;
  hasher.update(bytes);
  return raw_digest(hasher);
}

}  // namespace orvo::upload

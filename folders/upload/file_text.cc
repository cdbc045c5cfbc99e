#include "folders/upload/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "mask/window.h"

namespace orvo::upload {
namespace {

constexpr size_t kReadPiece = size_t{1} << 20;

// A descriptor of a regular file, closed with the value; -1 for anything else.
class RegularFile {
 public:
  explicit RegularFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)) {
    struct stat st {};
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd_);
      fd_ = -1;
    }
    size_ = static_cast<uint64_t>(st.st_size);
  }
  ~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  // The size when it was opened.
  uint64_t size() const { return size_; }
  // Bytes read into buf (appended), 0 at the end, -1 on failure.
  ssize_t read_into(std::string& buf, size_t most) {
    const size_t old = buf.size();
    buf.resize(old + most);
    ssize_t n;
    do n = ::read(fd_, buf.data() + old, most);
    while (n < 0 && errno == EINTR);
    buf.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
    return n;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

int hex_value(char c) {
  return c <= '9' ? c - '0' : c - 'a' + 10;
}

}  // namespace

std::optional<std::string> read_held(const std::string& path, uint64_t limit) {
  RegularFile f(path);
  if (!f.ok()) return std::nullopt;
  std::string bytes;
  while (true) {
    // What is left by the size, and one byte more to see the end: a buffer
    // that large is not cleared for every small file.
    const uint64_t left = f.size() > bytes.size() ? f.size() - bytes.size() : 0;
    const ssize_t n =
        f.read_into(bytes, static_cast<size_t>(std::min<uint64_t>(left + 1, kReadPiece)));
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    if (bytes.size() > limit) return std::nullopt;
  }
}

std::optional<std::string> read_head(const std::string& path) {
  RegularFile f(path);
  if (!f.ok()) return std::nullopt;
  std::string head;
  while (head.size() < 3) {
    const ssize_t n = f.read_into(head, 3 - head.size());
    if (n < 0) return std::nullopt;
    if (n == 0) break;
  }
  return head;
}

Result<TextPass> text_pass(const std::string& path, Encoding encoding, const PieceSink* emit) {
  TextPass pass;
  RegularFile f(path);
  if (!f.ok()) return pass;
  StreamDecoder decoder(encoding);
  mask::WindowMasker masker;
  util::Sha256 hasher;
  std::string raw, decoded, masked;
  size_t skip = mark_length(encoding);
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
    const ssize_t n = f.read_into(raw, kReadPiece);
    if (n < 0) return pass;  // unreadable
    if (n == 0) break;
    std::string_view bytes = raw;
    const size_t skipped = std::min(skip, bytes.size());
    bytes.remove_prefix(skipped);
    skip -= skipped;
    if (!decoder.feed(bytes, decoded)) {
      pass.state = TextPass::State::NotText;
      return pass;
    }
    masker.push(decoded, masked);
    decoded.clear();
    ORVO_TRY(take());
  }
  if (!decoder.finish()) {
    pass.state = TextPass::State::NotText;
    return pass;
  }
  masker.finish(masked);
  ORVO_TRY(take());
  pass.state = TextPass::State::Text;
  pass.changed = masker.changed();
  pass.digest = raw_digest(hasher);
  return pass;
}

std::string raw_digest(util::Sha256& hasher) {
  const std::string hex = hasher.hex_digest();
  std::string bytes(hex.size() / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(hex_value(hex[2 * i]) << 4 | hex_value(hex[2 * i + 1]));
  return bytes;
}

std::string raw_digest_of(std::string_view bytes) {
  util::Sha256 hasher;
  hasher.update(bytes);
  return raw_digest(hasher);
}

}  // namespace orvo::upload

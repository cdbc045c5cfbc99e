#include "runner/files/read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "base/base64.h"
#include "base/codecs.h"
#include "base/fill.h"
#include "base/sha256.h"
#include "base/utf8.h"
#include "mask/file.h"
#include "mask/line.h"
#include "mask/text.h"
#include "os/beneath.h"
#include "os/folders.h"
#include "remote/texts/file_helpers.h"
#include "remote/texts/secret_names.h"
#include "runner/files/hints.h"

namespace orvo::files {
namespace wire = remote::wire;
namespace {

// Bytes read past `max_bytes` so that a secret cut by the limit is still
// recognised whole by the masker.
constexpr uint64_t kMaskMargin = 4096;

Err other(std::string message) {
  return {ErrCode::Other, std::move(message)};
}

// True when the bytes from `i` to the end are the start of one UTF-8
// character left unfinished.
bool unfinished_at_end(std::string_view s, size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  const size_t need = utf8::sequence_length(lead);
  if (need < 2 || s.size() - i >= need) return false;
  for (size_t k = i + 1; k < s.size(); ++k)
    if (!utf8::continues(lead, k - i, static_cast<unsigned char>(s[k]))) return false;
  return true;
}

bool has_hangul_syllable(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const char32_t c = utf8::next(text, i);
    if (c >= 0xAC00 && c <= 0xD7A3) return true;
  }
  return false;
}

// UTF-8 made valid, where a character that a cut left unfinished at the end
// becomes one U+FFFD rather than one per byte.
std::string decode_cut_utf8(std::string_view bytes, bool cut) {
  if (utf8::is_valid(bytes)) return std::string(bytes);
  size_t tail = bytes.size();
  if (cut) {
    for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
      if (unfinished_at_end(bytes, bytes.size() - back)) tail = bytes.size() - back;
    }
  }
  std::string out = utf8::make_valid(bytes.substr(0, tail));
  if (tail != bytes.size()) utf8::append(out, utf8::kReplacement);
  return out;
}

// Cuts a text to at most `limit` bytes, on a character boundary.
std::string_view cut_on_boundary(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  return text.substr(0, utf8::char_start(text, limit));
}

// `masked` (a text cut by the read, masked) with a secret that the cut split
// masked as `wide` (the same text read further, masked) shows it: up to the
// end of the marker that covers the cut, kept whole.
std::string keep_marker_whole(std::string_view masked, std::string_view wide) {
  if (wide.starts_with(masked)) return std::string(masked);
  size_t p = 0;
  while (p < masked.size() && p < wide.size() && masked[p] == wide[p]) ++p;
  const size_t marker = wide.rfind("[MASKED:", p);
  if (marker != std::string::npos) {
    const size_t close = wide.find(']', marker);
    if (close != std::string::npos && close + 1 > p) return std::string(wide.substr(0, close + 1));
  }
  return std::string(masked);
}

// How far before the cut the text is masked again with what the read saw
// past it.
constexpr size_t kCutLookBack = size_t{64} << 10;

// The masked form of `cut` (given up, so that a long text is not held twice),
// where `cut` followed by `extension` is the same text read further: a secret
// that the cut split is masked as the longer text shows it. The cut text goes
// on, and so does the longer one when `read_end` says so: a value whose
// closing mark lies past either runs masked to its end. Only the end of
// the text, from a line start at least kCutLookBack before the cut, is masked
// again with the extension, when that end masks on its own as it does within
// the whole (no secret reaches across its start); otherwise the whole longer
// text, which `read_longer` gives once more, is masked.
std::string mask_cut_text(std::string cut, std::string_view extension, mask::End read_end,
                          const std::function<std::optional<std::string>()>& read_longer) {
  constexpr mask::End kOpen = mask::End::Open;
  if (extension.empty()) return mask::mask_owned_text(std::move(cut), kOpen).text;
  size_t from = 0;
  if (cut.size() > kCutLookBack) {
    const size_t line_end = cut.rfind('\n', cut.size() - kCutLookBack);
    if (line_end != std::string::npos) from = line_end + 1;
  }
  std::string end = cut.substr(from);
  const std::string end_masked = from > 0 ? mask::mask_text(end, kOpen).text : std::string();
  end += extension;
  const std::string wide = mask::mask_text(end, read_end).text;
  end.clear();
  std::string masked = mask::mask_owned_text(std::move(cut), kOpen).text;
  if (from == 0) return keep_marker_whole(masked, wide);
  if (masked.ends_with(end_masked)) {
    masked.resize(masked.size() - end_masked.size());
    masked += keep_marker_whole(end_masked, wide);
    return masked;
  }
  const std::optional<std::string> longer = read_longer();
  if (!longer) return masked;
  return keep_marker_whole(masked, mask::mask_owned_text(std::move(*longer), read_end).text);
}

// The text a read gave, masked: `all` holds the first `cut_at` bytes and,
// when the read was cut, what the read saw past them, and `read_end` says
// whether the file may go on past that; `read_again` reads the same bytes
// once more.
std::string masked_read(std::string all, size_t cut_at, bool truncated, mask::End read_end,
                        const std::function<std::optional<std::string>()>& read_again) {
  const std::string_view bytes = std::string_view(all).substr(0, cut_at);
  // Valid UTF-8, as most files are: neither EUC-KR test can pass (the bytes
  // without their last byte are valid or end in an unfinished character),
  // the text is the bytes as they are, and the cut falls between characters.
  if (utf8::is_valid(bytes)) {
    if (!truncated) return mask::mask_owned_text(std::move(all)).text;
    std::string extension = utf8::make_valid(std::string_view(all).substr(cut_at));
    all.resize(cut_at);
    return mask_cut_text(std::move(all), extension, read_end, [&]() -> std::optional<std::string> {
      std::optional<std::string> again = read_again();
      if (again) *again = utf8::make_valid(*again);
      return again;
    });
  }
  std::string text, longer;
  if (auto utf16 = decode_marked_utf16(bytes)) {
    // A cut that split a character leaves one U+FFFD, as in UTF-8.
    text = std::move(*utf16);
    if (truncated) longer = decode_marked_utf16(all).value_or(std::string());
  } else if (auto euc = decode_euc_kr(bytes)) {
    text = std::move(*euc);
    if (truncated) longer = codecs::decode_euc_kr(all);
  } else if (truncated && !bytes.empty() &&
             (euc = decode_euc_kr(bytes.substr(0, bytes.size() - 1)))) {
    text = std::move(*euc);
    if (truncated) longer = codecs::decode_euc_kr(all);
  } else {
    text = decode_cut_utf8(bytes, truncated);
    if (truncated) longer = utf8::make_valid(all);
  }
  all.clear();
  if (!truncated) return mask::mask_owned_text(std::move(text)).text;
  return keep_marker_whole(mask::mask_text(text, mask::End::Open).text,
                           mask::mask_owned_text(std::move(longer), read_end).text);
}

std::string os_error() {
  return std::strerror(errno);
}

// Non-blocking, so that opening a FIFO does not wait for a writer.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

Result<OpenedFile> regular_file(Fd fd) {
  if (fd.get() < 0) return fail(os_error());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(os_error());
  if (!S_ISREG(st.st_mode)) return fail(std::string(kNotRegular));
  return OpenedFile{std::move(fd), static_cast<uint64_t>(st.st_size)};
}

}  // namespace

Result<OpenedFile> open_regular(const std::string& path) {
  return regular_file(Fd(::open(path.c_str(), kReadFlags)));
}

Result<OpenedFile> open_regular_in(const WorkspacePaths& paths, const std::string& path) {
  // The path was checked with every link resolved: opened again beneath the
  // folder with no link allowed, a folder swapped for a link in between
  // cannot lead the read outside.
  const std::optional<std::string> relative = relative_to(paths, path);
  if (!relative) return fail(std::strerror(EXDEV));
  return regular_file(Fd(os::open_beneath(paths.folder, *relative, kReadFlags)));
}

Result<OpenedFile> open_regular_at(int folder, const char* name) {
  return regular_file(Fd(::openat(folder, name, kReadFlags | O_NOFOLLOW)));
}

Result<void> read_more(int fd, std::string& out, uint64_t limit, uint64_t expected) {
  size_t have = out.size();
  if (have >= limit) return {};
  // Room the read fills: not cleared first, and cut to what came at the end.
  const auto grow = [&out](uint64_t size) {
    const auto n = static_cast<size_t>(size);
    // The size is given back, not taken from the call: the library may offer
    // more room than asked.
    out.resize_and_overwrite(n, [n](char*, size_t) { return n; });
  };
  // One byte past the expected size, to see the end without growing (a few
  // pages at least: a file may have grown since).
  const uint64_t first =
      expected > 0 ? std::max<uint64_t>(std::min(expected, limit - have) + 1, 4096) : 1 << 16;
  grow(std::min<uint64_t>(limit, have + first));
  while (have < limit) {
    if (have == out.size()) grow(std::min<uint64_t>(limit, out.size() * 2));
    const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.resize(have);
      return fail(os_error());
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  out.resize(have);
  return {};
}

Result<std::string> read_up_to(int fd, uint64_t limit, uint64_t expected) {
  std::string out;
  ORVO_TRY(read_more(fd, out, limit, expected));
  return out;
}

Result<Limited> read_limited(const std::string& path, uint64_t limit) {
  OpenedFile file = ORVO_TRY(open_regular(path));
  const uint64_t want = limit == UINT64_MAX ? limit : limit + 1;
  std::string bytes = ORVO_TRY(read_up_to(file.fd.get(), want));
  Limited out;
  if (bytes.size() > limit) {
    bytes.resize(static_cast<size_t>(limit));
    out.truncated = true;
  }
  out.bytes = std::move(bytes);
  return out;
}

std::optional<std::string> decode_marked_utf16(std::string_view bytes) {
  const bool little = bytes.starts_with("\xFF\xFE"), big = bytes.starts_with("\xFE\xFF");
  if (!little && !big) return std::nullopt;
  // Bytes that do not follow their mark decode to characters whose bytes
  // still spell the text: a secret among them would pass the masker unseen.
  // Where the bytes as they stand hold anything the masker hides, they are
  // read as they stand, masked as any other text is.
  const std::string as_they_stand = utf8::make_valid(bytes);
  if (mask::mask_text(as_they_stand).text != as_they_stand) return std::nullopt;
  return codecs::decode_utf16(bytes.substr(2), big);
}

std::string mask_secret_file(const std::string& path, std::string_view bytes) {
  if (std::optional<std::string> text = decode_marked_utf16(bytes))
    return mask::mask_file(os::display_path(path), *text);
  return mask::mask_file(os::display_path(path), bytes);
}

std::optional<std::string> decode_euc_kr(std::string_view bytes) {
  const size_t i = utf8::valid_prefix(bytes);
  if (i == bytes.size() || unfinished_at_end(bytes, i)) return std::nullopt;
  if (has_nul(bytes)) return std::nullopt;
  std::optional<std::string> text = codecs::decode_euc_kr_exact(bytes);
  if (!text || !has_hangul_syllable(*text)) return std::nullopt;
  return text;
}

std::string decode_text(std::string_view bytes) {
  if (auto text = decode_marked_utf16(bytes)) return std::move(*text);
  if (auto text = decode_euc_kr(bytes)) return std::move(*text);
  return utf8::make_valid(bytes);
}

bool has_nul(std::string_view bytes) {
  return bytes.find('\0') != std::string_view::npos;
}

std::optional<std::string_view> LineSplitter::next() {
  if (rest_.empty()) return std::nullopt;
  const size_t nl = rest_.find('\n');
  std::string_view line;
  if (nl == std::string_view::npos) {
    line = rest_;
    rest_ = {};
    return line;
  }
  line = rest_.substr(0, nl);
  rest_.remove_prefix(nl + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::optional<std::string_view> line_at(std::string_view text, uint64_t n) {
  if (n == 0) return std::nullopt;
  LineSplitter lines(text);
  for (uint64_t k = 1;; ++k) {
    auto line = lines.next();
    if (!line || k == n) return line;
  }
}

wire::Reply read_text(const WorkspacePaths& paths, const wire::op::Read& op) {
  const Resolved resolved = resolve_path(paths, op.path);
  if (!resolved) {
    Err err = resolved.error();
    if (err.code == ErrCode::NotFound) err.message += read_failure_hints(paths, op.path, false);
    return err;
  }
  const std::string& path = *resolved;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return Err{ErrCode::NotFound,
               std::string(kNotRegular) + read_failure_hints(paths, op.path, true)};
  auto opened = open_regular_in(paths, path);
  if (!opened) {
    if (opened.error().message() == kNotRegular)
      return Err{ErrCode::NotFound, std::string(kNotRegular)};
    return other(remote::fill("읽지 못했습니다: {}", {opened.error().render()}));
  }
  const uint64_t max = op.max_bytes;
  if (remote::is_secret_path(relative_or_whole(paths, path))) {
    auto bytes = read_up_to(opened->fd.get(), kSecretReadLimit + 1);
    if (!bytes) return other(remote::fill("읽지 못했습니다: {}", {bytes.error().render()}));
    if (bytes->size() > kSecretReadLimit) bytes->resize(kSecretReadLimit);
    const std::string masked = mask_secret_file(path, *bytes);
    const std::string_view cut =
        cut_on_boundary(masked, static_cast<size_t>(std::min<uint64_t>(max, masked.size())));
    return wire::reply::Text{std::string(cut), cut.size() < masked.size()};
  }
  const uint64_t margin = max > UINT64_MAX - kMaskMargin - 1 ? UINT64_MAX - max : kMaskMargin + 1;
  auto read = read_up_to(opened->fd.get(), max + margin, opened->size);
  if (!read) return other(remote::fill("읽지 못했습니다: {}", {read.error().render()}));
  const bool truncated = read->size() > max;
  // A read that got all it asked for may have stopped short of the file's end.
  const mask::End read_end = read->size() == max + margin ? mask::End::Open : mask::End::Final;
  const size_t cut_at = static_cast<size_t>(std::min<uint64_t>(max, read->size()));
  const size_t length = read->size();
  const int fd = opened->fd.get();
  const auto read_again = [fd, length]() -> std::optional<std::string> {
    if (::lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
    auto again = read_up_to(fd, length, length);
    if (!again) return std::nullopt;
    return std::move(*again);
  };
  return wire::reply::Text{masked_read(std::move(*read), cut_at, truncated, read_end, read_again),
                           truncated};
}

wire::Reply read_media(const WorkspacePaths& paths, const wire::op::ReadBytes& op) {
  const Resolved resolved = resolve_path(paths, op.path);
  if (!resolved) return resolved.error();
  const std::string& path = *resolved;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return Err{ErrCode::NotFound, std::string(kNotRegular)};
  if (remote::is_secret_path(relative_or_whole(paths, path)))
    return Err{ErrCode::Refused, "비밀 파일은 그림이나 PDF 로 읽지 않습니다"};
  auto opened = open_regular_in(paths, path);
  if (!opened) {
    if (opened.error().message() == kNotRegular)
      return Err{ErrCode::NotFound, std::string(kNotRegular)};
    return other(remote::fill("읽지 못했습니다: {}", {opened.error().render()}));
  }
  auto head = read_up_to(opened->fd.get(), 16);
  if (!head) return other(remote::fill("읽지 못했습니다: {}", {head.error().render()}));
  if (opened->size > kMediaSizeLimit || !remote::is_image_or_pdf(*head))
    return other("그림·PDF 가 아니거나 20MB 를 넘습니다");
  if (op.offset >= opened->size) return wire::reply::Bytes{"", opened->size};
  if (::lseek(opened->fd.get(), static_cast<off_t>(op.offset), SEEK_SET) < 0)
    return other(remote::fill("읽지 못했습니다: {}", {os_error()}));
  auto chunk = read_up_to(opened->fd.get(), kMediaChunk);
  if (!chunk) return other(remote::fill("읽지 못했습니다: {}", {chunk.error().render()}));
  return wire::reply::Bytes{codecs::base64_encode(*chunk), opened->size};
}

wire::Reply read_lines(const WorkspacePaths& paths, const wire::op::Line& op) {
  const Resolved resolved = resolve_path(paths, op.path);
  if (!resolved) return resolved.error();
  const std::string& path = *resolved;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Err{ErrCode::NotFound, "없는 파일입니다"};
  constexpr std::string_view kUnreadable = "읽을 수 없는 파일입니다";
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kLineFileLimit)
    return other(std::string(kUnreadable));
  auto opened = open_regular_in(paths, path);
  if (!opened) {
    if (opened.error().message() == kNotRegular) return other(std::string(kUnreadable));
    return other("읽지 못했습니다");
  }
  if (opened->size > kLineFileLimit) return other(std::string(kUnreadable));
  auto bytes = read_up_to(opened->fd.get(), kLineFileLimit);
  if (!bytes) return other("읽지 못했습니다");
  wire::reply::Line reply;
  reply.sha256 = orvo::util::sha256_hex(*bytes);
  const bool secret = remote::is_secret_path(relative_or_whole(paths, path));
  const std::string text = secret ? mask_secret_file(path, *bytes) : decode_text(*bytes);
  LineSplitter lines(text);
  std::optional<std::string_view> wanted;
  while (auto line = lines.next()) {
    ++reply.total;
    if (reply.total == op.line) wanted = line;
  }
  // A file in UTF-16 holds NUL bytes in every line of ASCII text: it is
  // judged by the text its mark says it holds.
  const std::optional<std::string> utf16 = decode_marked_utf16(*bytes);
  if (wanted && !has_nul(utf16 ? std::string_view(*utf16) : std::string_view(*bytes))) {
    // The line as masking the whole file shows it: a secret that runs
    // across lines is masked as one, whichever of its lines is asked for.
    const auto begin = static_cast<size_t>(wanted->data() - text.data());
    reply.text = secret ? std::string(*wanted) : mask::masked_line(text, begin);
  }
  return reply;
}

}  // namespace orvo::files

#include "runner/exec/capture.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/codecs.h"
#include "base/utf8.h"
#include "mask/trace.h"
#include "os/decode.h"
#include "remote/texts/clip.h"

namespace orvo::os {
namespace {

constexpr size_t kReadBuffer = 8192;

enum class Utf16 { None, Little, Big };

Utf16 utf16_mark(std::string_view head) {
  if (head.starts_with("\xFF\xFE")) return Utf16::Little;
  if (head.starts_with("\xFE\xFF")) return Utf16::Big;
  return Utf16::None;
}

}  // namespace

Result<std::shared_ptr<OutputCapture>> new_capture(size_t cap) {
  if (cap < 2)
    return fail("출력 한도는 2바이트 이상이어야 합니다(받은 값 " + std::to_string(cap) + ")");
  return std::make_shared<OutputCapture>(cap);
}

void capture_output_write(OutputCapture& c, std::string_view bytes) {
  std::lock_guard lock(c.mu_);
  c.total_ += bytes.size();
  if (c.head_.size() < c.kept_) {
    const size_t take = std::min(bytes.size(), c.kept_ - c.head_.size());
    if (c.head_.empty()) c.head_.reserve(std::min(c.kept_, kReadBuffer));
    c.head_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
  }
  if (bytes.empty() || c.half_ == 0) return;
  if (c.ring_.size() != c.kept_) c.ring_.assign(c.kept_, '\0');
  const size_t half = c.kept_;
  if (bytes.size() >= half) {
    std::memcpy(c.ring_.data(), bytes.data() + bytes.size() - half, half);
    c.ring_start_ = 0;
    c.ring_len_ = half;
    return;
  }
  // Append after the newest byte, in at most two block copies, then let the
  // oldest bytes go when the ring overflowed.
  const size_t end = (c.ring_start_ + c.ring_len_) % half;
  const size_t first = std::min(bytes.size(), half - end);
  std::memcpy(c.ring_.data() + end, bytes.data(), first);
  std::memcpy(c.ring_.data(), bytes.data() + first, bytes.size() - first);
  c.ring_len_ += bytes.size();
  if (c.ring_len_ > half) {
    c.ring_start_ = (c.ring_start_ + (c.ring_len_ - half)) % half;
    c.ring_len_ = half;
  }
}

std::string OutputCapture::tail_in_order() const {
  const size_t first = std::min(ring_len_, kept_ - ring_start_);
  std::string out;
  out.reserve(ring_len_);
  out.append(ring_, ring_start_, first);
  out.append(ring_, 0, ring_len_ - first);
  return out;
}

void pipe_reader(OutputCapture& capture, int fd) {
  char buf[kReadBuffer];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    capture_output_write(capture, std::string_view(buf, static_cast<size_t>(n)));
  }
  close(fd);
}

namespace {

// Where the shown head, the first `cut` bytes of `head` (which runs on past
// them), ends: at `cut`, or before a secret the cut falls inside.
size_t head_end(std::string_view head, size_t cut) {
  const std::string_view text = head.substr(0, head.size() - utf8::unfinished_tail(head));
  if (cut >= text.size() || !utf8::is_valid(text)) return cut;
  const mask::Traced t = mask::mask_traced(text);
  const mask::Trace::Span* s = t.trace.across(cut);
  return s ? s->from : cut;
}

// Where the shown tail, what follows the first `cut` bytes of `tail`, begins:
// at `cut`, or after a secret the cut falls inside.
size_t tail_start(std::string_view tail, size_t cut) {
  size_t front = 0;  // a character the ring's start cut short
  while (front < 3 && front < tail.size() && utf8::is_continuation(tail[front])) ++front;
  const std::string_view text = tail.substr(front);
  if (cut <= front || !utf8::is_valid(text)) return cut;
  const mask::Traced t = mask::mask_traced(text);
  const mask::Trace::Span* s = t.trace.across(cut - front);
  return s ? front + s->to : cut;
}

}  // namespace

CollectedOutput collect_child_output(OutputCapture& c) {
  std::lock_guard lock(c.mu_);
  std::string tail = c.tail_in_order();
  if (c.total_ == c.head_.size() + tail.size()) {
    // Nothing is missing between head and tail: they are one run of the
    // stream and are decoded together, so a character across the seam stays
    // whole.
    tail.insert(0, c.head_);
    if (c.total_ <= 2 * c.half_) return {decode_output(tail, true), false};
    tail.erase(0, tail.size() - std::min(tail.size(), c.kept_));
  }
  const Utf16 mark = utf16_mark(c.head_);
  size_t head_shown = c.half_;
  size_t tail_from = tail.size() - std::min(tail.size(), c.half_);
  if (mark == Utf16::None) {
    head_shown = head_end(c.head_, head_shown);
    tail_from = tail_start(tail, tail_from);
  }
  const std::string_view tail_shown = std::string_view(tail).substr(tail_from);
  const uint64_t left_out = c.total_ - head_shown - tail_shown.size();
  std::string text =
      decode_output_piece(std::string_view(c.head_).substr(0, head_shown), false, true);
  text += remote::clip::clip_middle(left_out, std::nullopt, "");
  if (mark == Utf16::None) {
    text += decode_output_piece(tail_shown, true, false);
  } else {
    // A stream that announced UTF-16 keeps it past the gap; a tail that
    // begins in the middle of a code unit loses that half unit.
    std::string_view units = tail_shown;
    if ((c.total_ - units.size()) % 2 != 0 && !units.empty()) {
      units.remove_prefix(1);
      utf8::append(text, utf8::kReplacement);
    }
    text += codecs::decode_utf16(units, mark == Utf16::Big);
  }
  return {text, true};
}

}  // namespace orvo::os

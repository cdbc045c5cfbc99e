#include "mask/stream.h"

#include "base/utf8.h"
#include "mask/patterns.h"
#include "mask/text.h"

namespace mask {
namespace {

// The offset just after the last whitespace character, or 0.
size_t after_last_space(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    const size_t start = utf8::char_start(text, end - 1);
    size_t i = start;
    const char32_t c = utf8::next(text, i);
    if (i == end && utf8::is_white_space(c)) return end;
    end = start;
  }
  return 0;
}

}  // namespace

size_t commit_boundary(std::string_view received) {
  size_t boundary = after_last_space(received);
  const size_t line_start = received.rfind('\n') + 1;  // 0 when there is none
  if (line_start < received.size()) {
    const std::string_view last_line = received.substr(line_start);
    if (RE2::PartialMatch(last_line, keyword_pattern().re)) boundary = line_start;
  }
  return boundary;
}

StreamMasker::Update StreamMasker::push(std::string_view piece) {
  received_ += piece;
  return commit(commit_boundary(received_));
}

StreamMasker::Update StreamMasker::finish() {
  return commit(received_.size());
}

StreamMasker::Update StreamMasker::commit(size_t boundary) {
  if (boundary <= committed_) return {};
  std::string masked = mask_text(std::string_view(received_).substr(0, boundary)).text;
  committed_ = boundary;
  Update update;
  if (masked == output_) return update;
  if (masked.starts_with(output_)) {
    update.kind = Update::Kind::Append;
    update.text = masked.substr(output_.size());
  } else {
    update.kind = Update::Kind::Replace;
    update.text = masked;
  }
  output_ = std::move(masked);
  return update;
}

void StreamMasker::truncate(size_t length) {
  if (length < received_.size()) received_.resize(std::max(length, committed_));
}

void StreamMasker::reset() {
  received_.clear();
  output_.clear();
  committed_ = 0;
}

}  // namespace mask

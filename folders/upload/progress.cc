#include "folders/upload/progress.h"

#include <string>

#include "base/utf8.h"

namespace orvo::upload {

size_t text_columns(std::string_view text) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = utf8::next(text, i);
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFF00 && c <= 0xFF60);
    columns += wide ? 2 : 1;
  }
  return columns;
}

void ProgressLine::show(std::string_view text) {
  const size_t columns = text_columns(text);
  out_ << '\r' << text;
  if (columns < columns_) out_ << std::string(columns_ - columns, ' ');
  out_.flush();
  columns_ = columns;
}

void ProgressLine::clear() {
  if (columns_ == 0) return;
  out_ << '\r' << std::string(columns_, ' ') << '\r';
  out_.flush();
  columns_ = 0;
}

}  // namespace orvo::upload

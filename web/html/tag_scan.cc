/*
 * Steps through a tag with one cursor and hands out names and values as views into the caller's
 * text, so that text must outlive them. A call to next() resumes where the last one stopped.
 * Letter case is kept, and a repeated attribute comes out again.
 */
#include "web/html/tag_scan.h"

namespace web::html {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace

size_t tag_name_end(std::string_view text, size_t from) {
  while (from < text.size() && is_tag_name_char(text[from])) ++from;
  return from;
}

bool AttrScan::next(std::string_view& name, std::string_view& value) {
  const size_t n = s_.size();
  while (i_ < n) {
    const char c = s_[i_];
    if (is_space(c)) {
      ++i_;
      continue;
    }
    if (c == '/') {
      self_closing_ = true;
      ++i_;
      continue;
    }
    if (c == '>') {
      ++i_;
      return false;
    }
    const size_t name_start = i_;
    while (i_ < n && !is_space(s_[i_]) && s_[i_] != '/' && s_[i_] != '=' && s_[i_] != '>') ++i_;
    name = s_.substr(name_start, i_ - name_start);
    while (i_ < n && is_space(s_[i_])) ++i_;
    value = {};
    if (i_ < n && s_[i_] == '=') {
      ++i_;
      while (i_ < n && is_space(s_[i_])) ++i_;
      if (i_ < n && (s_[i_] == '"' || s_[i_] == '\'')) {
        const size_t close = s_.find(s_[i_], i_ + 1);
        // A quote that is not closed takes the rest of the text as its value and leaves the cursor
        // at n.
        const size_t end = close == std::string_view::npos ? n : close;
        value = s_.substr(i_ + 1, end - i_ - 1);
        i_ = close == std::string_view::npos ? n : close + 1;
      } else {
        const size_t start = i_;
        while (i_ < n && !is_space(s_[i_]) && s_[i_] != '>') ++i_;
        value = s_.substr(start, i_ - start);
      }
    }
    // Drops a slash met before this attribute: in "/ b" reading b clears it.
    self_closing_ = false;
    if (!name.empty()) return true;
  }
  return false;
}

}  // namespace web::html

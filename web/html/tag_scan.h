// Reading a tag's name and attributes where they stand in the document.
//   is_tag_name_char(c): a letter, a digit, `:` or `-`.
//   tag_name_end(text, from): the end of the run of name characters at from.
//   AttrScan(text, from): the attributes from `from` (just after the tag's
//     name) up to the tag's closing `>`. next() gives each in turn, its name
//     and its value as written (references not decoded, quotes off), and
//     false at the tag's end; an attribute with an empty name is passed
//     over. Then end() is just past the `>` (or the end of the text, for a
//     tag that never closes) and self_closing() tells whether a `/` came
//     after the last attribute (outside an unquoted value).
#pragma once

#include <cstddef>
#include <string_view>

namespace web::html {

inline bool is_tag_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
         c == '-';
}

size_t tag_name_end(std::string_view text, size_t from);

class AttrScan {
 public:
  AttrScan(std::string_view text, size_t from) : s_(text), i_(from) {}
  bool next(std::string_view& name, std::string_view& value);
  size_t end() const { return i_; }
  bool self_closing() const { return self_closing_; }

 private:
  std::string_view s_;
  size_t i_;
  bool self_closing_ = false;
};

}  // namespace web::html

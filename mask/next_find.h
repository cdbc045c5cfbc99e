// The next place of a short piece of text, remembered for the calls after
// that ask from further on, so that a reader moving through a text finds each
// place with one search however often it asks:
//   NextFind close("}"); close.at_or_after(text, from)
// The text must be the same in every call.
#pragma once

#include <cstddef>
#include <string_view>

namespace mask {

class NextFind {
 public:
  explicit NextFind(std::string_view needle) : needle_(needle) {}
  // The first place at or after `from`, or npos.
  size_t at_or_after(std::string_view text, size_t from) {
    if (!looked_ || from < searched_ || (found_ != std::string_view::npos && found_ < from)) {
      found_ = text.find(needle_, from);
      searched_ = from;
      looked_ = true;
    }
    return found_;
  }

 private:
  std::string_view needle_;
  bool looked_ = false;
  size_t searched_ = 0;  // no needle_ begins in [searched_, found_)
  size_t found_ = std::string_view::npos;
};

}  // namespace mask

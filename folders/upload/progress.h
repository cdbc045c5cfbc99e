// One line of progress rewritten in place: "\r", the text, and blanks over
// what a longer text before it left, then a flush.
//   ProgressLine line(std::cout);
//   line.show("  업로드 중 3/10개");
//   line.show("  업로드 완료 10개"); std::cout << "\n";
#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>

namespace orvo::upload {

class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& out) : out_(out) {}
  void show(std::string_view text);
  // Blanks what was shown and goes back to the start of the line.
  void clear();
  bool shown() const { return columns_ > 0; }

 private:
  std::ostream& out_;
  size_t columns_ = 0;
};

// Terminal columns of a text: two for East Asian wide characters, else one.
size_t text_columns(std::string_view text);

}  // namespace orvo::upload

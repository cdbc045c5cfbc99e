/*
 * Rewrites three fixed phrases so that shared texts name commands the line chat offers. Each
 * pattern includes the words after the command, so other mentions of "/project" stay as they are.
 */
#include "chat/line_hints.h"

#include <string_view>

namespace orvo::chat {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement is not scanned again. `from`
  // must not be empty, since an empty pattern matches everywhere and the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string line_mode_hints(std::string text) {
  replace_all(text, "/project 로 선택합니다", "--project 로 지정합니다");
  replace_all(text, "/project 로 바꿔 다시 요청하십시오", "--project 로 지정해 다시 실행하십시오");
  replace_all(text, "/sessions 에서 열기", "/list 로 보고 /open 으로 열기");
  return text;
}

}  // namespace orvo::chat

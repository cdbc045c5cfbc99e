/*
 * Asks for a yes or no and returns it as a bool. confirm_update binds the process's streams and
 * environment into a ConfirmTerminal; confirm_update_on holds the dialogue and touches only what
 * it is given.
 */
#include "update/confirm.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "base/utf8.h"
#include "update/texts.h"

namespace orvo::update {

Result<bool> confirm_update(std::string_view version, bool skip) {
  const ConfirmTerminal term{
      .in = std::cin,
      .out = std::cout,
      .interactive = ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1,
      .ime_hint = !std::getenv("WT_SESSION") && !std::getenv("TERM_PROGRAM")};
  return confirm_update_on(version, skip, term);
}

Result<bool> confirm_update_on(std::string_view version, bool skip, const ConfirmTerminal& term) {
  if (skip || !term.interactive) return true;
  if (term.ime_hint) term.out << "한글 입력 상태에서는 예는 1, 아니오는 2를 입력하십시오.\n";
  term.out << remote::update::confirm_question(version);
  // The question must be out before the read blocks.
  term.out.flush();
  std::string line;
  // End of input is no error: the line stays empty and counts as no.
  if (!std::getline(term.in, line) && term.in.bad()) return fail("입력을 읽지 못했습니다");
  const std::string answer = utf8::ascii_lower(utf8::trim(line));
  return answer == "y" || answer == "yes" || answer == "예" || answer == "ㅛ" ||
         (answer == "1" && term.ime_hint);
}

}  // namespace orvo::update

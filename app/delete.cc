// `orvo delete N`: removes one of the user's conversations after showing its
// title; on a terminal it asks first, elsewhere --yes must be given.
#include <unistd.h>

#include <iostream>

#include "app/chat.h"
#include "base/utf8.h"
#include "chat/conversations.h"
#include "chat/login_check.h"
#include "chat/memo.h"
#include "chat/project_choice.h"
#include "chat/state.h"
#include "remote/texts/display.h"

namespace orvo::chat {

// Settles the login, then the project, then the conversation's title, and a failure in one of
// these steps returns before the DELETE is sent. The terminal check on standard input decides
// between asking and refusing, because the answer is read from there. A declined question returns
// success, and the done message is printed after the DELETE's status has passed its check.
Result<void> run_delete_command(int64_t conversation, const std::optional<std::string>& project,
                                const std::string& namespace_name, bool yes) {
  client::Login login = ORVO_TRY(ensure_login(true));
  const client::Client& c = login.client;
  const bool terminal = isatty(STDIN_FILENO);
  Memo memo = load_memo(c.server);
  ChatOptions options;
  options.project = project;
  options.namespace_name = namespace_name;
  const ProjectChoice place =
      ORVO_TRY(choose_project(c, options, memo, terminal, folder_key(options)));
  // Loaded even with `yes`, so a number that cannot be loaded ends the command here.
  const std::string title = ORVO_TRY(load_conversation(c, place.namespace_id, conversation));
  if (!yes) {
    if (!terminal) return fail("터미널이 아니면 --yes를 붙여야 삭제합니다.");
    std::cout << "대화 " << conversation << "번 \"" << remote::clean_display_text(title)
              << "\" 삭제하시겠습니까? [y/N]: ";
    std::cout.flush();
    std::string answer;
    if (!std::getline(std::cin, answer)) {
      if (std::cin.eof())
        answer.clear();
      else
        return fail("표준 입력을 읽지 못했습니다");
    }
    const std::string_view word = utf8::trim(answer);
    // The match is exact after trimming: "  Y " deletes, "YES" does not, and an empty answer or
    // end of input declines.
    if (word != "y" && word != "Y" && word != "yes") {
      std::cout << "삭제하지 않았습니다.\n";
      return {};
    }
  }
  ORVO_TRY(client::check_status(
      ORVO_TRY(client::delete_(c, conversation_path(place.namespace_id, conversation)))));
  std::cout << "대화 " << conversation << "번을 삭제했습니다.\n";
  return {};
}

}  // namespace orvo::chat

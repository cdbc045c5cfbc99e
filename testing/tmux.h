// A real terminal for whole-program tests: a private tmux server (its own
// socket in a temporary folder, no configuration file) with one window
// running a shell. The test types into it and reads the screen back; every
// wait polls the screen until the text appears or the limit passes.
//
//   Tmux t({{"HOME", home}}, 100, 30);
//   t.type("orvo; echo code=$?");  t.key("Enter");
//   ASSERT_TRUE(t.wait_for("code=0")) << t.screen();
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/process.h"

namespace testing_support {

class Tmux {
 public:
  // The shell's environment is `env` (nothing else is passed on), with PS1
  // set to "$ ".
  Tmux(std::map<std::string, std::string> env, int width, int height);
  // Ends the server and everything running in it.
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool ok() const { return ok_; }
  // Text typed as it is.
  void type(std::string_view text);
  // A key by its tmux name: "Enter", "C-c", "C-d", "Escape", "BTab".
  void key(std::string_view name);
  // The visible screen, one line per row.
  std::string screen();
  bool wait_for(std::string_view text, std::chrono::seconds limit = std::chrono::seconds(30));
  bool wait_until_gone(std::string_view text,
                       std::chrono::seconds limit = std::chrono::seconds(30));
  // The window title the program in the pane set.
  std::string title();
  // Whether the pane shows its alternate screen now.
  bool alternate_on();
  // The shell's process id, and the tmux server's.
  int shell_pid();
  int server_pid();

 private:
  ProcessResult tmux(std::vector<std::string> args);

  TempDir dir_;
  std::string socket_;
  bool ok_ = false;
};

// The first child of a process (from /proc), or -1.
int first_child(int pid);

}  // namespace testing_support

/*
 * Controls a terminal by running a separate tmux client for each request against one server on a
 * private socket. The constructor starts the server and its session; input, screen reads and
 * queries then go through tmux(), and the server holds the terminal's state between them. Waiting
 * is polling: the screen is captured repeatedly until the text shows up or goes away.
 */
#include "testing/tmux.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

namespace {

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

Tmux::Tmux(std::map<std::string, std::string> env, int width, int height)
    : socket_(dir_.file("sock")) {
  std::vector<std::string> args = {"-S",          socket_,
                                   "-f",          "/dev/null",
                                   "new-session", "-d",
                                   "-x",          std::to_string(width),
                                   "-y",          std::to_string(height),
                                   "env",         "-i"};
  // Replaces a PS1 the caller passed. env takes the first argument that is not an assignment as
  // the command, so /bin/sh comes after the variables.
  env["PS1"] = "$ ";
  for (const auto& [name, value] : env) args.push_back(name + "=" + value);
  args.push_back("/bin/sh");
  ok_ = tmux(std::move(args)).code == 0;
  // The window stays when the shell ends, so its last screen can be read.
  if (ok_) tmux({"set-option", "-g", "remain-on-exit", "on"});
}

Tmux::~Tmux() {
  tmux({"kill-server"});
}

ProcessResult Tmux::tmux(std::vector<std::string> args) {
  // The constructor passes -S itself; other calls get it here. args must not be empty.
  if (args.front() != "-S") args.insert(args.begin(), {"-S", socket_});
  ProcessOptions o;
  o.timeout_seconds = 20;
  return run_process("/usr/bin/tmux", args, o);
}

void Tmux::type(std::string_view text) {
  // With -l, "Enter" is typed as five letters; key() leaves it out, so tmux presses the key.
  tmux({"send-keys", "-t", "0", "-l", std::string(text)});
}

void Tmux::key(std::string_view name) {
  tmux({"send-keys", "-t", "0", std::string(name)});
}

std::string Tmux::screen() {
  return tmux({"capture-pane", "-p", "-t", "0"}).out;
}

// Typed text is normally echoed on the screen too, so wait for something the command line itself
// does not contain.
bool Tmux::wait_for(std::string_view text, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Text that has not appeared yet counts as gone, so wait for it to appear first.
bool Tmux::wait_until_gone(std::string_view text, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (screen().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string Tmux::title() {
  std::string out = tmux({"display-message", "-p", "-t", "0", "#{pane_title}"}).out;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool Tmux::alternate_on() {
  return trimmed(tmux({"display-message", "-p", "-t", "0", "#{alternate_on}"}).out) == "1";
}

int Tmux::shell_pid() {
  // The leading 0 turns empty output into 0, where stoi would throw; "0" + "4321" is still 4321.
  return std::stoi("0" + trimmed(tmux({"display-message", "-p", "-t", "0", "#{pane_pid}"}).out));
}

int Tmux::server_pid() {
  return std::stoi("0" + trimmed(tmux({"display-message", "-p", "#{pid}"}).out));
}

int first_child(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  // Stays -1 when the file is missing or empty, since nothing is extracted then.
  int child = -1;
  in >> child;
  return child;
}

}  // namespace testing_support

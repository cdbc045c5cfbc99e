/*
 * Checks how chat text passes through the streams held in ChatState and how that state is put into
 * words. The output tests point a ChatState at in-memory streams, call one printing or reading
 * function and compare everything the streams received. The remaining tests check which folders
 * yield a key, and which sentence names the place of work as the runner, its folder, its mode and
 * the vm flag change.
 */
#include "chat/state.h"

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "remote/texts/text.h"
#include "runner/exec/state.h"
#include "testing/process.h"

namespace orvo::chat {
namespace {

// io() hands out pointers to these members, so a Console must outlive the ChatState that uses it.
// The tests declare it first, so it is destroyed last.
struct Console {
  std::istringstream in;
  std::ostringstream out, err;
  ChatIo io() { return ChatIo{&in, &out, &err}; }
};

TEST(ChatOutput, LinesGoWhereTheRunSendsThem) {
  struct Case {
    bool color, progress_to_stderr;
    std::string out, err;
  } cases[] = {
      {true, false, "\x1b[1mhi\x1b[0m ok\n", ""},
      {false, false, "hi ok\n", ""},
      // With -p progress goes to standard error without styles, even with colour.
      {true, true, "", "hi ok\n"},
  };
  for (const Case& c : cases) {
    Console console;
    ChatState state;
    state.io = console.io();
    state.color = c.color;
    state.progress_to_stderr = c.progress_to_stderr;
    print_line(state, text::mark_bold("hi") + " ok");
    EXPECT_EQ(console.out.str(), c.out);
    EXPECT_EQ(console.err.str(), c.err);
  }
}

TEST(ChatOutput, AnswerLines) {
  struct Case {
    std::string input;
    // nullopt means the input ended before any text. The line end is dropped, including a carriage
    // return, but spaces around the words stay.
    std::optional<std::string> line;
  } cases[] = {
      {"", std::nullopt},
      {"yes\r\n", "yes"},
      {"  two words \nrest\n", "  two words "},
      {"last without end", "last without end"},
      {"\xC7\xD1\n", "한"},  // not UTF-8: read as the legacy Korean code page
  };
  for (const Case& c : cases) {
    Console console;
    console.in.str(c.input);
    ChatState state;
    state.io = console.io();
    EXPECT_EQ(read_answer_line(state, text::mark_dim("번호: ")), c.line) << c.input;
    EXPECT_EQ(console.out.str(), "번호: ");
  }
}

TEST(ChatOutput, JsonLinesAreCompact) {
  std::ostringstream out;
  remote::json::Object o;
  o.put("type", "error");
  o.put("message", "a\nb");
  print_json_line(remote::json::Value(std::move(o)), out);
  // Members come out in key order, not in the order they were put. The newline inside the message
  // is escaped, so one value stays on one line.
  EXPECT_EQ(out.str(), "{\"message\":\"a\\nb\",\"type\":\"error\"}\n");
}

// An answer is written as the server sent it: an 8-bit CSI, DEL or a
// direction override in it must not reach the terminal that shows the line.
TEST(ChatOutput, JsonLinesEscapeWhatATerminalActsOn) {
  std::ostringstream out;
  // Parsing turns the escapes into real characters, so the expected text below shows them being
  // escaped again on output.
  const remote::json::Value answer =
      remote::json::parse(R"({"summary":"\u009b2J\u007f\u202egnp.exe","type":"result"})").value();
  print_json_line(answer, out);
  EXPECT_EQ(out.str(), R"({"summary":"\u009b2J\u007f\u202egnp.exe","type":"result"})"
                       "\n");
}

TEST(ChatState, FolderKey) {
  testing_support::TempDir dir;
  ChatOptions options;
  options.folder = dir.path();
  const std::string canonical = std::filesystem::canonical(dir.path()).string();
  EXPECT_EQ(folder_key(options), canonical);
  options.vm = true;
  EXPECT_EQ(folder_key(options), std::nullopt);
  options.vm = false;
  options.folder = dir.file("missing");
  EXPECT_EQ(folder_key(options), std::nullopt);
  // The root folder exists, yet it gives no key, just like a missing folder.
  options.folder = "/";
  EXPECT_EQ(folder_key(options), std::nullopt);
}

TEST(ChatState, PlaceOfWork) {
  ChatState state;
  EXPECT_EQ(runner_place_text(state),
            "서버 내 가상 실행 환경(격리된 Linux, 네트워크 차단, 원본 읽기 전용)");
  auto runner = std::make_shared<exec::RunnerState>();
  runner->info.host = "desk";
  runner->info.folder = "/home/kim/app/";
  *runner->mode.lock() = remote::Mode::Allowlist;
  state.runner = std::make_shared<connect::RunnerLink>();
  state.runner->state = runner;
  EXPECT_EQ(runner_place_text(state), "로컬(desk · app) · 실행 권한 허용 목록 자동 실행");
  // An empty folder path still needs a name in the text, and "folder" stands in for it.
  runner->info.folder = "";
  *runner->mode.lock() = remote::Mode::ReadOnly;
  EXPECT_EQ(runner_place_text(state), "로컬(desk · folder) · 실행 권한 읽기 전용");
  // The vm flag wins even though a runner is still linked.
  state.vm = true;
  EXPECT_EQ(runner_place_text(state),
            "서버 내 가상 실행 환경(격리된 Linux, 네트워크 차단, 원본 읽기 전용)");
}

}  // namespace
}  // namespace orvo::chat

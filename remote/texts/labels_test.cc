/*
 * Checks the Korean texts word for word, so a changed label has to be changed here as well.
 * Operation records are built with the with helper, and JSON inputs are written as raw strings and
 * read by parse. Most tests are tables whose loops print the failing input, which tells the rows
 * apart. Beside the ordinary cases, they hold down what happens with missing members, wrong types,
 * unknown words and control characters.
 */
#include "remote/texts/labels.h"

#include <gtest/gtest.h>

namespace remote {
namespace {

namespace op = wire::op;
namespace snap = wire::snap;

// An operation record with some members set, the others left at their defaults.
template <class T, class Fill>
T with(Fill fill) {
  // The empty braces give the members that fill leaves alone their default values. Rows depend on
  // this: the plain "명령 npm test" row expects approved and background to be false.
  T record{};
  fill(record);
  return record;
}

json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  // A parse failure is reported but does not stop the test. The fallback below then avoids
  // dereferencing an empty result, and the remaining rows still run.
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// The table is written by hand, so a new kind of operation needs a row added here; nothing in the
// loop notices one that is absent.
TEST(OpLabel, EveryOperation) {
  wire::PermSet perms;
  // The labels show just how many entries there are, so default records are enough: 3 rules and 1
  // saved entry give "권한 규칙 3개, 계속 허용 1개 받음".
  perms.rules.resize(3);
  perms.saved.resize(1);
  // Shared by both undo rows below, so the apply flag is the one difference between them.
  wire::UndoPlan plan;
  plan.items.resize(4);
  const struct {
    wire::Op op;
    const char* label;
  } cases[] = {
      {with<op::Read>([&](auto& r) { r.path = "src/a.rs"; }), "읽기 src/a.rs"},
      {with<op::ReadBytes>([&](auto& r) { r.path = "img.png"; }), "읽기 img.png"},
      {with<op::Search>([&](auto& r) {
         r.pattern = "fn main";
         r.path = "src";
       }),
       "검색 `fn main` (src)"},
      {with<op::FindName>([&](auto& r) { r.name = "Cargo.toml"; }), "파일 찾기 Cargo.toml"},
      {with<op::Glob>([&](auto& r) {
         r.pattern = "**/*.rs";
         r.path = ".";
       }),
       "파일 찾기 `**/*.rs` (.)"},
      {with<op::List>([&](auto& r) { r.path = "docs"; }), "폴더 보기 docs"},
      {op::DotScan{}, "저장소 설정 폴더 확인"},
      {with<op::Line>([&](auto& r) {
         r.path = "a.c";
         r.line = 42;
       }),
       "근거 확인 a.c:42"},
      {with<op::Commits>([&](auto& r) {
         // Two hashes show the separator; the row after this one has no hashes and keeps the space
         // that follows the leading words.
         r.hashes = {"abc", "def"};
       }),
       "커밋 번호 확인 abc, def"},
      {op::Commits{}, "커밋 번호 확인 "},
      {with<op::Exec>([&](auto& r) {
         // With both flags set, the background word comes first and the approval mark is attached
         // to the word for command.
         r.cmd = "npm test";
         r.approved = true;
         r.background = true;
       }),
       "백그라운드 명령(승인됨) npm test"},
      {with<op::Exec>([&](auto& r) { r.cmd = "npm test"; }), "명령 npm test"},
      {with<op::Exec>([&](auto& r) {
         r.cmd = "ls";
         r.background = true;
       }),
       "백그라운드 명령 ls"},
      {with<op::Exec>([&](auto& r) { r.cmd = "printf '\x1b[2J'\r"; }),
       "명령 printf '\\u{001B}[2J'\\u{000D}"},
      {with<op::BgRead>([&](auto& r) { r.bg = 7; }), "백그라운드 bg-7 출력 읽기"},
      {op::BgList{}, "백그라운드 명령 목록"},
      {op::PrepareOut{}, "내보내기 폴더 준비"},
      {op::ListOut{}, "만든 파일 목록"},
      {with<op::FetchOut>([&](auto& r) { r.name = "결과.csv"; }), "만든 파일 보내기 결과.csv"},
      {op::ClearOut{}, "내보내기 폴더 정리"},
      {with<op::SetMode>([&](auto& r) { r.mode = Mode::ReadOnly; }),
       "실행 권한을 '읽기 전용'으로 내림"},
      {with<op::RaiseMode>([&](auto& r) {
         r.mode = Mode::Auto;
         r.by = "kim";
       }),
       "kim 님이 실행 권한을 '전체 자동 실행'으로 올리자고 요청"},
      {with<op::Notice>([&](auto& r) { r.text = "서버 점검\n곧 끝남"; }), "서버 점검\n곧 끝남"},
      {with<op::Cancel>([&](auto& r) { r.run_id = -5; }), "실행 -5 의 명령 중지"},
      {with<op::Browser>(
           [&](auto& r) { r.action = parse(R"({"action":"open","url":"https://x.test/"})"); }),
       "브라우저 열기 https://x.test/"},
      {with<op::Browser>([&](auto& r) {
         // The action member is missing, so the general browser text is used, and the approval
         // mark still follows it.
         r.action = parse(R"({"url":"x"})");
         r.approved = true;
       }),
       "브라우저(승인됨)"},
      {with<op::Browser>([&](auto& r) { r.action = parse(R"({"url":"x"})"); }), "브라우저"},
      {op::BrowserInstall{}, "브라우저 받아 설치"},
      {with<op::Fetch>([&](auto& r) { r.url = "https://example.com/a?b"; }),
       "웹 가져오기 https://example.com/a?b"},
      {with<op::Write>([&](auto& r) {
         r.path = "x.txt";
         // Two line feeds with nothing after the last one: 2 lines.
         r.content = "a\nb\n";
         r.append = true;
       }),
       "파일 이어 쓰기 x.txt (2줄)"},
      {with<op::Write>([&](auto& r) {
         r.path = "x.txt";
         // One line feed plus the text after it: 2 lines again, though the content ends without a
         // line feed.
         r.content = "a\nb";
       }),
       "파일 쓰기 x.txt (2줄)"},
      {with<op::Write>([&](auto& r) {
         r.path = "e";
         // Empty content is 0 lines, not 1.
         r.content = "";
       }),
       "파일 쓰기 e (0줄)"},
      {with<op::Write>([&](auto& r) {
         r.path = "e";
         r.content = "a";
       }),
       "파일 쓰기 e (1줄)"},
      {with<op::Write>([&](auto& r) {
         r.path = "e";
         // A lone line feed counts as one line. Nothing follows it, so no second line is added.
         r.content = "\n";
       }),
       "파일 쓰기 e (1줄)"},
      {with<op::Edit>([&](auto& r) { r.path = "lib.rs"; }), "파일 고치기 lib.rs"},
      {op::Perm{perms}, "권한 규칙 3개, 계속 허용 1개 받음"},
      {op::Snapshot{snap::Track{}}, "스냅숏 기록"},
      {op::Snapshot{snap::Files{}}, "스냅숏 사이 바뀐 파일"},
      {op::Snapshot{with<snap::Diff>([&](auto& r) {
         // The label gives the number of paths and not their names.
         r.paths = {"a", "b"};
       })},
       "스냅숏 비교 2개"},
      {op::Snapshot{with<snap::Patch>([&](auto& r) { r.path = "src/x"; })},
       "스냅숏 변경 내용 src/x"},
      {op::Snapshot{.act = snap::Restore{.files = {{"a", "h"}}}}, "파일 1개 되돌리기"},
      {op::Snapshot{with<snap::Undo>([&](auto& r) {
         // The plan's 4 items appear in the text because apply is set. The next row uses the same
         // plan without apply and expects the check text, with no number.
         r.plan = plan;
         r.apply = true;
       })},
       "파일 4개 되돌리기"},
      {op::Snapshot{with<snap::Undo>([&](auto& r) { r.plan = plan; })}, "되돌리기 전 확인"},
      {op::Upload{}, "이 폴더의 분석용 사본을 서버에 업로드"},
      {op::UploadPlan{}, "이 폴더에서 올릴 파일 목록 만들기"},
  };
  // The operation's name is printed on failure, since the record itself is not readable in the
  // output.
  for (const auto& c : cases) EXPECT_EQ(op_label(c.op), c.label) << wire::op_name(c.op);
}

// The type row carries a text member that must not turn up in the label. A missing y leaves an
// empty place before its percent sign, and a url that is a number counts as empty. The last row is
// an array, not an object, and still gets the general text.
TEST(BrowserActionLabel, Actions) {
  const struct {
    const char* json;
    const char* label;
  } cases[] = {
      {R"({"action":"open","url":"https://a.test"})", "브라우저 열기 https://a.test"},
      {R"({"action":"click","ref":"e12"})", "브라우저 누르기 e12"},
      {R"({"action":"type","ref":"e3","text":"hunter2"})", "브라우저 입력 e3"},
      {R"({"action":"select","ref":"e4","value":"KR"})", "브라우저 선택 e4 = KR"},
      {R"({"action":"key","key":"Enter"})", "브라우저 키 Enter"},
      {R"({"action":"click_xy","x":12.5,"y":40})", "브라우저 누르기 화면 위치(12.5%, 40%)"},
      {R"({"action":"click_xy","x":-3})", "브라우저 누르기 화면 위치(-3%, %)"},
      {R"({"action":"back"})", "브라우저 뒤로"},
      {R"({"action":"text"})", "브라우저 글 읽기"},
      {R"({"action":"snapshot"})", "브라우저 화면 보기"},
      {R"({"action":"screenshot"})", "브라우저 화면 캡처"},
      {R"({"action":"close"})", "브라우저 닫기"},
      {R"({"action":"open","url":7})", "브라우저 열기 "},
      {R"({"action":"fly"})", "브라우저"},
      {R"({"action":3})", "브라우저"},
      {R"(["open"])", "브라우저"},
  };
  for (const auto& c : cases) EXPECT_EQ(browser_action_label(parse(c.json)), c.label) << c.json;
}

// Each goal is given to both functions, because goal_line takes its round count from the status
// label and the two have to agree on which statuses they know. A negative or fractional count
// shows as 0, and a missing maximum gives 3/0.
TEST(GoalTexts, StatusAndLine) {
  const struct {
    const char* goal;
    // None here goes with none in the line column: an unknown, mistyped or missing status yields
    // neither text.
    std::optional<std::string> status;
    std::optional<std::string> line;
  } cases[] = {
      {R"({"status":"complete","reason":"  테스트 통과 "})", "목표 달성", "목표 달성: 테스트 통과"},
      {R"({"status":"paused","reason":"   "})", "목표 멈춤", "목표 멈춤"},
      {R"({"status":"active","rounds":3,"max_rounds":10})", "목표 3/10",
       "목표 진행 중 · 이어 가기 3/10"},
      {R"({"status":"active","rounds":3})", "목표 3/0", "목표 진행 중 · 이어 가기 3/0"},
      {R"({"status":"active","rounds":-1,"max_rounds":2.5})", "목표 0/0",
       "목표 진행 중 · 이어 가기 0/0"},
      {R"({"status":"active","rounds":1,"max_rounds":2,"reason":"a\u001bb"})", "목표 1/2",
       "목표 진행 중 · 이어 가기 1/2: a\\u{001B}b"},
      {R"({"status":"done"})", std::nullopt, std::nullopt},
      {R"({"status":1})", std::nullopt, std::nullopt},
      {R"({})", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const json::Value goal = parse(c.goal);
    EXPECT_EQ(goal_status_label(goal), c.status) << c.goal;
    EXPECT_EQ(goal_line(goal), c.line) << c.goal;
  }
}

// A missing number counts as 0 and a missing objective as empty, so both known kinds still give a
// text. An unknown kind gives none.
TEST(GoalTexts, Progress) {
  EXPECT_EQ(goal_progress_text(parse(R"({"goal":{"kind":"continue","round":2,"max":5}})")),
            "목표 이어 가기 2/5");
  EXPECT_EQ(goal_progress_text(parse(R"({"goal":{"kind":"continue"}})")), "목표 이어 가기 0/0");
  EXPECT_EQ(goal_progress_text(parse(R"({"goal":{"kind":"kickoff","objective":"빌드\r고치기"}})")),
            "/goal 빌드\\u{000D}고치기");
  EXPECT_EQ(goal_progress_text(parse(R"({"goal":{"kind":"kickoff"}})")), "/goal ");
  EXPECT_EQ(goal_progress_text(parse(R"({"goal":{"kind":"other"}})")), std::nullopt);
  // The goal must be an object inside the event. A bare string in its place gives no text, and
  // neither does a kind at the top level, as in the next check.
  EXPECT_EQ(goal_progress_text(parse(R"({"goal":"continue"})")), std::nullopt);
  EXPECT_EQ(goal_progress_text(parse(R"({"kind":"continue"})")), std::nullopt);
}

// The failed rows differ just in the type and value of interrupted: the boolean true alone counts.
// For cancelled, an empty stopped object still gives Cancelled, while null or no stopped gives
// none. The last row shows that a known reason has no effect in another state.
TEST(StopTexts, JobStopKind) {
  const struct {
    const char* state;
    const char* run;
    std::optional<StopKind> kind;
  } cases[] = {
      {"failed", R"({"stopped":{"interrupted":true}})", StopKind::CutOff},
      {"failed", R"({"stopped":{"interrupted":false}})", std::nullopt},
      {"failed", R"({"stopped":{"interrupted":"yes"}})", std::nullopt},
      {"cancelled", R"({})", std::nullopt},
      {"cancelled", R"({"stopped":null})", std::nullopt},
      {"cancelled", R"({"stopped":{}})", StopKind::Cancelled},
      {"cancelled", R"({"stopped":{"reason":"time_limit"}})", StopKind::TimeLimit},
      {"cancelled", R"({"stopped":{"reason":"lost"}})", StopKind::CutOff},
      {"cancelled", R"({"stopped":{"reason":"member"}})", StopKind::CutOff},
      {"cancelled", R"({"stopped":{"reason":"account"}})", StopKind::CutOff},
      {"cancelled", R"({"stopped":{"reason":"account_deleted"}})", StopKind::CutOff},
      {"cancelled", R"({"stopped":{"reason":"user"}})", StopKind::Cancelled},
      {"cancelled", R"({"stopped":{"reason":5}})", StopKind::Cancelled},
      {"done", R"({"stopped":{"reason":"time_limit"}})", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(job_stop_kind(c.state, parse(c.run)), c.kind) << c.state << " " << c.run;
  EXPECT_EQ(stopped_at_step_text(3), "중지 · 3단계까지 함");
  // Zero steps has a sentence of its own instead of a count of 0.
  EXPECT_EQ(stopped_at_step_text(0), "중지 · 작업 단계 전에 중지함");
}

// Paths made of slashes alone, and the empty path, end in the word "folder". The backslash is not
// treated as a separator, so the last row comes back unchanged.
TEST(FolderLabel, LastPart) {
  const struct {
    const char* folder;
    const char* label;
  } cases[] = {
      {"/home/u/proj/", "proj"},
      {"/home/u/proj", "proj"},
      {"/", "folder"},
      {"", "folder"},
      {"///", "folder"},
      {"proj", "proj"},
      {"C:\\work\\proj", "C:\\work\\proj"},
  };
  for (const auto& c : cases) {
    wire::RunnerInfo info;
    info.folder = c.folder;
    EXPECT_EQ(folder_label(info), c.label) << c.folder;
  }
}

// The read-only card is fetched by itself because mode_change_choices does not contain it. The
// choices are checked by position, so their order is part of what is tested.
TEST(ModeChange, Cards) {
  const ModeChangeInfo read_only = mode_change_info(Mode::ReadOnly);
  EXPECT_EQ(read_only.title, "실행 권한을 '읽기 전용'으로 변경하시겠습니까?");
  EXPECT_EQ(read_only.mode, "read_only");
  EXPECT_EQ(read_only.no_label, "아니오, 지금대로 둡니다");
  EXPECT_EQ(read_only.yes_label, "예, 이해했고 허용합니다");
  EXPECT_TRUE(read_only.cautious);
  EXPECT_EQ(read_only.lines,
            std::vector<std::string>{"명령을 돌리지 않습니다. 파일 읽기·찾기만 합니다."});

  const std::vector<ModeChangeInfo> choices = mode_change_choices();
  // ASSERT ends the test here if the size is wrong; with EXPECT, the indexing below could read
  // past the end of the vector.
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0].mode, "ask");
  EXPECT_TRUE(choices[0].cautious);
  EXPECT_EQ(choices[0].lines.size(), 2u);
  EXPECT_EQ(choices[1].mode, "allowlist");
  EXPECT_FALSE(choices[1].cautious);
  EXPECT_EQ(choices[1].lines.size(), 3u);
  EXPECT_EQ(choices[2].mode, "auto");
  EXPECT_EQ(choices[2].title, "실행 권한을 '전체 자동 실행'으로 변경하시겠습니까?");
  // Stops for the same reason before lines[1] is read.
  ASSERT_EQ(choices[2].lines.size(), 4u);
  EXPECT_EQ(choices[2].lines[1],
            "컴퓨터 전체를 지우거나 끄는 명령과 이 러너 자신까지 끄는 명령은 돌리지 않습니다.");
  // The three choices share their closing line. The read-only card above is compared whole and has
  // a single line without it.
  for (const auto& card : choices)
    EXPECT_EQ(card.lines.back(), "이 설정으로 생기는 결과는 설정한 사람의 책임입니다.");
}

TEST(LostReasonLabel, Words) {
  EXPECT_EQ(lost_reason_label("big"), "크기 상한 초과");
  EXPECT_EQ(lost_reason_label("secret"), "비밀 파일");
  EXPECT_EQ(lost_reason_label("unreadable"), "읽지 못한 파일");
  // The table is searched by exact word, so capitals and the empty string both get the general
  // text.
  EXPECT_EQ(lost_reason_label("BIG"), "복원 실패");
  EXPECT_EQ(lost_reason_label(""), "복원 실패");
}

}  // namespace
}  // namespace remote

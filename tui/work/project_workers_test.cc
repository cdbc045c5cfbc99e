/*
 * Runs the project workers on the test thread against an in-memory chat server and checks which
 * project opens, with which note, or which picker or error comes instead. The fixture's server
 * starts with three projects, and a test adds repositories, conversations, models or failures
 * before it calls a worker. Workers are called directly and not spawned, so their events are all
 * in the channel when the call returns.
 */
#include "tui/work/project_workers.h"

#include <gtest/gtest.h>

#include "tui/work/test_screen.h"

namespace tui {
namespace {

using namespace testing_support;
using test::parse;

class ProjectWorkers : public test::ServerScreenTest {
 protected:
  // Tests count on this set: 1 is the sole default, 7 and 12 are ordinary projects, and a full
  // list has three rows.
  ProjectWorkers() {
    chat.add_project(personal_project(1, "기본", true));
    chat.add_project(personal_project(7, "앱"));
    chat.add_project(personal_project(12, "열둘"));
  }
  // The origin has to equal the URL that tests pass to register_repo; otherwise the match finds
  // nothing.
  RepoFacts git_facts() {
    RepoFacts f;
    f.git = remote::wire::GitInfo{};
    f.git->origin = "https://git.example/org/app.git";
    return f;
  }
  // The repository facts are always filled in, so a test without a registered repository also goes
  // through the match and finds none. Folder and conversations stay empty, so nothing is continued
  // unless a test sets them.
  RememberedProjectJob remembered(std::string choice, bool from_flag = false) {
    RememberedProjectJob job;
    job.tx = channel.first;
    job.client = client;
    job.choice = std::move(choice);
    job.from_flag = from_flag;
    job.namespace_name = "default";
    job.facts = git_facts();
    return job;
  }
  // The one event the worker posted.
  UiEvent only_event() {
    // Reading drains the channel, so a test may call this once after each worker. With no event a
    // blank Notice is returned, and a std::get for another type then throws and fails the test.
    std::vector<UiEvent> events = posted();
    EXPECT_EQ(events.size(), 1u);
    return events.empty() ? UiEvent(ev::Notice{}) : std::move(events.front());
  }
};

TEST_F(ProjectWorkers, TheRepositorysProjectWinsOverTheRememberedDefaultButNotOverTheFlag) {
  chat.register_repo(git_repo(7, "https://git.example/org/app.git"));
  remembered_project_worker(remembered("1"));
  const auto opened = std::get<ev::ProjectOpened>(only_event());
  EXPECT_EQ(opened.project_id, "7");
  EXPECT_EQ(opened.project, "앱");
  ASSERT_TRUE(opened.note);
  EXPECT_TRUE(opened.note->starts_with("이 폴더의 저장소가 등록된 ")) << *opened.note;

  // A remembered project of the user's own choice stays (the repository
  // match keeps it).
  remembered_project_worker(remembered("12"));
  EXPECT_EQ(std::get<ev::ProjectOpened>(only_event()).project_id, "12");

  // The number of match queries is taken before the flagged run and compared after it, so a single
  // extra query would show.
  const size_t asked = chat.match_queries().size();
  remembered_project_worker(remembered("12", /*from_flag=*/true));
  const auto flagged = std::get<ev::ProjectOpened>(only_event());
  EXPECT_EQ(flagged.project_id, "12");
  EXPECT_EQ(flagged.note, std::nullopt) << "a number gets no name-clash note";
  EXPECT_EQ(chat.match_queries().size(), asked) << "--project does not ask the repository";
}

TEST_F(ProjectWorkers, ARememberedProjectThatIsGoneFallsBackToTheDefault) {
  // No repository is registered here, so the match decides nothing and the worker goes on to
  // project 99, which does not exist.
  remembered_project_worker(remembered("99"));
  const auto opened = std::get<ev::ProjectOpened>(only_event());
  EXPECT_EQ(opened.project_id, "1");
  EXPECT_EQ(opened.note, "기억한 프로젝트를 열 수 없어 기본 프로젝트로 엽니다.");
}

TEST_F(ProjectWorkers, AFlaggedProjectThatIsGoneFailsWithTheServersError) {
  // The same missing project as above, but from the flag: no fallback is allowed and the error
  // reaches the screen.
  remembered_project_worker(remembered("99", true));
  const auto failed = std::get<ev::ProjectOpenFailed>(only_event());
  EXPECT_NE(failed.error.find("프로젝트를 찾지 못했습니다"), std::string::npos) << failed.error;
}

TEST_F(ProjectWorkers, WithContinueTheFoldersLastConversationOpensToo) {
  chat.add_conversation(100, R"({"id":5,"title":"지난 대화"})",
                        R"({"conversation":{"title":"지난 대화"},"turns":[{"id":1,"seq":0}]})");
  // The flag skips the repository step, so the worker goes straight to opening project 7 and then
  // to the conversation.
  RememberedProjectJob job = remembered("7", true);
  job.continue_last = true;
  job.folder = "/home/kim/app";
  // The key is the namespace id, "@" and the folder. The id 100 must be the namespace that the
  // server answers with, which the first event confirms below.
  job.conv = {{"100@/home/kim/app", 5}};
  // The worker gets a copy, so the same job can be changed and run again further down.
  remembered_project_worker(job);
  std::vector<UiEvent> events = posted();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<ev::ProjectOpened>(events[0]).namespace_id, 100u);
  const auto& conversation = std::get<ev::ConversationOpened>(events[1]);
  EXPECT_EQ(conversation.conversation_id, 5u);
  EXPECT_EQ(conversation.title, "지난 대화");

  job.conv.clear();  // nothing remembered for this place: only the project
  remembered_project_worker(job);
  EXPECT_TRUE(std::holds_alternative<ev::ProjectOpened>(only_event()));
}

TEST_F(ProjectWorkers, WithoutAChoiceTheDefaultOpensElseThePicker) {
  // Empty facts match no repository, so the default project decides.
  open_project_worker({channel.first, client, {}, "default"});
  EXPECT_EQ(std::get<ev::ProjectOpened>(only_event()).project_id, "1");

  // A second server with two projects and no default. The events still come through the fixture's
  // channel.
  TestServer bare;
  ChatServer none{bare};
  none.add_project(personal_project(3, "가"));
  none.add_project(personal_project(4, "나"));
  auto other = std::make_shared<orvo::client::Client>(
      orvo::client::new_client(bare.url(), "orvo_session=t", 5).value());
  open_project_worker({channel.first, other, {}, "default"});
  const auto picker = std::get<ev::ProjectPickerOpened>(only_event());
  ASSERT_EQ(picker.rows.size(), 2u);
  EXPECT_EQ(picker.rows[1].id, "4");

  TestServer empty;
  ChatServer nothing{empty};
  auto third = std::make_shared<orvo::client::Client>(
      orvo::client::new_client(empty.url(), "orvo_session=t", 5).value());
  // Without any project the answer is a picker with no rows, not a failure: the user can still
  // type a new name there.
  open_project_worker({channel.first, third, {}, "default"});
  EXPECT_TRUE(std::get<ev::ProjectPickerOpened>(only_event()).rows.empty());
}

TEST_F(ProjectWorkers, SeveralRegisteredProjectsOpenTheirPicker) {
  chat.register_repo(git_repo(7, "https://git.example/org/app.git"));
  chat.register_repo(git_repo(12, "https://git.example/org/app.git"));
  // Two projects share one origin, so none is opened. The event carries the two candidates and,
  // beside them, all three projects.
  open_project_worker({channel.first, client, git_facts(), "default"});
  const auto found = std::get<ev::RepoProjectsFound>(only_event());
  EXPECT_EQ(found.registered.size(), 2u);
  EXPECT_EQ(found.all.size(), 3u);
}

TEST_F(ProjectWorkers, SwitchingByNumberOrName) {
  struct Case {
    std::string text;
    std::optional<std::string> id;  // none: refused
  };
  // A number, a name with spaces around it, an empty text, and twenty nines. The last is above
  // 18446744073709551615, the largest 64-bit value, and must be refused rather than wrap round to
  // another id.
  for (const Case& c : {Case{"12", "12"}, Case{" 열둘 ", "12"}, Case{"", std::nullopt},
                        Case{"99999999999999999999", std::nullopt}}) {
    switch_project_worker({channel.first, client, c.text, "default"});
    const UiEvent e = only_event();
    if (c.id) {
      EXPECT_EQ(std::get<ev::ProjectOpened>(e).project_id, *c.id) << c.text;
    } else {
      EXPECT_TRUE(std::holds_alternative<ev::ProjectOpenFailed>(e)) << c.text;
    }
  }
  switch_project_worker({channel.first, client, "", "default"});
  EXPECT_EQ(std::get<ev::ProjectOpenFailed>(only_event()).error,
            "프로젝트 이름이나 번호를 적습니다");
}

TEST_F(ProjectWorkers, ANameThatAnotherProjectBearsGetsTheNote) {
  // Project 20 bears the same name as the personal project 7. The name opens 7, and the note has
  // to show how to reach the other one.
  chat.add_project(group_project(20, "앱", "팀"));
  switch_project_worker({channel.first, client, "앱", "default"});
  const auto opened = std::get<ev::ProjectOpened>(only_event());
  EXPECT_EQ(opened.project_id, "7");
  ASSERT_TRUE(opened.note);
  EXPECT_NE(opened.note->find("--project 20"), std::string::npos) << *opened.note;
}

TEST_F(ProjectWorkers, ModelsAndTheDefaultOnlyWhenNoneIsChosen) {
  chat.set_models(R"({"models":[{"id":"m1","label":"M1"}],"default_model":"m1"})");
  // The two flags are no_local_runner and no_model_chosen. With the second set, the list comes
  // first and the default model after it.
  models_worker({channel.first, client, true, true});
  std::vector<UiEvent> events = posted();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<ev::ModelList>(events[0]).rows.size(), 1u);
  EXPECT_EQ(std::get<ev::DefaultModel>(events[1]).model, "m1");

  // With a model chosen the list is the sole event; only_event fails if a DefaultModel follows.
  models_worker({channel.first, client, true, false});
  EXPECT_TRUE(std::holds_alternative<ev::ModelList>(only_event()));

  server.on("GET", "/api/models", error_answer(500, "x"));
  models_worker({channel.first, client, true, false});
  EXPECT_TRUE(std::get<ev::ModelList>(only_event()).rows.empty()) << "a failure is an empty list";
}

TEST_F(ProjectWorkers, AWorkerWhoseScreenEndedEndsQuietly) {
  auto [tx, rx] = event_channel();
  { EventReceiver gone = std::move(rx); }
  // The worker does not look at the channel before it works, so the namespace is still requested
  // once and just the event is lost.
  switch_project_worker({tx, client, "12", "default"});
  EXPECT_EQ(chat.namespace_bodies().size(), 1u) << "the work was done, its event dropped";
}

}  // namespace
}  // namespace tui

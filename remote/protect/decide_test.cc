/*
 * Runs the protection decision against a fake host whose answers come from tables, so no real
 * process, container or compose project is touched. A test fills the tables, passes a command line
 * through the real parser and check_targets, and compares the whole refusal text, or no value when
 * the command may run. Other tests call the compose and folder checks directly. Because full
 * messages are compared, a change of wording in the decision code has to be repeated here.
 */
#include "remote/protect/decide.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace remote::protect {
namespace {

// A computer described by tables; every question it is not told about is
// answered as "cannot tell".
class FakeHost : public HostServices {
 public:
  // The folder behind the ownership tests; its last part also makes "app" the default compose
  // project name.
  std::string folder = "/work/app";
  std::set<std::string> created;
  std::set<uint32_t> started;
  std::set<uint32_t> runner;
  std::map<std::string, HostLookup<ContainerInfo>> containers;
  std::map<std::string, HostLookup<VolumeInfo>> volumes;
  // Given back whatever files or directory are asked about, so the tests control the name but not
  // how it is derived.
  std::optional<std::string> compose_name;
  std::map<std::string, std::vector<std::string>> project_dirs;
  std::map<uint32_t, HostLookup<ProcessInfo>> processes;
  std::map<std::string, std::vector<uint32_t>> names, ports, pid_files;
  // Logs only process_info calls, in order, which lets a test count how often a process is looked
  // up.
  std::vector<std::string> asked;

  std::string work_folder() override { return folder; }
  bool created_here(const std::string& name) override { return created.contains(name); }
  bool started_here(uint32_t pid) override { return started.contains(pid); }
  bool runner_itself(uint32_t pid) override { return runner.contains(pid); }
  HostLookup<ContainerInfo> inspect_container(const std::string& name) override {
    auto it = containers.find(name);
    // A container absent from the table counts as not existing, which the decision lets through;
    // volumes and processes behave alike. To get "cannot tell", a test has to store Unknown
    // itself.
    return it == containers.end() ? HostLookup<ContainerInfo>{NotFound{}} : it->second;
  }
  HostLookup<VolumeInfo> inspect_volume(const std::string& name) override {
    auto it = volumes.find(name);
    return it == volumes.end() ? HostLookup<VolumeInfo>{NotFound{}} : it->second;
  }
  std::optional<std::string> compose_project_name(const std::vector<std::string>&,
                                                  const std::optional<std::string>&) override {
    return compose_name;
  }
  std::optional<std::vector<std::string>> compose_project_dirs(const std::string& p) override {
    return lookup(project_dirs, p);
  }
  HostLookup<ProcessInfo> process_info(uint32_t pid) override {
    asked.push_back("info " + std::to_string(pid));
    auto it = processes.find(pid);
    return it == processes.end() ? HostLookup<ProcessInfo>{NotFound{}} : it->second;
  }
  std::optional<std::vector<uint32_t>> find_processes(const std::string& p, bool, bool) override {
    return lookup(names, p);
  }
  std::optional<std::vector<uint32_t>> port_pids(const std::string& p) override {
    return lookup(ports, p);
  }
  std::optional<std::vector<uint32_t>> pid_file_pids(const std::string& p,
                                                     const std::vector<std::string>&) override {
    return lookup(pid_files, p);
  }

 private:
  // Backs the questions about project directories, process names, ports and PID files. A missing
  // key gives no value, which the decision refuses, while a key stored with an empty list is a
  // known answer with nothing in it.
  template <class V>
  static std::optional<V> lookup(const std::map<std::string, V>& table, const std::string& key) {
    auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    return it->second;
  }
};

// A process with no known folder and a command line that names a different one, so neither
// ownership test can accept it.
ProcessInfo stranger() {
  return {std::nullopt, "/usr/bin/node /srv/other/server.js"};
}

TEST(CheckTargetsTest, Processes) {
  FakeHost host;
  // PID 100 is described as a stranger on purpose: it passes only because being started here is
  // tested before its details are read.
  host.started = {100};
  host.processes[100] = stranger();
  host.processes[200] = ProcessInfo{std::nullopt, "/usr/bin/node /work/app/server.js"};
  host.processes[300] = ProcessInfo{"/work/app/sub", "/usr/bin/python3"};
  host.processes[400] = stranger();
  host.processes[500] = Unknown{};
  // "/work/application" begins with "/work/app", so this row fails if the folder match stops
  // checking where the path ends.
  host.processes[600] = ProcessInfo{std::nullopt, "/usr/bin/node /work/application/x.js"};
  // Both runner processes sit in the work folder and would pass the folder test; they are refused
  // only because the runner test comes earlier.
  host.processes[700] = ProcessInfo{"/work/app", "/usr/bin/orvo connect"};
  host.processes[701] = ProcessInfo{"/work/app", "/usr/bin/orvo connect"};
  host.runner = {700, 701};
  // Starts with the full stop that follows the closing bracket, so the rows below end their own
  // text at ")".
  const std::string advice =
      ". 이 폴더에서 띄운 프로세스의 PID 만 kill <PID> 로 끄고, 포트가 겹치면 이 앱의 포트를 "
      "다른 값으로 바꾸세요";
  // Rows differ in how far they get. "pkill node" and the PID file reach the host and find no
  // table entry, whereas "kill $(foo)" is blocked by the parser, so it shows no detail and the
  // other advice.
  struct Row {
    const char* command;
    std::optional<std::string> refusal;
  } rows[] = {
      {"kill 100", std::nullopt},  // started here
      // The runner runs in the folder, but is never stopped by its commands.
      {"kill -9 700",
       "이 러너는 이 명령을 돌리지 않습니다(이 러너 자신의 프로세스라 막았습니다: PID 700)" +
           advice},
      {"nohup kill 701",
       "이 러너는 이 명령을 돌리지 않습니다(이 러너 자신의 프로세스라 막았습니다: PID 701)" +
           advice},
      {"kill 200", std::nullopt},  // its command line names the folder
      {"kill 300", std::nullopt},  // runs inside the folder
      {"kill 999", std::nullopt},  // gone
      {"kill 400",
       "이 러너는 이 명령을 돌리지 않습니다(다른 작업의 프로세스라 막았습니다: "
       "PID 400 는 이 폴더 밖에서 띄운 것)" +
           advice},
      {"kill 600",
       "이 러너는 이 명령을 돌리지 않습니다(다른 작업의 프로세스라 막았습니다: "
       "PID 600 는 이 폴더 밖에서 띄운 것)" +
           advice},
      {"kill 500",
       "이 러너는 이 명령을 돌리지 않습니다(프로세스가 이 폴더에서 띄운 것인지 "
       "확인하지 못해 막았습니다: PID 500)" +
           advice},
      {"pkill node",
       "이 러너는 이 명령을 돌리지 않습니다(끌 프로세스를 확인하지 못해 막았습니다: "
       "node)" +
           advice},
      {"kill $(cat /etc/x.pid)",
       "이 러너는 이 명령을 돌리지 않습니다(끌 프로세스를 미리 알 수 "
       "없어 막았습니다: /etc/x.pid 는 이 폴더 안의 PID 파일이 아님)" +
           advice},
      {"kill $(foo)",
       "이 러너는 이 명령을 돌리지 않습니다(끌 프로세스를 미리 알 수 없어 "
       "막았습니다). pgrep 이나 lsof -ti:<포트> 로 PID 를 확인한 뒤 이 폴더에서 "
       "띄운 것만 kill <PID> 로 끄세요"},
      {"ls", std::nullopt},
  };
  // The rows share one host, which works because a check changes nothing in the tables and only
  // adds to the log.
  for (const auto& row : rows) {
    EXPECT_EQ(check_targets(row.command, Shell::Sh, host), row.refusal) << row.command;
  }
}

// PID 200 arrives twice, once as a number and once through port 3000. The single log entry shows
// that duplicates are removed before the host is asked.
TEST(CheckTargetsTest, SameProcessNamedTwiceIsAskedOnce) {
  FakeHost host;
  host.ports[":3000"] = {200};
  host.processes[200] = ProcessInfo{std::nullopt, "/work/app/bin/server"};
  EXPECT_EQ(check_targets("kill 200 $(lsof -ti:3000)", Shell::Sh, host), std::nullopt);
  EXPECT_EQ(host.asked, std::vector<std::string>{"info 200"});
}

TEST(CheckTargetsTest, WindowsAdviceAndBlocks) {
  FakeHost host;
  host.processes[400] = stranger();
  // The same refusal as under Sh, but the advice switches to Stop-Process.
  EXPECT_EQ(check_targets("Stop-Process -Id 400", Shell::PowerShell, host),
            "이 러너는 이 명령을 돌리지 않습니다(다른 작업의 프로세스라 막았습니다: PID 400 는 "
            "이 폴더 밖에서 띄운 것). 이 대화에서 띄운 프로세스의 PID 만 Stop-Process -Id <PID> "
            "로 끄고, 포트가 겹치면 이 앱의 포트를 다른 값으로 바꾸세요");
  // Docker refusals use one advice text for every shell. The host holds no docker entries here, as
  // a prune is refused before any target is looked up.
  EXPECT_EQ(check_targets("docker system prune", Shell::Cmd, host),
            "이 러너는 이 명령을 돌리지 않습니다(이 폴더 밖의 멈춘 컨테이너·볼륨까지 지우는 "
            "명령이라 막았습니다). 이 폴더에서 만든 컨테이너·볼륨 이름을 직접 적어 지우세요");
  EXPECT_EQ(check_targets("docker rm $(docker ps -q)", Shell::Sh, host),
            "이 러너는 이 명령을 돌리지 않습니다(지우거나 멈출 컨테이너·볼륨을 미리 알 수 없어 "
            "막았습니다). 컨테이너·볼륨 이름을 명령에 직접 적으세요(이 폴더에서 만든 것만 됩니다)");
}

// Repeats the advice text because the constant in the decision code has internal linkage and
// cannot be reached from here.
constexpr std::string_view kA5 =
    "지우거나 멈추지 말고, 이 폴더의 compose 에서 container_name·볼륨 이름·포트를 다른 값으로 "
    "바꿔 새로 띄우세요(이 폴더에서 만든 것만 지우고 멈출 수 있습니다)";
// Wraps a reason and its detail in the fixed opening and the advice, which defaults to the one
// most container refusals end with.
std::string refusal(std::string_view inner, std::string_view advice = kA5) {
  return "이 러너는 이 명령을 돌리지 않습니다(" + std::string(inner) + "). " + std::string(advice);
}

TEST(CheckTargetsTest, ContainersAndVolumes) {
  FakeHost host;
  host.containers["web"] = Unknown{};
  // Three ways to be ours: "mine" is recorded by name, "byid" by its id "c2", and "composed" by
  // its compose directory alone.
  host.containers["mine"] = ContainerInfo{"c1", "/mine", std::nullopt};
  host.containers["byid"] = ContainerInfo{"c2", "/byid", std::nullopt};
  host.containers["composed"] = ContainerInfo{"c3", "/composed", "/work/app"};
  host.containers["theirs"] = ContainerInfo{"c4", "/theirs", "/srv/other"};
  host.created = {"mine", "c2", "app"};
  // "data" passes through its project: "app" has no containers left, but it is the folder's
  // default project name. "db" fails the same test because nothing ties "other" to this folder.
  host.volumes["data"] = VolumeInfo{"app"};
  host.volumes["db"] = VolumeInfo{"other"};
  host.volumes["loose"] = VolumeInfo{};
  host.volumes["gone?"] = Unknown{};
  // An empty list says the project is known and has no containers. "unknown" has no entry at all
  // and is refused as undeterminable.
  host.project_dirs["app"] = {};
  host.project_dirs["other"] = {};
  host.project_dirs["shared"] = {"/work/app", "/srv/shop"};
  struct Row {
    const char* command;
    std::optional<std::string> refusal;
  } rows[] = {
      {"docker rm nothing-here", std::nullopt},
      {"docker rm mine byid composed", std::nullopt},
      {"docker rm web",
       refusal("컨테이너가 이 폴더에서 만든 것인지 확인하지 못해 막았습니다: web")},
      {"docker stop theirs", refusal("다른 작업의 컨테이너·볼륨이라 막았습니다: theirs 은 이 폴더 "
                                     "밖에서 만든 것")},
      {"docker volume rm data", std::nullopt},
      {"docker volume rm db", refusal("다른 작업의 컨테이너·볼륨이라 막았습니다: other 프로젝트는 "
                                      "이 폴더의 것이 아님")},
      {"docker volume rm loose", refusal("다른 작업의 컨테이너·볼륨이라 막았습니다: loose 은 이 "
                                         "폴더에서 만든 볼륨이 아님")},
      {"docker volume rm 'gone?'",
       refusal("볼륨이 이 폴더에서 만든 것인지 확인하지 못해 막았습니다: gone?")},
      {"docker compose down", std::nullopt},  // no project reported
      {"docker compose -p app down", std::nullopt},
      {"docker compose -p shared down",
       refusal("다른 폴더가 같은 compose 프로젝트 이름을 쓰고 있어 막았습니다: shared",
               "compose 파일의 name: 이나 -p 로 이 폴더만의 프로젝트 이름을 주고, "
               "container_name·볼륨 이름·포트도 겹치지 않게 바꾸세요")},
      {"docker compose -p unknown down",
       refusal("compose 프로젝트가 이 폴더의 것인지 확인하지 못해 막았습니다: unknown")},
      {"docker compose -f ../x/compose.yml down",
       refusal("다른 작업의 컨테이너·볼륨이라 막았습니다: 이 폴더 밖의 compose 파일")},
      {"cd /srv/shop && docker compose down",
       refusal("다른 작업의 컨테이너·볼륨이라 막았습니다: 이 폴더 밖의 compose 파일")},
  };
  // In the "cd /srv/shop" row the command names no file; the refusal comes from the folder that
  // the parser carries into the compose target.
  for (const auto& row : rows) {
    EXPECT_EQ(check_targets(row.command, Shell::Sh, host), row.refusal) << row.command;
  }
}

// Shows what strict adds for a project without containers: "web" passes the loose check but needs
// a link to this folder in the strict one.
TEST(CheckComposeProjectTest, StrictEmptyProjectNeedsThisFoldersName) {
  FakeHost host;
  host.project_dirs["app"] = {};
  host.project_dirs["web"] = {};
  EXPECT_EQ(check_compose_project("app", true, host), std::nullopt);  // the default name
  EXPECT_NE(check_compose_project("web", true, host), std::nullopt);
  EXPECT_EQ(check_compose_project("web", false, host), std::nullopt);
  // The answer for "web" flips once the folder's own configuration reports that name, so this must
  // come after the refusal above.
  host.compose_name = "web";
  EXPECT_EQ(check_compose_project("web", true, host), std::nullopt);
  // An empty project name must leave no ": " before the closing bracket.
  host.project_dirs[""] = {"/elsewhere"};
  EXPECT_EQ(check_compose_project("", false, host),
            refusal("다른 폴더가 같은 compose 프로젝트 이름을 쓰고 있어 막았습니다",
                    "compose 파일의 name: 이나 -p 로 이 폴더만의 프로젝트 이름을 주고, "
                    "container_name·볼륨 이름·포트도 겹치지 않게 바꾸세요"));
}

TEST(FolderTestsTest, CaseAndSlashesOnWindowsPaths) {
  // Covers separator, case, the "\\?\" prefix and a trailing slash on the folder; each pair should
  // reduce to the same spelling.
  EXPECT_TRUE(is_within("C:\\Work\\App\\server.exe", "c:/work/app"));
  EXPECT_FALSE(is_within("c:/work/application", "c:/work/app"));
  EXPECT_TRUE(is_within("\\\\?\\C:\\Work\\App", "c:/work/app/"));
  EXPECT_FALSE(is_within("/Work/App/x", "/work/app"));  // POSIX paths keep their case
  EXPECT_FALSE(is_within("/anything", ""));
  EXPECT_TRUE(mentions_folder("node C:\\Work\\App\\main.js", "c:/work/app"));
  EXPECT_TRUE(mentions_folder("--root=/work/app,x", "/work/app"));
  EXPECT_FALSE(mentions_folder("/work/apps/x", "/work/app"));
  // The first hit is a sibling folder, so the search has to go on to the second.
  EXPECT_TRUE(mentions_folder("/work/apps /work/app", "/work/app"));
  EXPECT_EQ(default_compose_project("C:\\Work\\My App.v2\\"), "myappv2");
}

}  // namespace
}  // namespace remote::protect

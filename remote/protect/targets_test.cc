/*
 * Pins down how command lines are read, passing them as plain text. Three tables feed one
 * parameterized test, which parses a row's command for its shell and compares the describe() text,
 * so targets, their order and the block kind are checked together. That text leaves out the
 * folders, so a separate test reads them from the result itself. The last test turns to the
 * opposite question, which containers and volumes a docker command creates, judged from its text
 * and, for created_resources, from what it printed.
 */
#include "remote/protect/targets.h"

#include <gtest/gtest.h>

#include "remote/protect/docker.h"

namespace remote::protect {
namespace {

// One row of a table. An empty expected text means neither a target nor a block. Both can appear
// together, with the block last: "pkill $NAME" gives "name $NAME; block processes".
struct Case {
  Shell shell;
  const char* command;
  const char* expected;  // describe() of the result
};

// Holds no state, so rows cannot affect one another. The instantiations below share it and need
// different prefixes to keep their test names apart.
class TargetsTest : public ::testing::TestWithParam<Case> {};

TEST_P(TargetsTest, ListsWhatTheCommandStopsOrRemoves) {
  const Case& c = GetParam();
  // The command is printed on failure because a generated test name carries just the row's index.
  EXPECT_EQ(describe(parse_targets(c.command, c.shell)), c.expected) << c.command;
}

constexpr Shell kSh = Shell::Sh;
constexpr Shell kPs = Shell::PowerShell;
constexpr Shell kCmd = Shell::Cmd;

// An id must fit 32 bits, so 99999999999 blocks instead of wrapping to some other process. A
// command substitution becomes a target when its source is understood: "lsof -ti:3000" prints bare
// ids and gives the port, while "lsof -i :3000" prints a table and blocks. Variables are traced to
// their assignment, so "$PID" set from "cat app.pid" gives the PID file and an unset one blocks.
// One block kind is kept, and the last two rows show the later command deciding it: kill then
// prune gives prune, the reverse gives processes.
INSTANTIATE_TEST_SUITE_P(
    Posix, TargetsTest,
    ::testing::Values(
        Case{kSh, "ls -la", ""}, Case{kSh, "kill -9 1234 5678", "pid 1234; pid 5678"},
        Case{kSh, "kill -s TERM 1234", "pid 1234"}, Case{kSh, "kill -- -1234", "block processes"},
        Case{kSh, "kill -1", "block processes"}, Case{kSh, "kill 0", "block processes"},
        Case{kSh, "kill 99999999999", "block processes"}, Case{kSh, "kill", ""},
        Case{kSh, "kill -TERM", ""}, Case{kSh, "kill %1", ""}, Case{kSh, "kill $!", ""},
        Case{kSh, "kill $(lsof -ti:3000)", "port :3000"},
        Case{kSh, "kill $(lsof -i :3000)", "block processes"},
        Case{kSh, "kill $(lsof -t -i tcp:8080)", "port tcp:8080"},
        Case{kSh, "kill $(cat server.pid)", "pidfile server.pid"},
        Case{kSh, "kill $(cat)", "block processes"},
        Case{kSh, "kill $(pgrep -f 'node server.js')", "name node server.js +full"},
        Case{kSh, "kill $(pidof node)", "name node +exact"},
        Case{kSh, "kill $(ps aux | grep node | awk '{print $2}')", "block processes"},
        Case{kSh, "PID=$(cat app.pid); kill $PID", "pidfile app.pid"},
        Case{kSh, "export PID=$(pgrep node) && kill -9 $PID", "name node"},
        Case{kSh, "for p in $(pgrep node); do kill $p; done", "name node"},
        Case{kSh, "kill $PID", "block processes"},
        Case{kSh, "pgrep node | xargs kill", "name node"},
        Case{kSh, "xargs kill < pids.txt", "block processes"},
        Case{kSh, "pkill -f 'vite --port 5173'", "name vite --port 5173 +full"},
        Case{kSh, "pkill -u alice node", "name node"},
        Case{kSh, "killall node", "name node +exact"},
        Case{kSh, "pkill $NAME", "name $NAME; block processes"},
        Case{kSh, "pkill -9", "block processes"}, Case{kSh, "fuser -k 3000/tcp", "block processes"},
        Case{kSh, "fuser 3000/tcp", ""}, Case{kSh, "slay x", "block processes"},
        Case{kSh, "taskkill /pid 1234 /f", ""},
        Case{kSh, "taskkill /im node.exe", "block processes"},
        Case{kSh, "echo 'a;b' | grep x; kill 7", "pid 7"},
        // A pattern made at run time inside a source names nothing checkable.
        Case{kSh, "N=postgres; kill $(pgrep $N)", "block processes"},
        // An inverted match stops every process the pattern does not name.
        Case{kSh, "pkill --inverse node", "name node; block processes"},
        Case{kSh, "pgrep -v node | xargs kill", "block processes"},
        Case{kSh, "kill $(pgrep -u v node)", "name node"},
        // A PID file named after a folder change is read in that folder.
        Case{kSh, "cd ../other && kill $(cat app.pid)", "pidfile ../other/app.pid"},
        Case{kSh, "kill $(foo); docker system prune", "block prune"},
        Case{kSh, "docker system prune; kill $(foo)", "block processes"}));

// A folder matters just as the place where something is stopped, so a change of folder alone must
// leave the list empty.
TEST(TargetsTest, FoldersFollowFolderChangesOnlyWhenSomethingIsStopped) {
  auto result = parse_targets("cd app && kill 1234", Shell::Sh);
  EXPECT_EQ(describe(result), "pid 1234");
  // Checked on the field, since the describe() text above is the same with or without the "cd".
  EXPECT_EQ(result.folders, std::vector<std::string>{"app"});
  EXPECT_TRUE(parse_targets("cd src && ls", Shell::Sh).folders.empty());
  EXPECT_EQ(parse_targets("Set-Location web; Stop-Process -Id 5", Shell::PowerShell).folders,
            std::vector<std::string>{"web"});
}

// Here taskkill is read in full, and its image name is expected in lower case: "Node.exe" becomes
// "node.exe". With "/S host" the id belongs to another machine, so pid 1 is still listed but a
// block joins it. In a PowerShell pipeline the first command supplies the victims of Stop-Process:
// a process name, a port or a PID file. A filter between them, as with Where-Object, makes them
// unknown and blocks. Port 70000 blocks because it is past 65535, the largest 16-bit number.
INSTANTIATE_TEST_SUITE_P(
    Windows, TargetsTest,
    ::testing::Values(
        Case{kCmd, "taskkill /PID 1234 /F", "pid 1234"},
        Case{kPs, "taskkill /pid 1234,5678", "pid 1234; pid 5678"},
        Case{kCmd, "taskkill /IM Node.exe", "name node.exe +exact"},
        Case{kCmd, "taskkill /FI \"IMAGENAME eq node.exe\"", "block processes"},
        Case{kCmd, "taskkill /S host /PID 1", "pid 1; block processes"},
        Case{kCmd, "taskkill /F", "block processes"},
        Case{kCmd, "taskkill /PID 0", "block processes"},
        Case{kCmd, "taskkill /PID", "block processes"},
        Case{kPs, "Stop-Process -Id 1234 -Force", "pid 1234"},
        Case{kPs, "Stop-Process 1234", "pid 1234"},
        Case{kPs, "Stop-Process -Name node", "name node +exact"},
        Case{kPs, "Stop-Process -Id $pid", "block processes"},
        Case{kPs, "Stop-Process", "block processes"},
        Case{kPs, "Stop-Process -InputObject $p", "block processes"},
        Case{kPs, "Get-Process node | Stop-Process", "name node +exact"},
        Case{kPs,
             "Get-NetTCPConnection -LocalPort 3000 | Select-Object -ExpandProperty "
             "OwningProcess | Stop-Process",
             "port 3000"},
        Case{kPs, "Get-NetTCPConnection -LocalPort 70000 | Stop-Process", "block processes"},
        Case{kPs, "Get-Content app.pid | Stop-Process", "pidfile app.pid"},
        Case{kPs, "Get-Process | Where-Object CPU -gt 50 | Stop-Process", "block processes"},
        Case{kPs, "Get-ChildItem | Stop-Process", "block processes"},
        Case{kPs, "docker rm web", "container web"},
        Case{kPs, "$env:DOCKER_HOST='tcp://far:2375'; docker rm web",
             "container web; block containers"}));

// Option values must not pass for names: in "docker stop -t 10 web" the 10 belongs to "-t",
// leaving web alone. Names that come from a substitution, a wildcard or xargs block. Pruning
// blocks for system, volume and container, but not for image or network. Compose counts for down,
// up and stop, not for ps or logs. A preceding "cd ../shop" is applied to both parts, so "-f
// dev.yml" is expected as "../shop/dev.yml" with dir "../shop". COMPOSE_FILE is split at its colon
// into two files.
INSTANTIATE_TEST_SUITE_P(
    Docker, TargetsTest,
    ::testing::Values(
        Case{kSh, "docker rm web db", "container web; container db"},
        Case{kSh, "docker rm -f web", "container web"},
        Case{kSh, "docker stop -t 10 web", "container web"},
        Case{kSh, "docker kill -s KILL web", "container web"}, Case{kSh, "docker rm", ""},
        Case{kSh, "docker CONTAINER RM web", "container web"}, Case{kSh, "docker container ls", ""},
        Case{kSh, "docker rm $(docker ps -aq)", "block containers"},
        Case{kSh, "docker rm web-*", "block containers"},
        Case{kSh, "docker ps -q | xargs docker rm", "block containers"},
        Case{kSh, "docker volume rm data cache", "volume data; volume cache"},
        Case{kSh, "docker volume rm $(docker volume ls -q)", "block containers"},
        // Volume names through xargs are as unknown as container names.
        Case{kSh, "docker volume ls -q | xargs docker volume rm", "block containers"},
        Case{kSh, "docker volume ls -q | xargs -r -n 1 docker volume rm -f", "block containers"},
        Case{kSh, "find . -exec docker volume rm {} +", "block containers"},
        Case{kSh, "timeout -s 9 30 docker volume rm data", "volume data"},
        Case{kSh, "docker system prune -a", "block prune"},
        Case{kSh, "docker volume prune", "block prune"},
        Case{kSh, "docker container prune -f", "block prune"}, Case{kSh, "docker image prune", ""},
        Case{kSh, "docker network prune", ""}, Case{kSh, "docker compose down", "compose"},
        Case{kSh, "docker compose -p shop down -v", "compose project=shop"},
        Case{kSh, "docker-compose -f a.yml --file=b.yml up -d", "compose files=a.yml,b.yml"},
        Case{kSh, "docker compose --project-directory ../api stop", "compose dir=../api"},
        Case{kSh, "docker compose --env-file .env.prod down", "compose"},
        Case{kSh, "docker compose ps", ""}, Case{kSh, "docker compose logs -f", ""},
        // Another daemon's containers cannot be checked against this one.
        Case{kSh, "docker --context prod rm web", "container web; block containers"},
        Case{kSh, "docker -H tcp://far:2375 volume rm data", "volume data; block containers"},
        Case{kSh, "DOCKER_HOST=tcp://far docker rm web", "container web; block containers"},
        // The line decides the folder and project the compose command reaches.
        Case{kSh, "cd ../shop && docker compose -f dev.yml down",
             "compose files=../shop/dev.yml dir=../shop"},
        Case{kSh, "COMPOSE_PROJECT_NAME=shop docker compose down", "compose project=shop"},
        Case{kSh, "COMPOSE_FILE=a.yml:b.yml docker compose down", "compose files=a.yml,b.yml"},
        Case{kSh, "COMPOSE_PROJECT_NAME=$P docker compose down", "compose; block containers"}));

TEST(CreatedResourcesTest, NamesAndPrintedIds) {
  const std::string id(64, 'a');
  // One digit and 63 letters make the 64 hex characters of a full container id.
  const std::string digits = "0" + std::string(63, 'b');
  // The line ending "\r\n" must be stripped from the printed id. Vectors compare in order, and the
  // id is expected ahead of the name.
  EXPECT_EQ(created_resources("docker run -d --name web nginx", digits + "\r\n"),
            (std::vector<std::string>{digits, "web"}));
  // Docker prints the volume's name back, and it must be listed once, not twice.
  EXPECT_EQ(created_resources("docker volume create data", "data\n"),
            std::vector<std::string>{"data"});
  // With nothing printed the name comes from the command alone, and "local" is the value of
  // "--driver".
  EXPECT_EQ(created_resources("docker volume create --driver local data", ""),
            std::vector<std::string>{"data"});
  // A name made at run time is left out, not recorded as the text "$NAME".
  EXPECT_EQ(created_resources("docker run --name=$NAME nginx", ""), std::vector<std::string>{});
  // The container would be created on another daemon, so its name is not claimed here.
  EXPECT_EQ(created_resources("docker --context prod run --name web nginx", ""),
            std::vector<std::string>{});
  // An id printed by another command of the line is some other container.
  EXPECT_EQ(created_resources("docker run -d --name web nginx; docker ps -q --no-trunc", id + "\n"),
            std::vector<std::string>{"web"});
  // The output has the form of an id, but listing containers creates none.
  EXPECT_EQ(created_resources("docker ps -q --no-trunc", id), std::vector<std::string>{});
  // Takes no output, so the names come from the text alone. Data is expected before web although
  // the command names web first.
  EXPECT_EQ(planned_resources("docker run --name web nginx && docker volume create data"),
            (std::vector<std::string>{"data", "web"}));
}

}  // namespace
}  // namespace remote::protect

/*
 * Checks the host answers at two levels: the parsers on fixed text, and Provider against real
 * files, sockets, child processes and a fake docker script. Where a result depends on what a child
 * has become, the test asks repeatedly for a limited time; children are killed and reaped in the
 * test that started them. The expectations keep an empty list, nothing found, apart from nullopt,
 * cannot tell.
 */
#include "runner/exec/host_provider.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <future>
#include <thread>

#include <algorithm>
#include <csignal>

#include "os/test_env.h"
#include "testing/process.h"

namespace orvo::hosts {
namespace {

using remote::protect::ContainerInfo;
using remote::protect::NotFound;
using remote::protect::Unknown;
using remote::protect::VolumeInfo;

TEST(HostParsersTest, ContainerInspect) {
  EXPECT_TRUE(std::holds_alternative<Unknown>(read_container_inspect(std::nullopt)));
  // This call and the next share exit code 1, so the error text alone parts NotFound from Unknown.
  EXPECT_TRUE(std::holds_alternative<NotFound>(
      read_container_inspect(HostRun{1, "", "Error: No such container: web\n"})));
  EXPECT_TRUE(std::holds_alternative<Unknown>(
      read_container_inspect(HostRun{1, "", "Cannot connect to the Docker daemon\n"})));
  // The second line must be ignored, and the slash docker puts before the name is kept.
  auto plain = read_container_inspect(HostRun{0, "abc123 /web <no value>\nnext\n", ""});
  ASSERT_TRUE(std::holds_alternative<ContainerInfo>(plain));
  EXPECT_EQ(std::get<ContainerInfo>(plain).id, "abc123");
  EXPECT_EQ(std::get<ContainerInfo>(plain).name, "/web");
  EXPECT_EQ(std::get<ContainerInfo>(plain).compose_dir, std::nullopt);
  // The folder does not exist, so canonical_text hands it back unchanged; its spaces check that
  // only the first two spaces of the line split it.
  auto composed = read_container_inspect(HostRun{0, "abc /db /no/such/dir with space\n", ""});
  EXPECT_EQ(std::get<ContainerInfo>(composed).compose_dir, "/no/such/dir with space");
  EXPECT_TRUE(std::holds_alternative<Unknown>(read_container_inspect(HostRun{0, "\n", ""})));
}

TEST(HostParsersTest, VolumeComposeAndPorts) {
  EXPECT_EQ(std::get<VolumeInfo>(read_volume_inspect(HostRun{0, "<no value>\n", ""})).project,
            std::nullopt);
  EXPECT_EQ(std::get<VolumeInfo>(read_volume_inspect(HostRun{0, " shop \n", ""})).project, "shop");
  EXPECT_EQ(read_compose_config(HostRun{0, R"({"name":"shop","services":{}})", ""}), "shop");
  EXPECT_EQ(read_compose_config(HostRun{0, "name: shop", ""}), std::nullopt);
  // Order and the repeated /a survive, the blank line goes and /b loses its spaces.
  EXPECT_EQ(read_compose_dirs(HostRun{0, "/a\n\n /b \n/a\n", ""}),
            (std::vector<std::string>{"/a", "/b", "/a"}));
  EXPECT_EQ(read_compose_dirs(HostRun{1, "/a", ""}), std::nullopt);

  struct Row {
    const char* text;
    std::optional<uint16_t> port;
    bool tcp, udp;
  } rows[] = {{"3000", 3000, true, true},         {":3000", 3000, true, true},
              {"tcp:8080", 8080, true, false},    {"udp@host:53", 53, false, true},
              {"host:3000", 3000, true, true},    {"70000", std::nullopt, true, true},
              {":http", std::nullopt, true, true}};
  for (const auto& row : rows) {
    auto q = read_port(row.text);
    ASSERT_EQ(q.has_value(), row.port.has_value()) << row.text;
    // A row that expects no port has nothing more to compare; its two flags are only there to fill
    // the row.
    if (!q) continue;
    EXPECT_EQ(q->port, *row.port);
    EXPECT_EQ(q->tcp, row.tcp) << row.text;
    EXPECT_EQ(q->udp, row.udp) << row.text;
  }
  // 0BB8 is 3000 in hexadecimal. Row 0 matches by its local port and row 1 by its remote one; row
  // 2 matches as well but has inode 0 and is left out.
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n"
      "   0: 0100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 "
      "4242 1\n"
      "   1: 0100007F:D431 0100007F:0BB8 01 00000000:00000000 00:00000000 00000000  1000 0 "
      "4343 1\n"
      "   2: 0100007F:0BB8 0100007F:9999 06 00000000:00000000 00:00000000 00000000  0 0 0 1\n";
  EXPECT_EQ(socket_inodes(table, 3000), (std::vector<uint64_t>{4242, 4343}));
  // "x" is no number, 99999999999 is beyond 32 bits and the zero is dropped, which leaves 12 and
  // 13.
  EXPECT_EQ(read_pid_list("12\n+13 x 0 99999999999\n"), (std::vector<uint32_t>{12, 13}));
}

TEST(HostParsersTest, NumberTokensAndImageNames) {
  // 4294967295 is the largest 32-bit value and stays, one more is skipped, and 007 reads as 7.
  EXPECT_EQ(parse_u32_tokens(" 12\t+7 -3 abc 4294967295 4294967296 007\n"),
            (std::vector<uint32_t>{12, 7, 4294967295u, 7}));
  // U+00A0, U+3000 and U+2028 all separate tokens, and a '+' on its own is no number. The last 0
  // stays, since only read_pid_list drops zeros.
  EXPECT_EQ(parse_u32_tokens("1\u00a02\u30003\u2028+ 0000000000000000000009 0"),
            (std::vector<uint32_t>{1, 2, 3, 9, 0}));
  const std::vector<os::ProcessEntry> list = {
      {1, "notepad.exe"},  {2, "Notepad.EXE"}, {3, "notepad2.exe"}, {4, "NODE.EXE"},
      {5, "node.exe.bak"}, {6, ".exe"},        {7, "node"},
  };
  EXPECT_EQ(collect_pids_by_image_name(list, "notepad*"), (std::vector<uint32_t>{1, 2, 3}));
  // Pid 5 stays out because ".exe" is not at the end of its name, while NODE.EXE and a plain node
  // both match.
  EXPECT_EQ(collect_pids_by_image_name(list, "node"), (std::vector<uint32_t>{4, 7}));
  // The name ".exe" is cut to nothing, so it is the one that an empty pattern finds.
  EXPECT_EQ(collect_pids_by_image_name(list, ""), (std::vector<uint32_t>{6}));
  EXPECT_TRUE(image_name_matches("NOTE?AD", list[1]));
}

TEST(HostProviderTest, PidFilesStayInsideTheFolder) {
  testing_support::TempDir dir;
  dir.write("app/run.pid", "4321\n");
  dir.write("outside.pid", "1\n");
  // The work folder is one level below the temporary folder, so outside.pid is a real, readable
  // file that only the folder test keeps out.
  const std::string work = dir.path() + "/app";
  ASSERT_EQ(mkfifo((work + "/fifo.pid").c_str(), 0600), 0);
  Provider host(work, {}, {});
  EXPECT_EQ(host.pid_file_pids("run.pid", {}), (std::vector<uint32_t>{4321}));
  // A missing file inside the folder gives an empty list, while the two outside paths below give
  // none.
  EXPECT_EQ(host.pid_file_pids("missing.pid", {}), std::vector<uint32_t>{});
  EXPECT_EQ(host.pid_file_pids("fifo.pid", {}), std::vector<uint32_t>{});  // never blocks
  EXPECT_EQ(host.pid_file_pids("../outside.pid", {}), std::nullopt);
  EXPECT_EQ(host.pid_file_pids(dir.path() + "/outside.pid", {}), std::nullopt);
}

TEST(HostProviderTest, RealProcessesPortsAndPatterns) {
  testing_support::TempDir dir;
  // A listener in a process group of its own, as another project's server.
  const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port was left at zero, so the system picks a free one and getsockname reads it back.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(sock, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string port = std::to_string(ntohs(addr.sin_port));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);
    fcntl(sock, F_SETFD, 0);  // keep the listener across exec
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(sock);  // the child holds the listener now
  Provider host(dir.path(), {}, {});
  std::optional<std::vector<uint32_t>> on_port;
  // A hundred tries 20 ms apart give the listener about two seconds to show up.
  for (int i = 0; i < 100; ++i) {
    on_port = host.port_pids("tcp:" + port);
    if (on_port && !on_port->empty()) break;
    usleep(20000);
  }
  ASSERT_TRUE(on_port.has_value());
  EXPECT_EQ(*on_port, std::vector<uint32_t>{static_cast<uint32_t>(child)});
  // The number is the same but the protocol is not: with no udp socket on it, the answer is an
  // empty list and not none.
  EXPECT_EQ(host.port_pids("udp:" + port), std::vector<uint32_t>{});
  // Being a child of this process is not enough to count as started here; the second Provider says
  // yes because it was given the pid.
  EXPECT_FALSE(host.started_here(static_cast<uint32_t>(child)));
  EXPECT_TRUE(Provider(dir.path(), {}, {static_cast<uint32_t>(child)})
                  .started_here(static_cast<uint32_t>(child)));
  auto info = host.process_info(static_cast<uint32_t>(child));
  ASSERT_TRUE(std::holds_alternative<remote::protect::ProcessInfo>(info));
  EXPECT_NE(std::get<remote::protect::ProcessInfo>(info).folder, std::nullopt);
  kill(child, SIGKILL);
  // The child must be reaped before the last check: a killed process that nobody has waited for
  // stays in /proc as a zombie.
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(std::holds_alternative<NotFound>(host.process_info(static_cast<uint32_t>(child))));
}

TEST(HostProviderTest, RunnerItselfIsItsProcessThreadsAndGroup) {
  testing_support::TempDir dir;
  Provider host(dir.path(), {}, {});
  EXPECT_TRUE(host.runner_itself(static_cast<uint32_t>(getpid())));
  // A thread id names the runner too.
  std::promise<pid_t> tid;
  std::promise<void> done;
  // The thread waits for done before it ends, so its id still exists while runner_itself is asked
  // about it.
  std::thread thread([&] {
    tid.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
    done.get_future().wait();
  });
  EXPECT_TRUE(host.runner_itself(static_cast<uint32_t>(tid.get_future().get())));
  done.set_value();
  thread.join();
  // A process in the runner's group is protected; one in a group of its own,
  // as the runner starts its commands, is not.
  const pid_t same = fork();
  ASSERT_GE(same, 0);
  // There is no setpgid here, so the child keeps the group it inherited from this process, and
  // exec does not change that.
  if (same == 0) {
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  const pid_t apart = fork();
  ASSERT_GE(apart, 0);
  if (apart == 0) {
    setpgid(0, 0);
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(apart, apart);  // settled whichever side runs first
  EXPECT_TRUE(host.runner_itself(static_cast<uint32_t>(same)));
  EXPECT_FALSE(host.runner_itself(static_cast<uint32_t>(apart)));
  for (pid_t child : {same, apart}) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
}

TEST(HostProviderTest, PgrepFullPattern) {
  testing_support::TempDir dir;
  const std::string marker = "orvo-pgrep-" + std::to_string(getpid());
  // Made before the fork: the forked copy must not allocate, as a lock
  // another thread held at the fork may never be let go there.
  const std::string script = "sleep 30; : " + marker;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The marker is an argument of ":", which does nothing, so it shows in the command line only.
    // Since sleep is not the last command, the shell also has to stay alive and cannot replace
    // itself with sleep.
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Provider host(dir.path(), {}, {});
  std::optional<std::vector<uint32_t>> found;
  for (int i = 0; i < 100; ++i) {
    found = host.find_processes(marker, true, false);
    if (found && !found->empty()) break;
    usleep(20000);
  }
  // The child is ended before the checks, so neither the skip nor a failed expectation leaves it
  // running.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  if (!found) GTEST_SKIP() << "pgrep is not installed";
  EXPECT_NE(std::ranges::find(*found, static_cast<uint32_t>(child)), found->end());
  // Without full the pattern is held against the process name, which is "sh" for the child, so the
  // marker finds nothing. pgrep's exit code 1 must come out as an empty list.
  EXPECT_EQ(host.find_processes(marker, false, true), std::vector<uint32_t>{});
}

TEST(HostProviderTest, FakeDockerAndDrainedPipes) {
  testing_support::TempDir dir;
  const std::string bin = dir.path() + "/bin";
  // The script chooses by its first two arguments. In "inspect --type container --format
  // <template> web" the name is the sixth, hence $6. Other calls, here compose, write 300000 bytes
  // to standard error before the JSON, more than a pipe holds by default on Linux.
  dir.write("bin/docker",
            "#!/bin/sh\n"
            "case \"$1 $2\" in\n"
            "  'inspect --type') [ \"$6\" = web ] && { echo \"c0ffee /web $PWD\"; exit 0; }\n"
            "    echo \"Error: No such container: $6\" >&2; exit 1;;\n"
            "  'volume inspect') echo shop;;\n"
            "  'ps -a') echo \"$PWD\"; echo; echo /elsewhere;;\n"
            "  *) head -c 300000 /dev/zero | tr '\\0' x >&2; echo '{\"name\":\"big\"}';;\n"
            "esac\n");
  chmod((bin + "/docker").c_str(), 0755);
  // The system folders stay on the PATH behind the fake docker, because the script itself needs
  // head and tr.
  os::test_support::ScopedEnv env({{"PATH", bin + ":/usr/bin:/bin"}});
  Provider host(dir.path(), {}, {});
  auto web = host.inspect_container("web");
  ASSERT_TRUE(std::holds_alternative<ContainerInfo>(web));
  // The script printed its own $PWD, so this also shows that helpers are started in the work
  // folder.
  EXPECT_EQ(std::get<ContainerInfo>(web).compose_dir, canonical_text(dir.path()));
  EXPECT_TRUE(std::holds_alternative<NotFound>(host.inspect_container("db")));
  EXPECT_EQ(std::get<VolumeInfo>(host.inspect_volume("data")).project, "shop");
  // The bare echo in the script prints a blank line, which must not become a folder.
  EXPECT_EQ(host.compose_project_dirs("shop"),
            (std::vector<std::string>{canonical_text(dir.path()), "/elsewhere"}));
  // 300 kB of standard error must not stall the run until it is killed.
  EXPECT_EQ(host.compose_project_name({"a.yml"}, std::nullopt), "big");
}

TEST(HostProviderTest, NoDockerMeansCannotTell) {
  testing_support::TempDir dir;
  // The PATH holds only an empty folder, so docker is not found and no program is started. Each
  // answer below must then say unknown or none, not that the object is absent.
  os::test_support::ScopedEnv env({{"PATH", dir.path()}});
  Provider host(dir.path(), {}, {});
  EXPECT_TRUE(std::holds_alternative<Unknown>(host.inspect_container("web")));
  EXPECT_TRUE(std::holds_alternative<Unknown>(host.inspect_volume("data")));
  EXPECT_EQ(host.compose_project_dirs("shop"), std::nullopt);
}

}  // namespace
}  // namespace orvo::hosts

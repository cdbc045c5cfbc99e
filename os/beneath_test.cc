#include "os/beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "testing/process.h"

namespace orvo::os {
namespace {

namespace fs = std::filesystem;

// The text of the file opened, or "error <errno>".
template <class Open>
std::string open_and_read(Open open, const std::string& folder, const std::string& rel) {
  const int fd = open(folder, rel, O_RDONLY);
  if (fd < 0) return "error " + std::to_string(errno);
  char buf[64];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  return n < 0 ? "unreadable" : std::string(buf, static_cast<size_t>(n));
}

// A work folder with links of every kind in it, and a folder beside it that
// the links lead to; gives the work folder.
std::string linked_tree(const testing_support::TempDir& t) {
  t.write("work/sub/f.txt", "inside");
  t.write("outside/f.txt", "outside");
  fs::create_directory_symlink(t.file("outside"), t.file("work/out"));
  fs::create_directory_symlink("sub", t.file("work/near"));
  fs::create_directory_symlink(t.file("outside"), t.file("work/sub/deeper"));
  fs::create_symlink("sub/f.txt", t.file("work/f-link"));
  fs::create_symlink("missing", t.file("work/dangling"));
  fs::create_symlink("/proc/self/root" + t.file("outside/f.txt"), t.file("work/magic"));
  return t.file("work");
}

TEST(OpenBeneath, OpensPlainPathsAndRefusesEveryLinkAndEveryWayOut) {
  testing_support::TempDir t;
  const std::string work = linked_tree(t);
  struct Case {
    std::string rel, want;
  };
  const std::string eloop = "error " + std::to_string(ELOOP);
  const std::string enotdir = "error " + std::to_string(ENOTDIR);
  const std::string exdev = "error " + std::to_string(EXDEV);
  const Case cases[] = {
      {"sub/f.txt", "inside"},
      {"./sub//f.txt", "inside"},
      {"f-link", eloop},
      {"magic", eloop},
      {"../outside/f.txt", exdev},
      {"sub/../../outside/f.txt", exdev},
      {t.file("outside/f.txt"), exdev},
  };
  for (const auto& open : {open_beneath, open_beneath_by_walk}) {
    for (const Case& c : cases) EXPECT_EQ(open_and_read(open, work, c.rel), c.want) << c.rel;
    // A folder link on the way, inside or out, is refused as well.
    for (const char* rel : {"out/f.txt", "near/f.txt", "sub/deeper/f.txt"}) {
      const std::string got = open_and_read(open, work, rel);
      EXPECT_TRUE(got == eloop || got == enotdir) << rel << ": " << got;
    }
  }
}

TEST(LinkOnPath, FindsALinkAtAnyPartAndNothingElse) {
  testing_support::TempDir t;
  const std::string work = linked_tree(t);
  const struct {
    const char* rel;
    bool link;
  } cases[] = {
      {"sub/f.txt", false},   {"sub/missing/f.txt", false},
      {"sub/f.txt/x", false}, {"../outside/f.txt", false},
      {"out", true},          {"out/f.txt", true},
      {"near/f.txt", true},   {"sub/deeper/f.txt", true},
      {"f-link", true},       {"dangling/x", true},
      {"magic", true},
  };
  for (const auto& c : cases) EXPECT_EQ(link_on_path(work, c.rel), c.link) << c.rel;
}

}  // namespace
}  // namespace orvo::os

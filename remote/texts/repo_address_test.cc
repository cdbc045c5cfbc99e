#include "remote/texts/repo_address.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "testing/process.h"

namespace remote {
namespace {

using testing_support::run_process;
using testing_support::TempDir;

TEST(NormalizeGitRemote, Cases) {
  const struct {
    const char* remote;
    std::optional<std::string> normal;
  } cases[] = {
      {"https://user:p4ss@github.com/org/repo.git", "https://github.com/org/repo.git"},
      {"ssh://git@host.example:2222/org/repo.git", "ssh://host.example:2222/org/repo.git"},
      {"  git://host/a/b  ", "git://host/a/b"},
      {"http://host", "http://host/"},
      {"git@github.com:org/repo.git", "git@github.com:org/repo.git"},
      // A query string or fragment never reaches the server.
      {"https://host/org/repo.git?private_token=abc", "https://host/org/repo.git"},
      {"https://u:t@host/org/repo.git#frag", "https://host/org/repo.git"},
      {"https://host?token=abc/def", std::nullopt},
      {"https://host#x@y/path", std::nullopt},
      {"HTTPS://host/x", std::nullopt},
      {"ftp://host/x", std::nullopt},
      {"https://user@/x", std::nullopt},
      {"host/org/repo", std::nullopt},
      {"git@host", std::nullopt},
      {"git@host:", std::nullopt},
      {"git@:org/repo", std::nullopt},
      {"a/b@host:repo", std::nullopt},
      {"https://host/org repo", std::nullopt},
      {"https://host/org\trepo", std::nullopt},
      {"https://host/a\x7f", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_git_remote(c.remote), c.normal) << c.remote;
  EXPECT_EQ(normalize_git_remote("https://h/" + std::string(491, 'a')), std::nullopt);
  EXPECT_TRUE(normalize_git_remote("https://h/" + std::string(490, 'a')));
}

TEST(SvnUrlClean, Cases) {
  const struct {
    const char* url;
    std::optional<std::string> clean;
  } cases[] = {
      {"svn+ssh://me@host:2222/repo/trunk/?p=1", "svn+ssh://host:2222/repo/trunk"},
      {"https://u:pw@svn.example/r#x", "https://svn.example/r"},
      {"svn://host:/repo", "svn://host:/repo"},
      {"svn://host", "svn://host"},
      {"http://[::1]:8080/repo", "http://[::1]:8080/repo"},
      {"svn://host:99999/repo", std::nullopt},
      {"svn://host:8a/repo", std::nullopt},
      {"file:///srv/repo", std::nullopt},
      {"SVN://host/repo", std::nullopt},
      {"svn://@/repo", std::nullopt},
      {"svn://host/a b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(svn_url_clean(c.url), c.clean) << c.url;
}

TEST(ParseHostPort, Cases) {
  const struct {
    const char* text;
    std::optional<HostPort> result;
  } cases[] = {
      {"host", HostPort{"host", std::nullopt}},
      {"host:3690", HostPort{"host", 3690}},
      {"host:+80", HostPort{"host", 80}},
      {"host:0", HostPort{"host", 0}},
      {"host:65535", HostPort{"host", 65535}},
      {"host:", HostPort{"host", std::nullopt}},
      {"[::1]", HostPort{"[::1]", std::nullopt}},
      {"[::1]:443", HostPort{"[::1]", 443}},
      {"host:65536", std::nullopt},
      {"host:+", std::nullopt},
      {"host:-1", std::nullopt},
      {"host:99999999999999999999", std::nullopt},
      {":80", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_host_port(c.text), c.result) << c.text;
}

// `svn info --non-interactive --xml` of a checkout of "R&D 문서" over svn://.
constexpr std::string_view kSvnInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<info>
<entry
   path="."
   revision="2"
   kind="dir">
<url>svn://127.0.0.1:39123/repo/trunk/R&amp;D%20%EB%AC%B8%EC%84%9C</url>
<relative-url>^/trunk/R&amp;D%20%EB%AC%B8%EC%84%9C</relative-url>
<repository>
<root>svn://127.0.0.1:39123/repo</root>
<uuid>dd28c00b-9814-453d-bef0-4c80802b4be9</uuid>
</repository>
<wc-info>
<wcroot-abspath>/tmp/svnfx/wc2</wcroot-abspath>
<schedule>normal</schedule>
<depth>infinity</depth>
</wc-info>
<commit
   revision="2">
<author>root</author>
<date>2026-12-14T13:51:02.310798Z</date>
</commit>
</entry>
</info>
)";

TEST(SvnInfoXml, ReadsFixture) {
  const auto info = parse_svn_info_xml(kSvnInfo);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->url, "svn://127.0.0.1:39123/repo/trunk/R&D%20%EB%AC%B8%EC%84%9C");
  EXPECT_EQ(info->root, "svn://127.0.0.1:39123/repo");
  EXPECT_EQ(info->uuid, "dd28c00b-9814-453d-bef0-4c80802b4be9");
  EXPECT_EQ(clean_svn_info(info->url, info->root, info->uuid), info);
}

TEST(SvnInfoXml, MissingUrlAndEntities) {
  EXPECT_EQ(parse_svn_info_xml("<info><relative-url>^/trunk</relative-url></info>"), std::nullopt);
  EXPECT_EQ(parse_svn_info_xml("<url>svn://h/r</url>"),
            (SvnInfo{"svn://h/r", std::nullopt, std::nullopt}));
  const struct {
    const char* xml;
    std::optional<std::string> text;
  } cases[] = {
      {"<url> a&amp;b </url>", "a&b"},
      {"<url>&amp;lt;</url>", "&lt;"},
      {"<url>&lt;&gt;&quot;&apos;&#38;</url>", "<>\"'&#38;"},
      {"<url kind=\"x\">a</url>", std::nullopt},
      {"<url>a", std::nullopt},
      {"</url><url>b</url>", "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(xml_element_text(c.xml, "url"), c.text) << c.xml;
}

// The program's path in a folder of PATH.
std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const size_t colon = folders.find(':');
    const std::string candidate = std::string(folders.substr(0, colon)) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
  }
  return name;
}

TEST(SvnInfoXml, ReadsRealCheckout) {
  const std::string svn = on_path("svn");
  TempDir dir;
  const std::string repo = dir.file("repo");
  ASSERT_EQ(run_process(on_path("svnadmin"), {"create", repo}).code, 0);
  const std::string url = "file://" + repo;
  ASSERT_EQ(run_process(svn, {"mkdir", "-q", "-m", "x", url + "/trunk"}).code, 0);
  ASSERT_EQ(run_process(svn, {"checkout", "-q", url + "/trunk", dir.file("wc")}).code, 0);
  testing_support::ProcessOptions in_checkout;
  in_checkout.cwd = dir.file("wc");
  const auto out = run_process(svn, {"info", "--non-interactive", "--xml"}, in_checkout);
  ASSERT_EQ(out.code, 0) << out.err;
  const auto info = parse_svn_info_xml(out.out);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->url, url + "/trunk");
  EXPECT_EQ(info->root, url);
  ASSERT_TRUE(info->uuid);
  EXPECT_EQ(parse_svn_uuid(*info->uuid), info->uuid);
  // A local file:// repository is not reported.
  EXPECT_EQ(clean_svn_info(info->url, info->root, info->uuid), std::nullopt);
}

TEST(SvnUuid, Cases) {
  EXPECT_EQ(parse_svn_uuid(" DD28C00B-9814-453D-BEF0-4C80802B4BE9\n"),
            "dd28c00b-9814-453d-bef0-4c80802b4be9");
  EXPECT_EQ(parse_svn_uuid("------------------------------------"), std::string(36, '-'));
  EXPECT_EQ(parse_svn_uuid("dd28c00b-9814-453d-bef0-4c80802b4be"), std::nullopt);
  EXPECT_EQ(parse_svn_uuid("dd28c00b-9814-453d-bef0-4c80802b4be99"), std::nullopt);
  EXPECT_EQ(parse_svn_uuid("gd28c00b-9814-453d-bef0-4c80802b4be9"), std::nullopt);
}

TEST(CleanSvnInfo, DropsBadRootAndUuid) {
  EXPECT_EQ(clean_svn_info("svn://u@host/repo/", "file:///x", "not-a-uuid"),
            (SvnInfo{"svn://host/repo", std::nullopt, std::nullopt}));
  EXPECT_EQ(clean_svn_info("svn://host/repo", std::nullopt, std::nullopt),
            (SvnInfo{"svn://host/repo", std::nullopt, std::nullopt}));
  EXPECT_EQ(clean_svn_info("file:///repo", "svn://host/repo", std::nullopt), std::nullopt);
}

TEST(RepositoryKeys, Cases) {
  EXPECT_EQ(git_remote_key("https://u:p@GitHub.com:443/Org/Repo.git/"), "github.com/org/repo");
  EXPECT_EQ(git_remote_key("git@GitHub.com:Org/Repo.git.git"), "github.com/org/repo");
  EXPECT_EQ(git_remote_key("https://host/"), std::nullopt);
  EXPECT_EQ(git_remote_key("https://host/.git"), std::nullopt);
  EXPECT_EQ(git_remote_key("ftp://host/x"), std::nullopt);

  EXPECT_EQ(svn_project_key("svn+ssh://me@SVN.Example:22/proj/sub/trunk/src"),
            "svn.example/proj/sub");
  EXPECT_EQ(svn_project_key("https://h/proj/branches/b1"), "h/proj");
  EXPECT_EQ(svn_project_key("https://h/proj"), "h/proj");
  EXPECT_EQ(svn_project_key("https://h/trunk/x"), std::nullopt);
  EXPECT_EQ(svn_project_key("https://@:1/proj"), std::nullopt);
  EXPECT_EQ(svn_project_key("file:///proj"), std::nullopt);
}

TEST(ParseSvnUrl, Fields) {
  const auto url = parse_svn_url(" SVN+SSH://me@Host.Example:2222/r/%ED%95%9C%20x/trunk ");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "svn+ssh");
  EXPECT_EQ(url->host, "host.example");
  EXPECT_EQ(url->path, (std::vector<std::string>{"r", "한 x", "trunk"}));
  EXPECT_EQ(url->port, 2222);
  EXPECT_TRUE(url->non_default_port);

  const auto plain = parse_svn_url("https://h:443/a b");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->port, 443);
  EXPECT_FALSE(plain->non_default_port);
  EXPECT_EQ(parse_svn_url("svn://h/a\nb"), std::nullopt);
  EXPECT_EQ(parse_svn_url("file:///a"), std::nullopt);
  EXPECT_EQ(parse_svn_url("svn://h:70000/a"), std::nullopt);
}

std::vector<std::string> parts(std::initializer_list<const char*> list) {
  return {list.begin(), list.end()};
}

TEST(SvnUrlsMatch, Cases) {
  const auto url = [](const char* text) { return *parse_svn_url(text); };
  const struct {
    const char* a;
    const char* b;
    SvnMatch match;
  } cases[] = {
      // a contains b.
      {"svn://h/p", "svn://h/p/trunk/src", {1, true, 1}},
      // b contains a.
      {"svn://h/p/trunk/src", "svn://h/p/trunk", {2, false, 1}},
      // Same project, another branch: matched after the branch name.
      {"svn://h/p/branches/b1/src", "svn://h/p/trunk/src/x", {2, true, 0}},
      {"svn://h/p/trunk/src/x", "svn://h/p/tags/v1/src", {2, false, 0}},
      {"svn://h/p/trunk/a", "svn://h/p/trunk/b", {}},
      {"svn://h/p/trunk", "svn://h/q/trunk", {}},
      {"svn://h/p", "svn://g/p", {}},
      {"svn://h:1/p", "svn://h:2/p/x", {}},
      {"svn://h:1/p", "svn://h/p/x", {1, true, 1}},
  };
  for (const auto& c : cases) {
    const SvnMatch m = svn_urls_match(url(c.a), url(c.b));
    EXPECT_EQ(m, c.match) << c.a << " vs " << c.b << ": " << m.count << " " << m.forward << " "
                          << m.kind;
  }
}

TEST(PathParts, Helpers) {
  EXPECT_EQ(split_at_branch_marker(parts({"p", "tags", "v1", "src"})),
            std::pair(parts({"p"}), parts({"src"})));
  EXPECT_EQ(split_at_branch_marker(parts({"p", "trunk", "src"})),
            std::pair(parts({"p"}), parts({"src"})));
  EXPECT_EQ(split_at_branch_marker(parts({"p", "branches"})), std::pair(parts({"p"}), parts({})));
  EXPECT_EQ(split_at_branch_marker(parts({"p", "q"})), std::pair(parts({"p", "q"}), parts({})));
  EXPECT_TRUE(starts_with_parts(parts({"a", "b"}), parts({"a"})));
  EXPECT_FALSE(starts_with_parts(parts({"a"}), parts({"a", "b"})));

  const std::vector<std::pair<std::string, std::string>> table = {{"src", "lib"}, {"src", "x"}};
  EXPECT_EQ(replace_first_part("src/a/b", table), "lib/a/b");
  EXPECT_EQ(replace_first_part("src", table), "lib/");
  EXPECT_EQ(replace_first_part("docs/src", table), "docs/src");
}

}  // namespace
}  // namespace remote

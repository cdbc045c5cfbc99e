/*
 * Table-driven checks of the request, path, body, link and name functions in host.h. Most tests
 * hold a table of inputs with the expected answer and loop over it, printing the input when an
 * expectation fails, so one bad row does not hide the rows after it. The functions are called with
 * nothing set up beforehand, and the tests share only the list of HTTP methods, so they can run in
 * any order. Many rows come in pairs that differ in one detail, such as a method, a letter's case
 * or one byte of length, and so mark where a rule starts to apply.
 */
#include "remote/approval/host.h"

#include <gtest/gtest.h>

#include "base/json/json.h"

namespace remote::host {
namespace {

// The accepted spellings of the methods. The malformed-path test runs through this list to show
// that a refusal does not depend on the method.
constexpr const char* kMethods[] = {"GET", "PUT", "POST", "PATCH", "DELETE"};

TEST(ApiRequestAllowed, RouteTableAndCorePaths) {
  struct Case {
    const char* method;
    std::string path;
    bool want;
  };
  // Rows for the route table tie a method to a path: PUT passes for the websearch setting where
  // PATCH fails. Others probe the element kinds in place: "sb-1_2" passes as an id but "sb.1"
  // fails on the dot, and "docs/a/b" passes because that route takes further segments while
  // "docs/a.b" does not.
  const Case cases[] = {
      {"GET", "/api/me", true},
      {"PATCH", "/api/me", true},  // core paths take every method
      {"get", "/api/me", false},
      {"OPTIONS", "/api/me", false},
      {"HEAD", "/api/me", false},
      {"GET", "/api/me?x=1", true},  // the query is not part of the route
      {"POST", "/api/knowledge/12/revert", true},
      {"GET", "/api/knowledge/12/revert", false},
      {"GET", "/api/knowledge/12/versions/3", true},
      {"GET", "/api/knowledge/x/versions", false},
      {"GET", "/api/audit/model-calls/summary", true},
      {"POST", "/api/audit/model-calls/summary", false},
      {"DELETE", "/api/sandboxes/sb-1_2", true},
      {"DELETE", "/api/sandboxes/sb.1", false},
      {"PATCH", "/api/settings/websearch", false},
      {"PUT", "/api/settings/websearch", true},
      {"POST", "/api/admin/devices/kim@corp.example/dev-1/revoke", true},
      {"POST", "/api/admin/devices/.kim/dev-1/revoke", false},
      {"PUT", "/api/code-envs/builtins/python3.11", true},
      {"DELETE", "/api/workspaces/3/ws_a", true},
      {"PUT", "/api/admin/scan/projects/5", true},  // the table's last row
      {"GET", "/api/admin/scan/projects/5", false},
      {"GET", "/api/namespaces/7", true},
      {"DELETE", "/api/namespaces/7/docs/a/b", true},
      {"GET", "/api/namespaces/7/docs/a.b", false},
      {"GET", "/api/resources/7/abc-d", true},
      {"GET", "/api/resources/7/a/b", false},
      {"GET", "/api/resources/7/Abc", false},
      {"POST", "/api/runners/r-1/mode", true},
      {"GET", "/api/groups/3/members/a.b@c", true},
      {"GET", "/api/projects/my-proj/pr-gate/token", true},
      {"GET", "/api/projects/my-proj", false},
      {"GET", "/api/models/gpt-x/default", true},
      {"GET", "/api/models/gpt-x/default/x", false},
      {"GET", "/api/unknown", false},
      {"GET", "/api/flows/4/versions/2/scene", true},
      {"PATCH", "/api/flows/4", false},
  };
  for (const auto& [method, path, want] : cases)
    EXPECT_EQ(api_request_allowed(method, path), want) << method << " " << path;
}

TEST(ApiRequestAllowed, MalformedPathsAreRefusedWhateverTheMethod) {
  // Many rows damage "/api/me", a core path open to all five methods, so the refusal must come
  // from the damage itself. "/api/me/" and "/api/" still split into segments, but the empty last
  // segment matches no route. The last row is about length: "/api/me?" has 8 characters, so 4096 -
  // 8 more make 4096 in total, which is too long even though the excess is all in the query.
  const std::string refused[] = {
      "/api/me/",     "/api//me",
      "/api/./me",    "/api/.",
      "/api/a/../me", "/api/%2E",
      "/api/x%2fme",  "/api/x%5Cme",
      "/api/x%25",    "/api/me#x",
      "/api/me;x",    "/api/me x",
      "/api/me\tx",   "/api/me?x=a b",
      "/api/me\\x",   "/api/m\xc3\xa9",
      "/api/me\x7f",  "/api/",
      "/api",         "api/me",
      "/API/me",      "/api/me?" + std::string(4096 - 8, 'a'),
  };
  for (const std::string& path : refused)
    for (const char* method : kMethods)
      EXPECT_FALSE(api_request_allowed(method, path)) << method << " " << path;
  // One character shorter, 4095 in total, is the longest path that passes. A change of the limit
  // has to move this row and the last refused row together.
  EXPECT_TRUE(api_request_allowed("GET", "/api/me?" + std::string(4095 - 8, 'a')));
}

TEST(ApiPathSegments, Splitting) {
  using V = std::vector<std::string>;
  // The query is cut off before the split; otherwise the '/' in "3/4" would add a segment.
  EXPECT_EQ(api_path_segments("/api/runs/5/events?after=3/4"), (V{"runs", "5", "events"}));
  EXPECT_EQ(api_path_segments("/api/me/"), (V{"me", ""}));
  // Nothing after the prefix gives one empty segment, not an empty list and not a failure. The
  // core path check below must therefore turn that segment down itself.
  EXPECT_EQ(api_path_segments("/api/"), (V{""}));
  EXPECT_EQ(api_path_segments("/api/a/./b"), std::nullopt);
  EXPECT_FALSE(is_core_api_path("/api/"));
}

TEST(SegmentMatches, ElementKinds) {
  struct Case {
    const char* element;
    const char* segment;
    bool want;
  };
  // "a b%c" matches {any} although a request path with a space is refused: the matcher looks only
  // at the element kind and leaves the character checks to api_path_segments.
  const Case cases[] = {
      {"me", "me", true},          {"me", "Me", false},          {"{n}", "0123", true},
      {"{n}", "12a", false},       {"{n}", "", false},           {"{any}", "a b%c", true},
      {"{any}", "", false},        {"{id}", "aZ9-_", true},      {"{id}", "a.b", false},
      {"{low}", "abc-d", true},    {"{low}", "abc1", false},     {"{low}", "aBc", false},
      {"{name}", "a.b@c-_", true}, {"{name}", ".hidden", false}, {"{name}", "a/b", false},
  };
  // Each pattern is a single element without '*' or '?', so it parses to exactly one entry in
  // elements and at(0) is valid. A tail pattern would not belong in this table.
  for (const auto& [element, segment, want] : cases)
    EXPECT_EQ(segment_matches(parse_route(element).elements.at(0), segment), want)
        << element << " " << segment;
}

TEST(RouteMatches, Tails) {
  using V = std::vector<std::string>;
  // The '?' and '*' elements become the tail, so both patterns need only the two segments "a" and
  // a number, and the tail may match nothing.
  const Route one_more = parse_route("a/{n}/{low}?");
  const Route any_more = parse_route("a/{n}/{id}*");
  const Route fixed = parse_route("a/{n}");
  EXPECT_TRUE(route_matches(V{"a", "1"}, one_more));
  EXPECT_TRUE(route_matches(V{"a", "1", "x"}, one_more));
  // "x" uses up the single further segment that '?' allows, so "y" is one too many, although it
  // would match {low} itself.
  EXPECT_FALSE(route_matches(V{"a", "1", "x", "y"}, one_more));
  EXPECT_FALSE(route_matches(V{"a", "1", "X"}, one_more));
  EXPECT_TRUE(route_matches(V{"a", "1", "x", "Y", "z_9"}, any_more));
  // An empty segment is what a trailing '/' leaves behind. It fails {id}, so even an unlimited
  // tail does not accept such a path.
  EXPECT_FALSE(route_matches(V{"a", "1", "x", ""}, any_more));
  EXPECT_FALSE(route_matches(V{"a"}, fixed));
  EXPECT_FALSE(route_matches(V{"a", "1", "x"}, fixed));
}

TEST(PathClasses, StreamImageAndDownload) {
  struct Case {
    const char* path;
    // Each row states all three answers, so a path that belongs to one class is also shown to be
    // outside the other two.
    bool stream, image, download;
  };
  // The classes treat a query differently. It takes a path out of the stream and image classes,
  // while "files/2?inline=1" remains a download and the client file with "?v=1" does not.
  const Case cases[] = {
      {"/api/runs/5/stream", true, false, false},
      {"/api/flow-runs/5/stream", true, false, false},
      {"/api/runs/5/stream?after=1", false, false, false},
      {"/api/runs/x/stream", false, false, false},
      {"/api/figures/3/image", false, true, false},
      {"/api/figures/3/image?w=1", false, false, false},
      {"/api/namespaces/1/files/2", false, false, true},
      {"/api/namespaces/1/files/2?inline=1", false, false, true},
      {"/api/namespaces/1/exports/pdf-a/4", false, false, true},
      {"/api/namespaces/1/home/zip", false, false, true},
      {"/api/knowledge/export", false, false, true},
      {"/api/flow-runs/2/outputs/out_1", false, false, true},
      {"/api/clients/orvo-0.9.8.exe", false, false, true},
      {"/api/clients/orvo.exe?v=1", false, false, false},
      {"/api/clients/.orvo", false, false, false},
      {"/api/clients/a/b", false, false, false},
      {"/api/clients/../x", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_stream_path(c.path), c.stream) << c.path;
    EXPECT_EQ(is_figure_image_path(c.path), c.image) << c.path;
    EXPECT_EQ(is_download_path(c.path), c.download) << c.path;
  }
}

TEST(FilterRequestBody, Cases) {
  // Member names are compared whole and without regard to case: "Token" and "SET-COOKIE" go,
  // "tokens" and "my_session" stay, and "token" as a value is harmless. An object that loses its
  // last member stays as {}, so array positions do not shift. A rewritten body comes out compact
  // with "a" before "z", whereas an untouched one keeps its own text.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"({"a": {"b": {"c": {"Token": "x", "k": 1}}}})", R"({"a":{"b":{"c":{"k":1}}}})"},
      {R"({"z": 1, "a": [{"session": "s"}, {"SET-COOKIE": "c", "v": [{"cookie": 1}]}]})",
       R"({"a":[{},{"v":[{}]}],"z":1})"},
      {"{\"token\": 1}\n", "{}"},
      // Without a secret member the text goes as it came, spacing and order kept.
      {R"({"b": 1,  "a": "token"})", R"({"b": 1,  "a": "token"})"},
      {R"({"tokens": 1, "my_session": 2})", R"({"tokens": 1, "my_session": 2})"},
      {"[1, 2]", "[1, 2]"},
      {"a=1&session=x", std::nullopt},
      {"Bearer TOKEN", std::nullopt},
      {"[1, 2", std::nullopt},
      {"  {broken", std::nullopt},
      {"say \\u0041", std::nullopt},
      {"plain words", "plain words"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(filter_request_body(in), want) << in;
}

TEST(RelativeToRoot, WindowsRules) {
  using enum HostPathError;
  struct Case {
    std::string path;
    bool ignore_case;
    // Holds either the relative path or the error, so a row also fails when the path is refused
    // for a different reason than expected.
    std::expected<std::string, HostPathError> want;
  };
  const std::string root = R"(C:\work\site)";
  // Parts are resolved before the result is judged. In "a\..\..\x" the first ".." removes "a" and
  // the second finds nothing to remove, so the answer is Outside; "site\a\.." ends at the root
  // itself, which leaves nothing and is Outside too. The U+200E literal is split before "b"
  // because a hex escape would otherwise take that letter as another digit. The last two rows set
  // the limit: 4096 bytes pass, 4097 do not.
  const Case cases[] = {
      {R"(C:\work\site\a\b.txt)", false, "a/b.txt"},
      {R"(C:/work/site/a/./b//c)", false, "a/b/c"},
      {R"(c:\WORK\site\a)", true, "a"},
      {R"(c:\WORK\site\a)", false, std::unexpected(Outside)},
      {R"(c:\work\site\a)", false, std::unexpected(Outside)},  // drive letter case
      {R"(D:\work\site\a)", true, std::unexpected(Outside)},
      {R"(\work\site\a)", false, std::unexpected(Outside)},  // no drive under a drive root
      {R"(C:\work\site)", false, std::unexpected(Outside)},
      {R"(C:\work\site\a\..)", false, std::unexpected(Outside)},
      {R"(C:\work\sites\a)", false, std::unexpected(Outside)},
      {R"(\\server\share\a)", false, std::unexpected(NotPlain)},
      {"//server/share", false, std::unexpected(NotPlain)},
      {"C:a", false, std::unexpected(NotPlain)},
      {"C:", false, std::unexpected(NotPlain)},
      {R"(a\b)", false, "a/b"},  // relative paths are taken as they are
      {R"(a\..\..\x)", false, std::unexpected(Outside)},
      {".", false, std::unexpected(Outside)},
      {R"(a\CON.txt)", false, std::unexpected(Invalid)},
      {R"(a\b.)", false, std::unexpected(Invalid)},
      {R"(a\b )", false, std::unexpected(Invalid)},
      {R"(a\x:y)", false, std::unexpected(Invalid)},
      {"", false, std::unexpected(Invalid)},
      {"a\tb", false, std::unexpected(Invalid)},
      {"a\xe2\x80\x8e"
       "b",
       false, std::unexpected(Invalid)},                       // U+200E
      {"a\xf3\xa0\x82\x80", false, std::unexpected(Invalid)},  // U+E0080
      {"a\xff", false, std::unexpected(Invalid)},
      {"a\x7f", false, std::unexpected(Invalid)},
      {"a\xe2\x80\xa8", false, std::unexpected(Invalid)},  // U+2028
      {"a\xef\xbb\xbf", false, std::unexpected(Invalid)},  // U+FEFF
      {"a\xe2\x80\xaf", false, "a\xe2\x80\xaf"},           // U+202F is visible
      {"a\xef\xa3\xb0", false, "a\xef\xa3\xb0"},           // U+F8F0 is a plain name character
      {std::string(4097, 'a'), false, std::unexpected(Invalid)},
      {std::string(4096, 'a'), false, std::string(4096, 'a')},
  };
  for (const auto& [path, ignore_case, want] : cases)
    EXPECT_EQ(relative_to_root(root, path, ignore_case, true), want) << path;
}

TEST(RelativeToRoot, PosixRules) {
  using enum HostPathError;
  struct Case {
    std::string root, path;
    bool ignore_case;
    std::expected<std::string, HostPathError> want;
  };
  // The root is compared part by part, not as a text prefix, so "siteX" is not below "site". In
  // "/work/site/../site/a" the ".." drops "site" and the next part restores it, leaving "a". A
  // backslash separates here as well, and a leading "//" is still a network path. The root "/../x"
  // climbs above the top, which makes the call Invalid whatever the path is.
  const Case cases[] = {
      {"/work/site", "/work/site/a/b", false, "a/b"},
      {"/work/site/", R"(\work\site\a)", false, "a"},
      {"/work/site", "/work/site/../site/a", false, "a"},
      {"/work/site", "/work/siteX/a", false, std::unexpected(Outside)},
      {"/work/site", "/work/site/..", false, std::unexpected(Outside)},
      // Windows names and drives mean nothing here.
      {"/work/site", R"(C:\x)", false, "C:/x"},
      {"/work/site", "a/CON. ", false, "a/CON. "},
      {"/srv/\xc3\x84"
       "bc",
       "/srv/\xc3\xa4"
       "bc/x",
       true, "x"},  // Ä and ä
      {"/srv/\xc3\x84"
       "bc",
       "/srv/\xc3\xa4"
       "bc/x",
       false, std::unexpected(Outside)},
      {"/../x", "/x/a", false, std::unexpected(Invalid)},
      {"/work", "//work/a", false, std::unexpected(NotPlain)},
  };
  for (const auto& [root, path, ignore_case, want] : cases)
    EXPECT_EQ(relative_to_root(root, path, ignore_case, false), want) << root << " " << path;
}

TEST(WebLink, Cases) {
  struct Case {
    std::string base, route;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"https://orvo.example/", "#/projects/3", "https://orvo.example/#/projects/3"},
      {"http://h:8080//", "#/a%20b&c=d_e.f-g", "http://h:8080/#/a%20b&c=d_e.f-g"},
      {"https://h", "#/", "https://h/#/"},
      {"https://h", "#/" + std::string(510, 'a'), "https://h/#/" + std::string(510, 'a')},
      {"https://h", "#/" + std::string(511, 'a'), std::nullopt},
      {"https://h/", "#/a?b", std::nullopt},
      {"https://h", "#", std::nullopt},
      {"https://h", "/a", std::nullopt},
      {"https://h", "#/a b", std::nullopt},
      {"ftp://h", "#/a", std::nullopt},
      {"https:///", "#/a", std::nullopt},
      {"https://h?x", "#/a", std::nullopt},
      {"https://h\"x", "#/a", std::nullopt},
      {"https://h x", "#/a", std::nullopt},
      {"https://h\xc3\xa9", "#/a", std::nullopt},
  };
  for (const auto& [base, route, want] : cases)
    EXPECT_EQ(web_link(base, route), want) << base << " " << route;
}

TEST(JsonOpenFlag, OnlyATrueFlag) {
  // Only the JSON value true counts. The string "true", the number 1, a missing member and a value
  // that is not an object all read as false, without an error.
  const std::pair<const char*, bool> cases[] = {
      {R"({"open": true})", true},
      {R"({"open": false})", false},
      {R"({"open": "true"})", false},
      {R"({"open": 1})", false},
      {"{}", false},
      {"[true]", false},
  };
  // The parse result is dereferenced unchecked, so each text in the table has to be valid JSON.
  for (const auto& [text, want] : cases)
    EXPECT_EQ(json_open_flag(*json::parse(text)), want) << text;
}

TEST(CollectNameChars, ReplacesAndLimits) {
  std::string out = "x";
  // The text is appended and the limit counts only what this call adds: 'a', '_' for ':', and 'b'
  // make 3, and the "x" already there is not counted.
  collect_name_chars("a:b:c", 3, out);
  EXPECT_EQ(out, "xa_b");
  out.clear();
  // The eight characters from the quote to 0x7F each become '_', while both slashes are kept.
  // U+200B, U+FEFF and U+E0001 are invisible and take three or four bytes, yet each gives a single
  // '_'. The visible Korean letter at the end stays.
  collect_name_chars("a\"*<>?|\x01\x7f/\\\xE2\x80\x8B\xEF\xBB\xBF\xF3\xA0\x80\x81\xED\x95\x9C", 100,
                     out);
  EXPECT_EQ(out, "a________/\\___\xED\x95\x9C");
  out.clear();
  // Each letter here is three bytes long. A limit of 1 keeps the first one whole, so the output is
  // not cut inside a UTF-8 sequence.
  collect_name_chars("\xED\x95\x9C\xED\x95\x9C", 1, out);  // the limit counts characters
  EXPECT_EQ(out, "\xED\x95\x9C");
}

}  // namespace
}  // namespace remote::host

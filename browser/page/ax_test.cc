/*
 * Checks how render_snapshot turns an accessibility tree into indented text lines, and how ax_text
 * and ax_property read single values. A case lists its nodes as N records; node() and tree() make
 * the JSON the renderer takes, and render() hands back the text to compare with the expected
 * string. Shapes that tree() cannot give, such as cycles or a missing node list, are parsed from
 * JSON text or built by hand.
 */
#include "browser/page/ax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"

namespace browser::page {
namespace {

namespace json = remote::json;

json::Value ax(json::Value payload) {
  json::Object o;
  o.put("type", "string");
  o.put("value", std::move(payload));
  return o;
}

json::Value prop(std::string name, json::Value value) {
  json::Object p;
  p.put("name", std::move(name));
  p.put("value", ax(std::move(value)));
  return p;
}

// Cases fill this by position, so moving a member changes what they mean; a new one belongs at the
// end, with a default.
struct N {
  std::string id;
  std::string role;
  std::string name = {};
  std::vector<std::string> children = {};
  std::optional<int64_t> backend = {};
  json::Array props = {};
  std::optional<std::string> value = {};
  bool ignored = false;
};

json::Value node(const N& n) {
  json::Object o;
  o.put("nodeId", n.id);
  o.put("role", ax(n.role));
  if (!n.name.empty()) o.put("name", ax(n.name));
  o.put("childIds", json::array_of(n.children));
  if (n.backend) o.put("backendDOMNodeId", *n.backend);
  if (!n.props.empty()) o.put("properties", n.props);
  if (n.value) o.put("value", ax(*n.value));
  o.put("ignored", n.ignored);
  return o;
}

// The first node is the root; every other one has a parent member.
json::Value tree(const std::vector<N>& nodes) {
  json::Array list;
  for (size_t i = 0; i < nodes.size(); ++i) {
    json::Value v = node(nodes[i]);
    // No test node has the id "p": the member only has to be there, since the root is told by its
    // absence and the walk goes down through childIds.
    if (i > 0) v.as_object().put("parentId", "p");
    list.push_back(std::move(v));
  }
  json::Object t;
  t.put("nodes", std::move(list));
  return t;
}

std::string render(const std::vector<N>& nodes, size_t limit = 12000) {
  return render_snapshot(tree(nodes), limit).text;
}

// Only true states print: in the checkbox row, disabled false and checked "mixed" leave no mark,
// while the text "true" counts as true. The value "김  철수" prints with its two blanks made one. In
// the last row the ignored button prints no line, yet its name still reaches the child, whose
// equal text is then dropped as a repeat.
TEST(AxSnapshot, RendersWhatAReaderSeesAndWhatCanBePressed) {
  const std::string empty(kEmptyNote);
  const struct {
    const char* what;
    std::vector<N> nodes;
    std::string out;
  } cases[] = {
      {"a bare root", {{"1", "RootWebArea", "문서"}}, empty},
      {"a link's own text repeats nothing",
       {{"1", "RootWebArea", "", {"2"}}, {"2", "link", "홈", {"3"}, 12}, {"3", "StaticText", "홈"}},
       "- link \"홈\" [ref=e12]\n"},
      {"a text of its own goes one level deeper",
       {{"1", "RootWebArea", "", {"2"}},
        {"2", "link", "홈", {"3"}, 12},
        {"3", "StaticText", "첫 화면으로"}},
       "- link \"홈\" [ref=e12]\n  - 첫 화면으로\n"},
      {"a focusable generic prints nothing",
       {{"1", "RootWebArea", "", {"2"}},
        {"2", "generic", "상자", {}, 4, {prop("focusable", true)}}},
       empty},
      {"a focusable picture gets a mark, a plain one does not",
       {{"1", "RootWebArea", "", {"2", "3"}},
        {"2", "img", "로고", {}, 5, {prop("focusable", true)}},
        {"3", "img", "사진", {}, 6}},
       "- img \"로고\" [ref=e5]\n- img \"사진\"\n"},
      {"heading level and the states that are true",
       {{"1", "RootWebArea", "", {"2", "3", "4"}},
        {"2", "heading", "제목", {}, 7, {prop("level", 2)}},
        {"3",
         "checkbox",
         "동의",
         {},
         8,
         {prop("required", true), prop("checked", "true"), prop("disabled", false)}},
        {"4", "checkbox", "일부", {}, 9, {prop("checked", "mixed")}}},
       "- heading \"제목\" [h2]\n- checkbox \"동의\" [선택됨] [필수] [ref=e8]\n"
       "- checkbox \"일부\" [ref=e9]\n"},
      {"a value shows only when it differs from the name",
       {{"1", "RootWebArea", "", {"2", "3"}},
        {"2", "textbox", "검색", {}, 10, {}, "검색"},
        {"3", "textbox", "이름", {}, 11, {}, "김  철수"}},
       "- textbox \"검색\" [ref=e10]\n- textbox \"이름\" 값=\"김 철수\" [ref=e11]\n"},
      {"tables and rows show without a name; a nameless cell passes through",
       {{"1", "RootWebArea", "", {"2"}},
        {"2", "table", "", {"3"}},
        {"3", "row", "", {"4"}},
        {"4", "cell", "", {"5"}},
        {"5", "StaticText", "값"}},
       "- table\n  - row\n    - 값\n"},
      {"an interactive node without a backend id has no mark",
       {{"1", "RootWebArea", "", {"2"}}, {"2", "button", "보내기"}},
       "- button \"보내기\"\n"},
      {"an ignored node hands down its own name at its depth",
       {{"1", "RootWebArea", "", {"2"}},
        {"2", "button", "열기", {"3"}, 3, {}, std::nullopt, true},
        {"3", "StaticText", "열기"}},
       empty},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.nodes), c.out) << c.what;
}

TEST(AxSnapshot, IgnoredNodesWalkTheirChildrenAtTheirDepth) {
  // The ignored button takes no level, so the link starts at the margin, with its own mark 21 and
  // not the button's 20.
  const std::vector<N> nodes = {{"1", "RootWebArea", "", {"2"}},
                                {"2", "button", "", {"3"}, 20, {}, std::nullopt, true},
                                {"3", "link", "다음", {"4"}, 21},
                                {"4", "StaticText", "다음"}};
  EXPECT_EQ(render(nodes), "- link \"다음\" [ref=e21]\n");
}

TEST(AxSnapshot, LongNamesAreCutInQuotesButNotInTextLines) {
  const std::string long_name = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "가";
    return s;
  }();
  std::string cut;
  // The cut counts characters, not bytes: 160 of these take 480 bytes in UTF-8, and a byte limit
  // would give another string.
  for (int i = 0; i < 160; ++i) cut += "가";
  const std::string out = render({{"1", "RootWebArea", "", {"2", "3"}},
                                  {"2", "button", long_name, {}, 1},
                                  {"3", "StaticText", long_name}});
  EXPECT_EQ(out, "- button \"" + cut + "\" [ref=e1]\n- " + long_name + "\n");
}

TEST(AxSnapshot, DeepNodesStopIndentingAtTwelveLevels) {
  std::vector<N> nodes = {{"r", "RootWebArea", "", {"0"}}};
  // Nests buttons b0 to b15, each inside the one before. The root takes no level, so b0 has no
  // indent and the others gain two blanks a level until they reach 24.
  for (int d = 0; d <= 15; ++d) {
    nodes.push_back(
        {std::to_string(d), "button", "b" + std::to_string(d),
         d < 15 ? std::vector<std::string>{std::to_string(d + 1)} : std::vector<std::string>{}, d});
  }
  const std::string out = render(nodes);
  EXPECT_NE(out.find("\n" + std::string(22, ' ') + "- button \"b11\""), std::string::npos);
  // The leading newline makes the count of blanks exact: without it a deeper indent would match
  // too. b12 has 12 * 2 = 24 blanks, and b15 has the same 24 instead of 30.
  EXPECT_NE(out.find("\n" + std::string(24, ' ') + "- button \"b12\""), std::string::npos);
  EXPECT_NE(out.find("\n" + std::string(24, ' ') + "- button \"b15\" [ref=e15]\n"),
            std::string::npos);
}

TEST(AxSnapshot, TheFirstLineOverTheLimitEndsTheWholeWalk) {
  // Lines of 22, 7 and 4 characters; the last would still fit after a cut.
  const std::vector<N> nodes = {{"1", "RootWebArea", "", {"2", "4"}},
                                {"2", "button", "a", {"3"}, 1},
                                {"3", "StaticText", "안녕"},
                                {"4", "StaticText", "z"}};
  const std::string note(kSizeNote);
  // With 32, the third line would make 22 + 7 + 4 = 33, so it is left out. With 28, the second
  // would make 29 and ends the walk, though 22 + 4 = 26 would have fitted. The note comes on top
  // of the limit: with 0 it is the whole text.
  const struct {
    size_t limit;
    std::string out;
    bool truncated;
  } cases[] = {
      {33, "- button \"a\" [ref=e1]\n  - 안녕\n- z\n", false},
      {32, "- button \"a\" [ref=e1]\n  - 안녕\n" + note, true},
      {28, "- button \"a\" [ref=e1]\n" + note, true},
      {0, note, true},
  };
  for (const auto& c : cases) {
    const Rendered r = render_snapshot(tree(nodes), c.limit);
    EXPECT_EQ(r.text, c.out) << c.limit;
    EXPECT_EQ(r.truncated, c.truncated) << c.limit;
  }
  // With 12000 characters the cut comes before the line that would pass it.
  std::vector<N> many = {{"r", "RootWebArea", "", {}}};
  // The ids 1000 to 1999 have four digits, so the lines are all 24 characters long: 500 of them
  // make exactly 12000, and the thousand here go well past it.
  for (int i = 0; i < 1000; ++i) {
    many[0].children.push_back(std::to_string(i));
    many.push_back({std::to_string(i), "link", "항목", {}, 1000 + i});
  }
  const Rendered big = render_snapshot(tree(many), 12000);
  EXPECT_TRUE(big.truncated);
  // The note is outside the limit, so it comes off before the body is measured.
  const std::string body = big.text.substr(0, big.text.size() - kSizeNote.size());
  EXPECT_TRUE(big.text.ends_with(kSizeNote));
  EXPECT_LE(utf8::length(body), 12000u);
  EXPECT_GT(utf8::length(body) + utf8::length("- link \"항목\" [ref=e1999]\n"), 12000u);
}

TEST(AxSnapshot, AnyTreeShapeRendersWithoutFailing) {
  // Every node has a parent: the first one is the root.
  json::Value all_parented = tree({{"1", "RootWebArea", "", {"2"}}, {"2", "link", "a", {}, 1}});
  all_parented.as_object().find("nodes")->as_array()[0].as_object().put("parentId", "x");
  EXPECT_EQ(render_snapshot(all_parented, 100).text, "- link \"a\" [ref=e1]\n");

  // No nodes, nodes that are no list, unknown and non-text children.
  for (const char* text : {R"({})", R"({"nodes":{}})", R"({"nodes":[]})",
                           R"({"nodes":[{"nodeId":"1","childIds":["9",3,null]}]})"}) {
    EXPECT_EQ(render_snapshot(json::parse(text).value(), 100).text, kEmptyNote) << text;
  }

  // A child list that names an ancestor, and one that names a node twice.
  const json::Value cyclic = json::parse(R"({"nodes":[
      {"nodeId":"1","role":{"value":"RootWebArea"},"childIds":["2","2"]},
      {"nodeId":"2","parentId":"1","role":{"value":"generic"},"childIds":["3","1"]},
      {"nodeId":"3","parentId":"2","role":{"value":"link"},"name":{"value":"x"},
       "backendDOMNodeId":4}]})")
                                 .value();
  // The walk must enter a node once only: the second "2" would print the link again, and the "1"
  // among the children of 2 would lead it round for ever.
  EXPECT_EQ(render_snapshot(cyclic, 100).text, "- link \"x\" [ref=e4]\n");

  // A page nested a hundred thousand levels deep.
  json::Array deep;
  // A walk that called itself for a child would go 100000 calls deep here and could run out of
  // stack. The generics take no level, so the button at the bottom prints without indent, and
  // without a mark since it has no backend id.
  constexpr int kDepth = 100000;
  for (int i = 0; i < kDepth; ++i) {
    json::Object o;
    o.put("nodeId", std::to_string(i));
    if (i > 0) o.put("parentId", std::to_string(i - 1));
    o.put("role", ax(i + 1 < kDepth ? "generic" : "button"));
    if (i + 1 == kDepth) o.put("name", ax("끝"));
    o.put("childIds", json::Array{json::Value(std::to_string(i + 1))});
    deep.push_back(std::move(o));
  }
  json::Object deep_tree;
  deep_tree.put("nodes", std::move(deep));
  EXPECT_EQ(render_snapshot(deep_tree, 100).text, "- button \"끝\"\n");
}

// Runs of white space become one blank and the ends are trimmed, the wide blank U+3000 included;
// bools and numbers read as their JSON text.
TEST(AxText, PayloadsReadAsOneLine) {
  const struct {
    const char* value;  // the accessibility value object, as JSON
    std::string text;
  } cases[] = {
      {"null", ""},
      {R"({})", ""},
      {R"({"value":null})", ""},
      {R"({"value":"  두 \n\t 줄 "})", "두 줄"},
      {R"({"value":"a\u3000b"})", "a b"},
      {R"({"value":true})", "true"},
      {R"({"value":3})", "3"},
  };
  for (const auto& c : cases) {
    const json::Value v = json::parse(c.value).value();
    EXPECT_EQ(ax_text(v.is_null() ? nullptr : &v), c.text) << c.value;
  }
}

TEST(AxProperty, FirstEntryByNameAndNullWithoutValue) {
  const json::Value n = json::parse(R"({"properties":[
      {"name":"level","value":{"value":2}},
      {"name":"level","value":{"value":3}},
      {"name":"checked"},
      {"value":{"value":true}}]})")
                            .value();
  EXPECT_EQ(ax_property(n, "level"), json::Value(2));
  // An entry without a value gives a JSON null, not nullopt, so a caller can tell it from a name
  // that is not listed.
  EXPECT_EQ(ax_property(n, "checked"), json::Value());
  EXPECT_EQ(ax_property(n, "focusable"), std::nullopt);
}

}  // namespace
}  // namespace browser::page

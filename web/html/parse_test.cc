#include "web/html/parse.h"

#include <gtest/gtest.h>

#include "testing/heap.h"

namespace web::html {
namespace {

// The tree in a compact form: p("text",b("bold")), with attributes as
// img[src=a.png,alt=x].
void dump(HtmlNode n, std::string& out) {
  if (n.is_text()) {
    out += '"' + std::string(n.text()) + '"';
    return;
  }
  out += n.name();
  const auto attrs = n.attrs();
  if (!attrs.empty()) {
    out += '[';
    for (size_t i = 0; i < attrs.size(); ++i)
      out += (i ? "," : "") + attrs[i].first + "=" + attrs[i].second;
    out += ']';
  }
  if (n.children().empty()) return;
  out += '(';
  for (HtmlNode child : n.children()) {
    if (out.back() != '(') out += ',';
    dump(child, out);
  }
  out += ')';
}

std::vector<HtmlNode> nodes(NodeRange range) {
  std::vector<HtmlNode> out;
  for (HtmlNode n : range) out.push_back(n);
  return out;
}

std::string tree(std::string_view html) {
  std::string out;
  const HtmlTree parsed = parse(html);
  for (HtmlNode n : parsed.top()) {
    if (!out.empty()) out += ' ';
    dump(n, out);
  }
  return out;
}

TEST(Parse, ImpliedEnds) {
  const struct {
    std::string html, tree;
  } cases[] = {
      {"<p>one<p>two", R"(p("one") p("two"))"},
      {"<ul><li>a<li>b</ul>", R"(ul(li("a"),li("b")))"},
      {"<table><tr><td>1<td>2<tr><td>3</table>", R"(table(tr(td("1"),td("2")),tr(td("3"))))"},
      // The search for an open li stops at the nearest list.
      {"<ul><li>a<ul><li>b<li>c</ul><li>d</ul>", R"(ul(li("a",ul(li("b"),li("c"))),li("d")))"},
      {"<dl><dt>t<dd>d<dt>u</dl>", R"(dl(dt("t"),dd("d"),dt("u")))"},
      {"<p>a<div>b</div>", R"(p("a") div("b"))"},
      // An open cell above the paragraph keeps it open.
      {"<p>a<td>b<div>c</div>d", R"(p("a",td("b",div("c"),"d")))"},
      {"<table><tr><td><p>b<div>c", R"(table(tr(td(p("b"),div("c")))))"},
      {"<table><thead><tr><th>h<tbody><tr><td>d</table>",
       R"(table(thead(tr(th("h"))),tbody(tr(td("d")))))"},
      {"<select><option>a<option>b</select>", R"(select(option("a"),option("b")))"},
      {"<p>a<span>b<p>c", R"(p("a",span("b")) p("c"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.html), c.tree) << c.html;
}

TEST(Parse, BrokenMarkup) {
  const struct {
    std::string html, tree;
  } cases[] = {
      {"<div>a</span>b</div>", R"(div("a","b"))"},  // end tag of nothing open
      {"<div><b>x</div>y", R"(div(b("x")) "y")"},   // closing through
      {"a < b and 1<2 <", R"("a < b and 1<2 <")"},
      {"x<3y</>z", R"("x<3y</>z")"},
      {"<!DOCTYPE html><p>a", R"(p("a"))"},
      {"a<!-- <p>hidden</p> -->b", R"("a" "b")"},
      {"a<!-- never closed <p>lost", R"("a")"},
      {"a<?xml version='1.0'?>b<!x", R"("a" "b")"},
      {"<p>a<![CDATA[b]]>c", R"(p("a","c"))"},
      {"<div><p>open", R"(div(p("open")))"},
      {"<a href='x>y", R"(a[href=x>y])"},      // an unterminated quote takes the rest
      {"<p class=a", R"(p[class=a])"},         // a tag at the end of the input still counts
      {"<br/>a<div/>b", R"(br "a" div "b")"},  // a self-closed div holds nothing
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.html), c.tree) << c.html;
}

TEST(Parse, Attributes) {
  const struct {
    std::string html, tree;
  } cases[] = {
      {R"(<IMG SRC="Logo.PNG" Alt='A &amp; B'>)", R"(img[src=Logo.PNG,alt=A & B])"},
      {"<img src=a/b/>", "img[src=a/b/]"},  // the slash belongs to the value
      {"<img src=a/ >", "img[src=a/]"},
      {"<input disabled value = 'v' x=1 x=2>", "input[disabled=,value=v,x=1,x=2]"},
      {"<p\nid=a\tclass=b>t</p>", R"(p[id=a,class=b]("t"))"},
      {"<p =x a>t", R"(p[a=]("t"))"},                 // a nameless attribute is dropped
      {"<td/ colspan=2>c", R"(td[colspan=2]("c"))"},  // only a last slash self-closes
      {"<my-el data:x=1>t</my-el>", R"(my-el[data:x=1]("t"))"},
      {"<div a='1'b=2>t</div>", R"(div[a=1,b=2]("t"))"},
      {"<p>a</p x=1>b", R"(p("a") "b")"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.html), c.tree) << c.html;
}

TEST(Parse, RawText) {
  const struct {
    std::string html, tree;
  } cases[] = {
      {"<script>if (a<b) x='</div>';</script>t", R"(script("if (a<b) x='</div>';") "t")"},
      {"<SCRIPT>a</Script >b", R"(script("a") "b")"},
      {"<style>a{}</styles>b", R"(style("a{}") "b")"},  // a longer name ends it too
      {"<title>A &amp; B</title><style>p:after{content:'&amp;'}</style>",
       R"(title("A & B") style("p:after{content:'&amp;'}"))"},
      {"<textarea><b>&lt;</b></textarea>", R"(textarea("<b><</b>"))"},
      {"<script></script><p>x", R"(script p("x"))"},
      {"<script>never closed <p>x", R"(script("never closed <p>x"))"},
      {"<script>a</script", R"(script("a"))"},
      {"<script/><p>x", R"(script p("x"))"},
      {"<p>a<noscript>b</noscript>c", R"(p("a",noscript("b"),"c"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.html), c.tree) << c.html;
}

TEST(Parse, DocumentShapeIsKept) {
  EXPECT_EQ(tree("<html><head><title>T</title></head><body><p>x</p></body></html>"),
            R"(html(head(title("T")),body(p("x"))))");
  EXPECT_EQ(tree(" <p>x</p>\n"), "\" \" p(\"x\") \"\n\"");
}

TEST(Parse, NestingIsCappedAt200OpenElements) {
  std::string html;
  for (int i = 0; i < 250; ++i) html += "<div>";
  html += "deep";
  const HtmlTree parsed = parse(html);
  std::vector<HtmlNode> level = nodes(parsed.top());
  for (int depth = 1; depth < 200; ++depth) {
    ASSERT_EQ(level.size(), 1u) << depth;
    level = nodes(level[0].children());
  }
  ASSERT_EQ(level.size(), 1u);
  // The 200th holds the 50 later divs, empty, and then the text.
  const std::vector<HtmlNode> inner = nodes(level[0].children());
  ASSERT_EQ(inner.size(), 51u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(inner[i].name(), "div");
    EXPECT_TRUE(inner[i].children().empty());
  }
  EXPECT_EQ(inner[50].text(), "deep");
}

// A page of one short tag over and over (the densest a page of nodes can
// be), or of tags full of attributes, is held in a few times its size.
TEST(Parse, TreeHoldsAFewTimesThePage) {
  for (const std::string_view unit : {"<b>", "<p>", "<td>", "<li>", "x<b>", "<i a=1 b c='d'>"}) {
    std::string page;
    while (page.size() < (size_t{1} << 20)) page += unit;
    const size_t before = testing_support::heap_bytes();
    const HtmlTree parsed = parse(page);
    const size_t held = testing_support::heap_bytes() - before;
    EXPECT_LT(held, 6 * page.size()) << unit;
  }
}

TEST(Parse, AttrLookupTakesTheFirst) {
  const HtmlTree parsed = parse("<a HREF=one href=two>");
  const std::vector<HtmlNode> top = nodes(parsed.top());
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].attr("href"), "one");
  EXPECT_FALSE(top[0].attr("title"));
}

}  // namespace
}  // namespace web::html

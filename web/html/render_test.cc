#include "web/html/render.h"

#include <gtest/gtest.h>

#include <cmath>

namespace web::html {
namespace {

constexpr std::string_view kPage = "https://site.test/docs/guide/intro.html";

struct Case {
  std::string html;
  std::string markdown;
  std::string text;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(to_markdown(c.html, kPage), c.markdown) << c.html;
    EXPECT_EQ(to_text(c.html), c.text) << c.html;
  }
}

TEST(Render, ParagraphsAndWhitespace) {
  expect_cases({
      {"<p>one</p><p>two</p>", "one\n\ntwo", "one\n\ntwo"},
      {"<p>line<br>next</p>", "line\nnext", "line\nnext"},
      {"<p>  a \t\n b\r\n\n  c  </p>", "a b c", "a b c"},
      {"<p>a&nbsp;b</p><pre>a&nbsp;b</pre>", "a b\n\n```\na\u00A0b\n```", "a b\n\na\u00A0b"},
      {"<p>a\u3000\u2003b</p>", "a b", "a b"},
      {"loose <b>text</b><div>block</div>tail", "loose **text**\n\nblock\n\ntail",
       "loose text\n\nblock\n\ntail"},
      {"<div><div><p>deep</p></div></div><p></p><p> </p><p>x</p>", "deep\n\nx", "deep\n\nx"},
      {"<hr><p>x</p><hr>", "---\n\nx\n\n---", "x"},
  });
}

TEST(Render, Headings) {
  expect_cases({
      {"<h1>Title</h1><h2>Two<br>lines</h2><h6> six </h6>", "# Title\n\n## Two lines\n\n###### six",
       "Title\n\nTwo lines\n\nsix"},
      {"<h3></h3><h3> <b></b> </h3><p>x</p>", "x", "x"},
      {"<h2><a href='#top'>Anchor</a> and <a href='/x'>link</a></h2>",
       "## Anchor and [link](https://site.test/x)", "Anchor and link"},
  });
}

TEST(Render, Lists) {
  expect_cases({
      {"<ul><li>a<li>b</ul>", "- a\n- b", "- a\n- b"},
      {"<ol start=3><li>a<li> <li>b</ol>", "3. a\n4. b", "3. a\n4. b"},
      {"<ol start=x><li>a</ol><ol start=''><li>b</ol><ol start=-2><li>c</ol>",
       "1. a\n\n1. b\n\n1. c", "1. a\n\n1. b\n\n1. c"},
      {"<ul><li><p>one</p><p>two</p></li></ul>", "- one\n  two", "- one\n  two"},
      {"<ol><li>item<ul><li>x<li>y</ul></ol>", "1. item\n   - x\n   - y",
       "1. item\n   - x\n   - y"},
      {"<ol start=9><li>a<li>b<ul><li>c</ul></ol>", "9. a\n10. b\n    - c", "9. a\n10. b\n    - c"},
      {"<ul> stray <li>a</li><li hidden>b<div>in</div><li style='display:none'>c</li>"
       "<div><p>block</p><p>flow</p></div><li>d</ul>",
       "stray\n- a\nblock\nflow\n- d", "stray\n- a\nblock\nflow\n- d"},
      {"<menu><li><b>bold</b> item</menu>", "- **bold** item", "- bold item"},
      // An item is tight all through, code included.
      {"<ul><li>a<pre>x\n\ny</pre></ul>", "- a\n  ```\n  x\n  y\n  ```", "- a\n  x\n  y"},
  });
}

TEST(Render, DefinitionLists) {
  expect_cases({
      {"<dl><dt>Term<dd>Meaning<p>more</p><dt> </dt>x<div>other</div></dl>",
       "**Term**\n: Meaning\n  more\nother", "Term\nMeaning\nmore\nother"},
  });
}

TEST(Render, Tables) {
  expect_cases({
      {"<table><tr><th>Name<th>Value<tr><td>a|b<td>1</table>",
       "| Name | Value |\n| --- | --- |\n| a\\|b | 1 |", "Name\tValue\na|b\t1"},
      {"<table><caption>Sizes <b>(cm)</b></caption><tbody><tr><td>S<td>10<td>x"
       "<tr><td><td> </tr><tr><td>M</tbody></table>",
       "Sizes **(cm)**\n\n| S | 10 | x |\n| --- | --- | --- |\n| M |  |  |",
       "Sizes (cm)\n\nS\t10\tx\nM"},
      {"<table><tr><td><p>multi</p><p>line</p> cell</td><td style='visibility: hidden'>h"
       "<td>[link](x)</table>",
       "| multi line cell | [link](x) |\n| --- | --- |", "multi line cell\t[link](x)"},
      {"<table><caption>only</caption><tr><td></table>", "only", "only"},
      {"<table></table><p>x</p>", "x", "x"},
      {"<p>before<table><tr><td>in</table>after", "before\n\n| in |\n| --- |\n\nafter",
       "before\n\nin\n\nafter"},
  });
}

TEST(Render, CodeBlocksAndSpans) {
  expect_cases({
      {"<pre><code class='hl language-cpp'>int x;\n  y();\n</code></pre>",
       "```cpp\nint x;\n  y();\n```", "int x;\n  y();"},
      {"<pre class='lang-py other'><code>print(1)</code></pre>", "```py\nprint(1)\n```",
       "print(1)"},
      {"<pre class='lang-py'><code class='x'>a</code></pre>", "```\na\n```", "a"},
      {"<pre>a ``` b</pre>", "````\na ``` b\n````", "a ``` b"},
      // The fence outruns the longest run of backticks, wherever it stands.
      {"<pre>````x```</pre>", "`````\n````x```\n`````", "````x```"},
      {"<pre>a`b``c</pre>", "```\na`b``c\n```", "a`b``c"},
      {"<pre>x ``` y ```````</pre>", "````````\nx ``` y ```````\n````````", "x ``` y ```````"},
      {"<pre>a  \n\n\n\nb<br>c<span hidden>h</span></pre>", "```\na\n\nb\nc\n```", "a\n\nb\nc"},
      {"<p>Run <code>ls  -l</code> or <kbd>a`b</kbd>, <code> </code>done</p>",
       "Run `ls -l` or ``a`b``, done", "Run ls -l or a`b, done"},
  });
}

// A run of four million backticks is fenced by one more, found in one pass
// over the text rather than one search per backtick.
TEST(Render, LongBacktickRunIsFencedInOnePass) {
  const std::string run(size_t{4} << 20, '`');
  const std::string fence = run + '`';
  EXPECT_EQ(to_markdown("<pre>x" + run + "</pre>", kPage), fence + "\nx" + run + "\n" + fence);
}

// One wide row pads no other past a few times the table's own text; a table
// of the usual shape is still padded (above).
TEST(Render, WideRowDoesNotMultiplyTheOthers) {
  std::string rows = "<tr>";
  for (int i = 0; i < 2000; ++i) rows += "<td>x";
  for (int i = 0; i < 2000; ++i) rows += "<tr><td>y";
  const std::string table = "<table>" + rows + "</table>";
  const std::string md = to_markdown(table, kPage);
  EXPECT_LT(md.size(), 2 * table.size());
  EXPECT_TRUE(md.starts_with("| x | x |")) << md.substr(0, 100);
  EXPECT_NE(md.find(" --- |\n| y |\n| y |\n"), std::string::npos);
  EXPECT_TRUE(md.ends_with("\n| y |\n| y |")) << md.substr(md.size() - 100);
  EXPECT_LT(to_text(table).size(), 2 * table.size());
  // In a heading the rows stand on one line, where padding would survive
  // the clean-up of line ends.
  const std::string heading = "<h2>" + table + "</h2>";
  EXPECT_LT(to_text(heading).size(), 2 * heading.size());
  EXPECT_LT(to_markdown(heading, kPage).size(), 2 * heading.size());
}

// A bar in a cell gathers a backslash from each table around it, up to
// eight: tables deeper than that leave their cells' bars as they are.
TEST(Render, BarsInNestedTablesAreEscapedEightLevelsDeep) {
  EXPECT_EQ(to_markdown("<table><tr><td><table><tr><td>a|b</table></table>", kPage),
            "| \\| a\\\\|b \\| \\| --- \\| |\n| --- |");
  std::string html;
  for (int i = 0; i < 12; ++i) html += "<table><tr><td>";
  html += "a|b";
  const std::string md = to_markdown(html, kPage);
  EXPECT_NE(md.find("a" + std::string(8, '\\') + "|b"), std::string::npos) << md;
  EXPECT_EQ(md.find(std::string(9, '\\')), std::string::npos) << md;

  // Sixty tables deep, a wide row stays within a few times its size.
  std::string deep;
  for (int i = 0; i < 60; ++i) deep += "<table><tr><td>";
  deep += "<table><tr>";
  for (int i = 0; i < 2000; ++i) deep += "<td>x";
  EXPECT_LT(to_markdown(deep, kPage).size(), 8 * deep.size());
}

// Each table holds the one before in its first cell, beside a row and a
// column just long enough for padding to stay within twice what the inner
// table gives once padded: each level alone pads as a table may, but when
// every level multiplied the one inside, 70 KB came out as 20 MB.
TEST(Render, NestedTablesDoNotCompoundTheirPadding) {
  std::string html(1000, 'x');
  double inner = 1000;  // what the inner table gives when every level pads
  for (int level = 0; level < 9; ++level) {
    const auto n = static_cast<size_t>(std::sqrt(2 * inner / 3)) + 1;
    std::string table = "<table><tr><td>" + html;
    for (size_t i = 1; i < n; ++i) table += "<td>x";
    for (size_t i = 0; i < n; ++i) table += "<tr><td>y";
    html = table + "</table>";
    inner *= 3;
  }
  const std::string md = to_markdown(html, kPage);
  EXPECT_NE(md.find(std::string(1000, 'x')), std::string::npos);
  EXPECT_LT(md.size(), 8 * html.size());
  EXPECT_LT(to_text(html).size(), 8 * html.size());
}

TEST(Render, Emphasis) {
  expect_cases({
      {"<p>a<b> bold </b>b <em>it</em><i></i> <s>old</s> <strong><em>both</em></strong></p>",
       "a **bold** b *it* ~~old~~ ***both***", "a bold b it old both"},
  });
}

TEST(Render, LinksAndImages) {
  expect_cases({
      {"<a href='../api/Some Page (v2).html'>API</a>",
       "[API](https://site.test/docs/api/Some%20Page%20(v2%29.html)", "API"},
      {"<a href='javascript:alert(1)'>Run</a> <a href='#sec'>Sec</a> <a>plain</a> "
       "<a href='/x'> </a>",
       "Run Sec plain", "Run Sec plain"},
      {"<a href=' mailto:me@site.test '>mail</a> <a href='tel:123'>call</a>",
       "[mail](mailto:me@site.test) [call](tel:123)", "mail call"},
      {"<a href='//cdn.test/a'>a</a> <a href='HTTPS://other.test/'>b</a>",
       "[a](https://cdn.test/a) [b](HTTPS://other.test/)", "a b"},
      {"<a href='/'><img src='logo.png' alt='Site [home]'></a>",
       "[![Site (home)](https://site.test/docs/guide/logo.png)](https://site.test/)", ""},
      {"<img src='data:image/png;base64,AAA' alt='inline'> <img alt='no src'> <img src='x.gif'>",
       "inline no src ![](https://site.test/docs/guide/x.gif)", ""},
      {"<a href='/x'>two<br>lines</a>", "[two lines](https://site.test/x)", "two\nlines"},
      {"<a href='/x'>a <div>block</div> b</a>", "[a block b](https://site.test/x)", "a block b"},
  });
  // Without a page address relative links stay as written.
  EXPECT_EQ(to_markdown("<a href='a b.html'>x</a>", ""), "[x](a%20b.html)");
}

// A long page address comes back whole for every short relative link;
// what resolving adds to a page is bounded, and later links keep their
// addresses as written.
TEST(Render, LongPageAddressDoesNotMultiplyShortLinks) {
  const std::string page = "https://site.test/" + std::string(2000, 'p') + "/x.html";
  std::string html;
  for (int i = 0; i < 20000; ++i) html += "<a href=y>z</a> <img src=i>";
  const std::string md = to_markdown(html, page);
  EXPECT_TRUE(
      md.starts_with("[z](https://site.test/" + std::string(2000, 'p') + "/y) ![](https://"));
  EXPECT_TRUE(md.ends_with("![](i)[z](y) ![](i)")) << md.substr(md.size() - 40);
  EXPECT_LT(md.size(), 10 * html.size());
}

// A resolved address never carries the page's query: a long one costs the
// links nothing, and an index of two thousand links fetched with a query
// of a thousand characters has every link resolved.
TEST(Render, LongQueryLeavesNoLinkUnresolved) {
  const std::string page = "https://site.test/docs/index.html?q=" + std::string(1000, 'q');
  std::string html = "<ul>";
  for (int i = 0; i < 2045; ++i) {
    const std::string n = std::to_string(i);
    html += "<li><a href=\"api/fn.item_" + n + ".html\">item_" + n + "</a></li>\n";
  }
  html += "</ul><p><a href='?page=2'>next</a> <a href='#top'>top</a></p>";
  const std::string md = to_markdown(html, page);
  EXPECT_TRUE(md.starts_with("- [item_0](https://site.test/docs/api/fn.item_0.html)\n")) << md;
  EXPECT_NE(md.find("\n- [item_2044](https://site.test/docs/api/fn.item_2044.html)\n"),
            std::string::npos)
      << md.substr(md.size() - 200);
  EXPECT_TRUE(md.ends_with("\n\n[next](https://site.test/docs/index.html?page=2) top"))
      << md.substr(md.size() - 200);
}

TEST(Render, HiddenContent) {
  expect_cases({
      {"<p>a<script>var x = '<b>no</b>';</script>b<style>p{}</style>c</p>", "abc", "abc"},
      {"<div style='DISPLAY: NONE'>x</div><div aria-hidden='TRUE'>y</div>"
       "<div aria-hidden='false'>z</div><div hidden>w<p>v</p></div>",
       "z", "z"},
      {"<form>Name <input value=v> <select><option>o</select><button>Go</button>"
       "<textarea>t</textarea></form>",
       "Name", "Name"},
      {"<p>a<svg><text>s</text></svg><iframe>f</iframe><noscript>n</noscript>b</p>", "ab", "ab"},
      {"<div aria-hidden=false aria-hidden=true>kept</div>", "kept", "kept"},
  });
}

TEST(Render, DocumentStart) {
  expect_cases({
      {"<!DOCTYPE html><html><head><title>T</title><style>b{}</style></head>"
       "<body><p>body</p></body></html>",
       "body", "body"},
      {"<html><p>no body</p></html><p>after</p>", "no body", "no body"},
      {"<title>T</title><p>x</p>", "x", "x"},
  });
}

TEST(Render, Blockquotes) {
  expect_cases({
      {"<blockquote><p>a</p><p>b</p></blockquote>", "> a\n>\n> b", "a\n\nb"},
      {"<blockquote><blockquote><blockquote>deep</blockquote></blockquote></blockquote>",
       "> > > deep", "deep"},
      {"<blockquote></blockquote><p>x</p>", "x", "x"},
  });
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "<blockquote>";
  EXPECT_EQ(to_markdown(nine + "q", kPage), "> > > > > > > > q");
}

// Quote marks and list indentation share eight levels before a line, and a
// run of blank lines in a quote is one marked line, as outside quotes.
TEST(Render, QuotesAndListsShareEightLevels) {
  const auto repeat = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string seven = repeat("<blockquote>", 7);
  expect_cases({
      {seven + "<ul><li>a<br>b", "> > > > > > > - a\n> > > > > > >   b", "- a\n  b"},
      {seven + "<blockquote><ul><li>a<br>b", "> > > > > > > > - a\n> > > > > > > > b", "- a\n  b"},
      {repeat("<ul><li>", 8) + "<blockquote>q", repeat("- ", 8) + "q", repeat("- ", 8) + "q"},
      {"<blockquote><pre>a\n\n\n\nb</pre><p>c</p></blockquote>",
       "> ```\n> a\n>\n> b\n> ```\n>\n> c", "a\n\nb\n\nc"},
  });

  // Lines of two characters in a pre deep in both stay within ten times
  // the page.
  std::string html = repeat("<blockquote>", 8) + repeat("<ul><li>x", 8) + "<pre>";
  for (int i = 0; i < 20000; ++i) html += "x\n";
  EXPECT_LT(to_markdown(html, kPage).size(), 10 * html.size());
}

TEST(Render, Details) {
  expect_cases({
      {"<details><p>body</p><summary>More <i>info</i></summary></details>",
       "**More *info***\n\nbody", "More info\n\nbody"},
      {"<details><summary hidden>S</summary><summary> </summary>b</details>", "**S**\n\nb",
       "S\n\nb"},
  });
}

// Items and definitions indent their content eight levels deep at most, as
// quotes mark it: deeper levels stand at the eighth's indentation.
TEST(Render, IndentationStopsEightLevelsDeep) {
  std::string html;
  std::string expected;
  for (int level = 1; level <= 12; ++level) {
    html += "<ul><li>a" + std::to_string(level);
    if (level > 1) expected += '\n';
    expected += std::string(2 * std::min(level - 1, 8), ' ') + "- a" + std::to_string(level);
  }
  EXPECT_EQ(to_text(html), expected);
  EXPECT_EQ(to_markdown(html, kPage), expected);

  std::string dl;
  for (int level = 1; level <= 10; ++level) dl += "<dl><dd>d" + std::to_string(level);
  const std::string md = to_markdown(dl, kPage);
  EXPECT_TRUE(md.starts_with(": d1\n  : d2\n    : d3")) << md;
  EXPECT_TRUE(md.ends_with("\n" + std::string(16, ' ') + ": d9\n" + std::string(16, ' ') + ": d10"))
      << md;
}

// A page of many lines deep in nested lists renders to a few times its own
// size, not to its depth times its size.
TEST(Render, DeeplyNestedLinesStayNearTheirSize) {
  std::string html;
  for (int i = 0; i < 100; ++i) html += "<ul><li>";
  for (int i = 0; i < 20000; ++i) html += "<br>line";
  for (const std::string& out : {to_text(html), to_markdown(html, kPage)}) {
    EXPECT_NE(out.find(std::string(16, ' ') + "line\n"), std::string::npos);
    EXPECT_LT(out.size(), 3 * html.size());
  }
}

// An item's content, nested lists included, stands under its text, at the
// column after its marker, however many levels of ordinary numbers and
// quotes stand around it: otherwise a Markdown reader takes the nested
// item for a sibling of an outer one.
TEST(Render, NestedItemsStandUnderTheirParentsText) {
  const auto repeat = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // The item of each level on its own line, then "b" under the deepest.
  const auto ladder = [](std::string_view marker, int levels, std::string_view mark) {
    std::string out;
    for (int level = 0; level < levels; ++level)
      out +=
          std::string(mark) + std::string(marker.size() * level, ' ') + std::string(marker) + "a\n";
    return out + std::string(mark) + std::string(marker.size() * levels, ' ') + "b";
  };
  const std::string seven = repeat("<ol><li>a", 7) + "<br>b";
  const std::string six_from_ten = repeat("<ol start=10><li>a", 6) + "<br>b";
  const std::string quoted = repeat("<blockquote>", 4) + repeat("<ol><li>a", 4) + "<br>b";
  expect_cases({
      {seven, ladder("1. ", 7, ""), ladder("1. ", 7, "")},
      {six_from_ten, ladder("10. ", 6, ""), ladder("10. ", 6, "")},
      {quoted, ladder("1. ", 4, "> > > > "), ladder("1. ", 4, "")},
  });
  // The seventh item of seven levels at column 18, under its parent's text.
  EXPECT_NE(to_markdown(seven, kPage)
                .find("\n" + std::string(15, ' ') + "1. a\n" + std::string(18, ' ') + "1. a\n" +
                      std::string(21, ' ') + "b"),
            std::string::npos);
}

// Levels of the widest numbers a list marker has (nine digits) stop at 32
// columns: lines of a pre under eight of them stay within twenty times the
// page.
TEST(Render, NineDigitListNumbersIndentUpToThirtyTwoColumns) {
  std::string html;
  for (int i = 0; i < 8; ++i) html += "<ol start=100000000><li>x";
  const std::string nine = "100000000. x\n";
  EXPECT_TRUE(to_text(html).starts_with(nine + std::string(11, ' ') + nine + std::string(22, ' ') +
                                        nine + std::string(32, ' ') + nine + std::string(32, ' ') +
                                        nine))
      << to_text(html);
  html += "<pre>";
  for (int i = 0; i < 20000; ++i) html += "x\n";
  for (const std::string& out : {to_text(html), to_markdown(html, kPage)}) {
    EXPECT_NE(out.find("\n" + std::string(32, ' ') + "x\n"), std::string::npos);
    EXPECT_EQ(out.find(std::string(33, ' ')), std::string::npos);
    EXPECT_LT(out.size(), 20 * html.size());
  }
}

// List numbers as wide as they come indent nested content by 16 columns in
// all, not by their width at every level.
TEST(Render, WideListNumbersIndentSixteenColumnsInAll) {
  const std::string wide = "<ol start=18446744073709551615>";
  EXPECT_EQ(to_text(wide + "<li>a" + wide + "<li>b<br>c"),
            "18446744073709551615. a\n" + std::string(16, ' ') + "18446744073709551615. b\n" +
                std::string(16, ' ') + "c");

  std::string html;
  for (int i = 0; i < 8; ++i) html += wide + "<li>x";
  for (int i = 0; i < 20000; ++i) html += "<br>line";
  for (const std::string& out : {to_text(html), to_markdown(html, kPage)}) {
    EXPECT_TRUE(out.ends_with("\n" + std::string(16, ' ') + "line")) << out.substr(out.size() - 40);
    EXPECT_LT(out.size(), 3 * html.size());
  }
}

TEST(Render, DeepNestingKeepsTheText) {
  std::string html;
  for (int i = 0; i < 250; ++i) html += i % 2 ? "<div>" : "<span>";
  html += "deep <b>text</b>";
  EXPECT_EQ(to_markdown(html, kPage), "deep text");
  std::string lists;
  for (int i = 0; i < 120; ++i) lists += "<ul><li>";
  lists += "leaf";
  const std::string out = to_text(lists);
  EXPECT_NE(out.find("leaf"), std::string::npos);
  EXPECT_TRUE(out.starts_with("- - "));
}

}  // namespace
}  // namespace web::html

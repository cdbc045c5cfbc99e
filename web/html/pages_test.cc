// Whole pages of the shapes the agent fetches: a documentation page, a news
// article written carelessly, a question-and-answer thread and a Korean page.
#include <gtest/gtest.h>

#include "web/html/render.h"
#include "web/html/sniff.h"

namespace web::html {
namespace {

// A raw string: a closing parenthesis directly followed by a double quote would end it, so keep
// that pair out when editing the page. The script holds a bare "<", "&&" and a quoted paragraph,
// which would leak into the output if script content were parsed as markup.
const char* const kDocsPage = R"(<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <title>Array.prototype.map() &ndash; Reference</title>
  <link rel="stylesheet" href="/static/site.css">
  <style>body { font: 14px sans-serif } .hidden { display: none }</style>
  <script>window.dataLayer = []; if (a < b && c > d) { document.write("<p>tracking</p>"); }</script>
</head>
<body>
  <header class="top">
    <nav aria-label="breadcrumbs">
      <ul>
        <li><a href="/en-US/">Home</a></li>
        <li><a href="../">Reference</a></li>
        <li><a href="./map" aria-current="page">map()</a></li>
      </ul>
    </nav>
    <button class="menu-toggle">Menu</button>
  </header>
  <main>
    <h1>Array.prototype.<code>map()</code></h1>
    <p>The <strong>map()</strong> method <em>creates a new array</em> populated with the
       results of calling a provided function on every element in the calling array.</p>
    <h2 id="syntax">Syntax</h2>
    <pre class="brush: js notranslate"><code class="language-js">map(callbackFn)
map(callbackFn, thisArg)
</code></pre>
    <h3>Parameters</h3>
    <dl>
      <dt><code>callbackFn</code></dt>
      <dd>A function to execute for each element. Its return value is added as a single
          element in the new array.</dd>
      <dt><code>thisArg</code> <span class="badge">Optional</span></dt>
      <dd>A value to use as <code>this</code> when executing <code>callbackFn</code>.</dd>
    </dl>
    <h2>Browser compatibility</h2>
    <table class="bc-table">
      <thead><tr><th>Browser</th><th>Version</th><th>Notes</th></tr></thead>
      <tbody>
        <tr><td>Chrome</td><td>1</td><td></td></tr>
        <tr><td>Firefox</td><td>1.5</td><td>Needs <code>a|b</code> flag</td></tr>
      </tbody>
    </table>
    <blockquote class="note"><p><strong>Note:</strong> map() does not mutate the array.</p></blockquote>
    <p>See also: <a href="filter">filter()</a>, <a href="https://tc39.example/standard#sec-map">the standard</a>
       and <a href="#syntax">Syntax</a>.</p>
  </main>
  <div class="cookie-banner" style="display:none">We use cookies. <button>OK</button></div>
  <footer><p>&copy; 2024 Docs contributors &middot; <a href="/en-US/about">About</a></p></footer>
  <script src="/static/app.js"></script>
</body>
</html>
)";

// Covers what is dropped as much as what is kept: the title, style, scripts, both buttons and the
// banner with display:none must leave no trace, while the navigation list and the footer stay.
TEST(Pages, DocumentationPage) {
  // The last segment, "map", counts as a document and not a directory. So "../" leads to
  // "/en-US/Web/JS/Reference/" and "filter" to a sibling of "map"; a trailing slash here would
  // change both results.
  const std::string page = "https://docs.test/en-US/Web/JS/Reference/Array/map";
  // The bar in "a|b" is expected with a backslash even inside a code span, since a bare one would
  // split the table cell. The empty Notes cell still takes its place in the row, the link to
  // "#syntax" shrinks to its label, and a term is bold as a whole, badge included. Of the two
  // parentheses that end the literal's last line before the quote, the first belongs to the About
  // link.
  EXPECT_EQ(to_markdown(kDocsPage, page),
            R"(- [Home](https://docs.test/en-US/)
- [Reference](https://docs.test/en-US/Web/JS/Reference/)
- [map()](https://docs.test/en-US/Web/JS/Reference/Array/map)

# Array.prototype.`map()`

The **map()** method *creates a new array* populated with the results of calling a provided function on every element in the calling array.

## Syntax

```js
map(callbackFn)
map(callbackFn, thisArg)
```

### Parameters

**`callbackFn`**
: A function to execute for each element. Its return value is added as a single element in the new array.
**`thisArg` Optional**
: A value to use as `this` when executing `callbackFn`.

## Browser compatibility

| Browser | Version | Notes |
| --- | --- | --- |
| Chrome | 1 |  |
| Firefox | 1.5 | Needs `a\|b` flag |

> **Note:** map() does not mutate the array.

See also: [filter()](https://docs.test/en-US/Web/JS/Reference/Array/filter), [the standard](https://tc39.example/standard#sec-map) and Syntax.

© 2024 Docs contributors · [About](https://docs.test/en-US/about))");

  // Plain text separates cells with tabs and leaves the bar unescaped. The Chrome row ends after
  // "1": its empty last cell leaves no trailing tab, in line with the rule the fuzz target checks
  // that no line ends in a space or tab. Links give only their labels, and a definition follows
  // its term on the next line without a colon.
  EXPECT_EQ(to_text(kDocsPage),
            "- Home\n- Reference\n- map()\n\n"
            "Array.prototype.map()\n\n"
            "The map() method creates a new array populated with the results of calling a "
            "provided function on every element in the calling array.\n\n"
            "Syntax\n\n"
            "map(callbackFn)\nmap(callbackFn, thisArg)\n\n"
            "Parameters\n\n"
            "callbackFn\n"
            "A function to execute for each element. Its return value is added as a single "
            "element in the new array.\n"
            "thisArg Optional\n"
            "A value to use as this when executing callbackFn.\n\n"
            "Browser compatibility\n\n"
            "Browser\tVersion\tNotes\nChrome\t1\nFirefox\t1.5\tNeeds a|b flag\n\n"
            "Note: map() does not mutate the array.\n\n"
            "See also: filter(), the standard and Syntax.\n\n"
            "\u00A9 2024 Docs contributors \u00B7 About");
}

// Unclosed paragraphs and list items, stray end tags, a bare `<`, unquoted
// attributes, comments, entities with and without `;`, and a hidden banner.
const char* const kNewsPage = R"(<HTML><HEAD><TITLE>City council votes</TITLE>
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=iso-8859-1">
<SCRIPT LANGUAGE=JavaScript>var html = '</div><p>not text</p>';</SCRIPT>
</HEAD>
<BODY BGCOLOR=#ffffff>
<div id=wrap>
<div class=ad aria-hidden=true>ADVERTISEMENT</div>
<h2>City council votes 7&ndash;2 for new &quot;green&quot; budget</H2>
<p class=byline>By J. Doe &amp; R. Roe | <i>Updated 5 min ago</i>
<p>The council met on Tuesday.   It voted for the plan, which costs
&euro;4.2&nbsp;million &mdash; about 3% < last year's.</span>
<P>Key points:
<ul>
<li>Bus lanes on <b>Main St.</li>
<li>Trees<br>in every park
<li><a href=/local/parks.html?id=7&amp;ref=news>Parks map</a>
</ul>
<!-- begin share widget <div>Share!</div> -->
<p><img src=/img/council.jpg alt="The council [file photo]" width=600><br>
<small>Photo: City Hall &copy 2024</small>
</div></div></div>
<p>Comments are closed. &#x1F600;&#128512;
</BODY></HTML>
)";

// Shows the recovery from careless markup: the end tags quoted inside the script must not close
// anything, the stray span end tag disappears, the "<" before a space stays text, and the bold
// text left open in the first item must not run on into the second.
TEST(Pages, CarelessNewsArticle) {
  // The reference in the Parks map address is decoded before it is joined, so "&amp;" arrives as
  // "&", and its leading slash replaces the whole "/2024/05/council.html" path. Square brackets in
  // the image's alt text turn into parentheses, as they would otherwise mix with the brackets of
  // the Markdown label. The line break in "Trees" continues two columns in, the width of "- ".
  // Hexadecimal 1F600 is 128512, so both references at the end give the same character.
  EXPECT_EQ(to_markdown(kNewsPage, "http://news.test/2024/05/council.html"),
            "## City council votes 7\u20132 for new \"green\" budget\n\n"
            "By J. Doe & R. Roe | *Updated 5 min ago*\n\n"
            "The council met on Tuesday. It voted for the plan, which costs \u20AC4.2 million "
            "\u2014 about 3% < last year's.\n\n"
            "Key points:\n\n"
            "- Bus lanes on **Main St.**\n"
            "- Trees\n  in every park\n"
            "- [Parks map](http://news.test/local/parks.html?id=7&ref=news)\n\n"
            "![The council (file photo)](http://news.test/img/council.jpg)\n"
            "Photo: City Hall \u00A9 2024\n\n"
            "Comments are closed. \U0001F600\U0001F600");
  // The image disappears together with its alt text, and the line break after it leaves no empty
  // line, so the photo credit starts its block. List markers and the indentation of continued
  // lines stay in plain text; only the emphasis marks and the link address go.
  EXPECT_EQ(to_text(kNewsPage),
            "City council votes 7\u20132 for new \"green\" budget\n\n"
            "By J. Doe & R. Roe | Updated 5 min ago\n\n"
            "The council met on Tuesday. It voted for the plan, which costs \u20AC4.2 million "
            "\u2014 about 3% < last year's.\n\n"
            "Key points:\n\n"
            "- Bus lanes on Main St.\n"
            "- Trees\n  in every park\n"
            "- Parks map\n\n"
            "Photo: City Hall \u00A9 2024\n\n"
            "Comments are closed. \U0001F600\U0001F600");
}

// Nested lists with code, a collapsible answer, a definition list, quoted
// replies inside replies and form controls to leave out.
const char* const kThreadPage = R"(<html><body>
<div class="question">
  <h1><a href="/q/42/how-to-undo">How do I undo the last commit?</a></h1>
  <p>I committed the wrong files. Steps I tried:</p>
  <ol>
    <li>Ran <code>git reset</code>:
      <pre><code>$ git reset HEAD~1
fatal: ambiguous argument</code></pre>
    </li>
    <li>Then:
      <ul>
        <li>checked <kbd>git log</kbd></li>
        <li>read the docs
          <ul><li>twice</li></ul>
        </li>
      </ul>
    </li>
  </ol>
</div>
<div class="answer" data-score="120">
  <details open>
    <summary>Accepted answer (120 votes)</summary>
    <p>Use <code>git reset --soft HEAD~1</code>, it keeps your changes staged.</p>
    <blockquote><p>Careful:</p><blockquote><p>never on a pushed branch</p></blockquote></blockquote>
  </details>
  <dl><dt>--soft</dt><dd>keep the index</dd><dt>--hard</dt><dd>drop everything</dd></dl>
</div>
<form action="/answer" method="post">
  <label for="body">Your answer</label>
  <textarea id="body" name="body">draft</textarea>
  <input type="submit" value="Post">
</form>
</body></html>)";

// Checks indentation that adds up through nested lists. Content moves in by the width of its
// item's marker, three columns for "1. " and two for "- ", so "twice" has its marker at column
// offset 3 + 2 = 5.
TEST(Pages, QuestionThread) {
  // The code fence is indented by three columns like the rest of its item; at the left margin it
  // would end the list. Nested blocks follow their item without a blank line, which keeps the list
  // tight. The line between the two quotes is a lone ">" with no space after it, and that mark
  // holds both levels in one outer quote. The form's label text remains, while the textarea's
  // draft and the submit button are left out.
  EXPECT_EQ(to_markdown(kThreadPage, "https://forum.test/q/42"),
            R"(# [How do I undo the last commit?](https://forum.test/q/42/how-to-undo)

I committed the wrong files. Steps I tried:

1. Ran `git reset`:
   ```
   $ git reset HEAD~1
   fatal: ambiguous argument
   ```
2. Then:
   - checked `git log`
   - read the docs
     - twice

**Accepted answer (120 votes)**

Use `git reset --soft HEAD~1`, it keeps your changes staged.

> Careful:
>
> > never on a pushed branch

**--soft**
: keep the index
**--hard**
: drop everything

Your answer)");
  // Without fences the code lines still keep the three columns of their list item. Quotes lose
  // their marks at both levels, so their paragraphs read as ordinary blocks with a blank line
  // between them, and the summary stands as a plain line of its own.
  EXPECT_EQ(to_text(kThreadPage),
            R"(How do I undo the last commit?

I committed the wrong files. Steps I tried:

1. Ran git reset:
   $ git reset HEAD~1
   fatal: ambiguous argument
2. Then:
   - checked git log
   - read the docs
     - twice

Accepted answer (120 votes)

Use git reset --soft HEAD~1, it keeps your changes staged.

Careful:

never on a pushed branch

--soft
keep the index
--hard
drop everything

Your answer)");
}

// Covers a declared charset together with table markup that omits its end tags: each new cell or
// row has to close the one before it, and the table's end tag closes whatever is still open.
TEST(Pages, KoreanPageDeclaresItsCharset) {
  // Only the declaration says EUC-KR. The same string goes to the sniffer and to both renderers
  // with no conversion between, and the Korean text is expected back in the encoding of these
  // literals.
  const std::string page =
      "<html><head><meta http-equiv='Content-Type' content='text/html; Charset=EUC-KR'>"
      "<title>공지</title></head><body><h1>공지사항</h1>"
      "<p>서버 점검:&nbsp;<b>5월 3일</b>&nbsp;02:00&ndash;04:00</p>"
      "<table><tr><th>항목<th>내용<tr><td>영향<td>로그인 불가</table></body></html>";
  // "Charset=EUC-KR" is written with capitals in both the key and the value; the key must match
  // regardless of case and the name comes back in lower case.
  EXPECT_EQ(sniff_body_charset(page), "euc-kr");
  // The row of header cells becomes the table head, with the divider line after it. The page has
  // no links, so its address leaves no mark on this result.
  EXPECT_EQ(to_markdown(page, "https://gov.test/"),
            "# 공지사항\n\n서버 점검: **5월 3일** 02:00\u201304:00\n\n"
            "| 항목 | 내용 |\n| --- | --- |\n| 영향 | 로그인 불가 |");
  // The divider belongs to Markdown alone: here the header row is simply the first line, with one
  // tab between its cells.
  EXPECT_EQ(to_text(page),
            "공지사항\n\n서버 점검: 5월 3일 02:00\u201304:00\n\n항목\t내용\n영향\t로그인 불가");
}

}  // namespace
}  // namespace web::html

#include "web/html/parse.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "web/html/entities.h"

namespace web::html {
namespace {

constexpr size_t npos = std::string_view::npos;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_tag_name_char(char c) {
  return is_alpha(c) || (c >= '0' && c <= '9') || c == ':' || c == '-';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower_copy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool in(Tag t, std::initializer_list<Tag> set) {
  for (Tag x : set)
    if (x == t) return true;
  return false;
}

bool is_void(Tag t) {
  return in(t, {Tag::Area, Tag::Base, Tag::Br, Tag::Col, Tag::Embed, Tag::Hr, Tag::Img, Tag::Input,
                Tag::Keygen, Tag::Link, Tag::Meta, Tag::Param, Tag::Source, Tag::Track, Tag::Wbr});
}

bool is_raw_text(Tag t) {
  return in(t, {Tag::Script, Tag::Style, Tag::Xmp, Tag::Iframe, Tag::Noscript, Tag::Title,
                Tag::Textarea});
}

// A start tag of these ends an open paragraph.
bool closes_paragraph(Tag t) {
  return in(t,
            {Tag::Address, Tag::Article,  Tag::Aside,      Tag::Blockquote, Tag::Details, Tag::Div,
             Tag::Dl,      Tag::Fieldset, Tag::Figcaption, Tag::Figure,     Tag::Footer,  Tag::Form,
             Tag::H1,      Tag::H2,       Tag::H3,         Tag::H4,         Tag::H5,      Tag::H6,
             Tag::Header,  Tag::Hr,       Tag::Main,       Tag::Menu,       Tag::Nav,     Tag::Ol,
             Tag::P,       Tag::Pre,      Tag::Section,    Tag::Table,      Tag::Ul});
}

struct ReadTag {
  std::vector<std::pair<std::string, std::string>> attrs;
  bool self_closing = false;
  size_t next = 0;  // just past the closing `>`, or the end of the input
};

// The attributes from `i` (just after the tag name) to the closing `>`.
// `keep` off reads past them without building them (end tags).
ReadTag read_attrs(std::string_view s, size_t i, bool keep) {
  ReadTag r;
  const size_t n = s.size();
  while (i < n) {
    const char c = s[i];
    if (is_space(c)) {
      ++i;
      continue;
    }
    if (c == '/') {
      r.self_closing = true;
      ++i;
      continue;
    }
    if (c == '>') {
      r.next = i + 1;
      return r;
    }
    const size_t name_start = i;
    while (i < n && !is_space(s[i]) && s[i] != '/' && s[i] != '=' && s[i] != '>') ++i;
    const std::string_view name = s.substr(name_start, i - name_start);
    while (i < n && is_space(s[i])) ++i;
    std::string_view value;
    if (i < n && s[i] == '=') {
      ++i;
      while (i < n && is_space(s[i])) ++i;
      if (i < n && (s[i] == '"' || s[i] == '\'')) {
        const size_t close = s.find(s[i], i + 1);
        const size_t end = close == npos ? n : close;
        value = s.substr(i + 1, end - i - 1);
        i = close == npos ? n : close + 1;
      } else {
        const size_t start = i;
        while (i < n && !is_space(s[i]) && s[i] != '>') ++i;
        value = s.substr(start, i - start);
      }
    }
    r.self_closing = false;
    if (keep && !name.empty()) r.attrs.emplace_back(lower_copy(name), decode_entities(value));
  }
  r.next = n;
  return r;
}

// Where the content of a raw-text element ends: the first "</" followed by
// its name in any case (a longer name that begins with it counts too).
size_t raw_text_end(std::string_view s, size_t from, std::string_view name) {
  for (size_t k = s.find("</", from); k != npos; k = s.find("</", k + 1)) {
    if (s.size() - (k + 2) < name.size()) return npos;
    size_t j = 0;
    while (j < name.size() && lower(s[k + 2 + j]) == name[j]) ++j;
    if (j == name.size()) return k;
  }
  return npos;
}

class Builder {
 public:
  void text(std::string_view raw) {
    if (!raw.empty()) current().push_back(HtmlNode::make_text(decode_entities(raw)));
  }

  void end_tag(std::string_view name) {
    for (size_t k = open_.size(); k-- > 0;) {
      if (open_[k].name == name) {
        close_through(k);
        return;
      }
    }
  }

  // Closes what a new start tag of `t` ends implicitly.
  void imply_ends(Tag t) {
    switch (t) {
      case Tag::Li:
        return close_nearest({Tag::Li}, {Tag::Ul, Tag::Ol, Tag::Menu});
      case Tag::Dt:
      case Tag::Dd:
        return close_nearest({Tag::Dt, Tag::Dd}, {Tag::Dl});
      case Tag::Tr:
        return close_nearest({Tag::Tr}, {Tag::Table});
      case Tag::Td:
      case Tag::Th:
        return close_nearest({Tag::Td, Tag::Th}, {Tag::Tr, Tag::Table});
      case Tag::Thead:
      case Tag::Tbody:
      case Tag::Tfoot:
        return close_nearest({Tag::Thead, Tag::Tbody, Tag::Tfoot}, {Tag::Table});
      case Tag::Option:
        return close_nearest({Tag::Option}, {Tag::Select});
      default:
        if (closes_paragraph(t))
          close_nearest({Tag::P}, {Tag::Li, Tag::Td, Tag::Th, Tag::Div, Tag::Body, Tag::Section,
                                   Tag::Article, Tag::Blockquote});
    }
  }

  bool full() const { return open_.size() >= kMaxOpen; }
  void append(HtmlNode node) { current().push_back(std::move(node)); }
  void open(HtmlNode node) { open_.push_back(std::move(node)); }

  std::vector<HtmlNode> finish() && {
    close_through(0);
    return std::move(top_);
  }

 private:
  std::vector<HtmlNode>& current() { return open_.empty() ? top_ : open_.back().children; }

  void close_through(size_t index) {
    while (open_.size() > index) {
      HtmlNode done = std::move(open_.back());
      open_.pop_back();
      current().push_back(std::move(done));
    }
  }

  void close_nearest(std::initializer_list<Tag> closes, std::initializer_list<Tag> stops) {
    for (size_t k = open_.size(); k-- > 0;) {
      const Tag open = open_[k].tag;
      if (in(open, closes)) return close_through(k);
      if (in(open, stops)) return;
    }
  }

  std::vector<HtmlNode> top_;
  std::vector<HtmlNode> open_;
};

}  // namespace

std::vector<HtmlNode> parse(std::string_view s) {
  Builder tree;
  const size_t n = s.size();
  size_t pos = 0;         // where the search for the next `<` goes on
  size_t text_start = 0;  // the start of the text since the last tag
  while (true) {
    const size_t lt = s.find('<', pos);
    if (lt == npos) break;
    const char after = lt + 1 < n ? s[lt + 1] : '\0';
    if (n - lt >= 4 && s.compare(lt, 4, "<!--") == 0) {
      tree.text(s.substr(text_start, lt - text_start));
      const size_t end = s.find("-->", lt + 4);
      pos = text_start = end == npos ? n : end + 3;
      if (end == npos) break;
      continue;
    }
    if (after == '!' || after == '?') {
      tree.text(s.substr(text_start, lt - text_start));
      const size_t gt = s.find('>', lt);
      pos = text_start = gt == npos ? n : gt + 1;
      if (gt == npos) break;
      continue;
    }
    const bool is_end = after == '/';
    const size_t name_start = lt + (is_end ? 2 : 1);
    size_t name_end = name_start;
    while (name_end < n && is_tag_name_char(s[name_end])) ++name_end;
    if (name_end == name_start || !is_alpha(s[name_start])) {
      pos = lt + 1;  // a `<` that starts no tag is text
      continue;
    }
    tree.text(s.substr(text_start, lt - text_start));
    std::string name = lower_copy(s.substr(name_start, name_end - name_start));
    ReadTag read = read_attrs(s, name_end, !is_end);
    pos = text_start = read.next;
    if (is_end) {
      tree.end_tag(name);
      continue;
    }

    HtmlNode element;
    element.tag = tag_of(name);
    element.name = std::move(name);
    element.attrs = std::move(read.attrs);
    tree.imply_ends(element.tag);
    if (is_raw_text(element.tag) && !read.self_closing) {
      const size_t close = raw_text_end(s, read.next, element.name);
      const std::string_view content = s.substr(read.next, (close == npos ? n : close) - read.next);
      if (!content.empty()) {
        const bool decoded = element.tag == Tag::Title || element.tag == Tag::Textarea;
        element.children.push_back(
            HtmlNode::make_text(decoded ? decode_entities(content) : std::string(content)));
      }
      tree.append(std::move(element));
      const size_t gt = close == npos ? npos : s.find('>', close);
      pos = text_start = gt == npos ? n : gt + 1;
      if (gt == npos) break;
      continue;
    }
    if (is_void(element.tag) || read.self_closing || tree.full()) {
      tree.append(std::move(element));
    } else {
      tree.open(std::move(element));
    }
  }
  tree.text(s.substr(text_start));
  return std::move(tree).finish();
}

}  // namespace web::html

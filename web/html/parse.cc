#include "web/html/parse.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "web/html/entities.h"
#include "web/html/tag_scan.h"

namespace web::html {
namespace {

constexpr size_t npos = std::string_view::npos;

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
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

// Lower-cases the ASCII letters of text[from, to) where they stand.
void lower_in_place(std::string& text, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) text[i] = lower(text[i]);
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

// The tree in document order: a node is added when its start tag or text is
// read, into the innermost open element, and an element's span is known
// when it closes.
class Builder {
 public:
  explicit Builder(HtmlTree& tree) : tree_(tree), text_(tree.text()) {}

  // The text at [from, to), decoded where it stands.
  void text(size_t from, size_t to) {
    if (to <= from) return;
    tree_.add_text(from, decode_entities_in_place(text_.data() + from, to - from));
  }

  void end_tag(std::string_view name) {
    for (size_t k = open_.size(); k-- > 0;) {
      if (name_of(open_[k]) == name) {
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
  // An element that holds nothing: void, self-closed, or past the cap.
  void append(Tag tag, size_t name_start) { tree_.add_element(tag, name_start); }
  // An element whose content follows.
  void open(Tag tag, size_t name_start, size_t name_end) {
    open_.push_back({tree_.add_element(tag, name_start), static_cast<uint32_t>(name_start),
                     static_cast<uint32_t>(name_end - name_start), tag});
  }

  void finish() { close_through(0); }

 private:
  struct Open {
    uint32_t node;
    uint32_t name_start;
    uint32_t name_size;
    Tag tag;
  };

  std::string_view name_of(const Open& e) const {
    return std::string_view(text_).substr(e.name_start, e.name_size);
  }

  void close_through(size_t index) {
    while (open_.size() > index) {
      tree_.set_span(open_.back().node, tree_.count() - open_.back().node);
      open_.pop_back();
    }
  }

  void close_nearest(std::initializer_list<Tag> closes, std::initializer_list<Tag> stops) {
    for (size_t k = open_.size(); k-- > 0;) {
      const Tag open = open_[k].tag;
      if (in(open, closes)) return close_through(k);
      if (in(open, stops)) return;
    }
  }

  HtmlTree& tree_;
  std::string& text_;
  std::vector<Open> open_;
};

}  // namespace

HtmlTree parse(std::string_view html) {
  HtmlTree tree(html);
  Builder build(tree);
  std::string& text = tree.text();
  const std::string_view s = text;
  const size_t n = s.size();
  size_t pos = 0;         // where the search for the next `<` goes on
  size_t text_start = 0;  // the start of the text since the last tag
  while (true) {
    const size_t lt = s.find('<', pos);
    if (lt == npos) break;
    const char after = lt + 1 < n ? s[lt + 1] : '\0';
    if (n - lt >= 4 && s.compare(lt, 4, "<!--") == 0) {
      build.text(text_start, lt);
      const size_t end = s.find("-->", lt + 4);
      pos = text_start = end == npos ? n : end + 3;
      if (end == npos) break;
      continue;
    }
    if (after == '!' || after == '?') {
      build.text(text_start, lt);
      const size_t gt = s.find('>', lt);
      pos = text_start = gt == npos ? n : gt + 1;
      if (gt == npos) break;
      continue;
    }
    const bool is_end = after == '/';
    const size_t name_start = lt + (is_end ? 2 : 1);
    const size_t name_end = tag_name_end(s, name_start);
    if (name_end == name_start || !is_alpha(s[name_start])) {
      pos = lt + 1;  // a `<` that starts no tag is text
      continue;
    }
    build.text(text_start, lt);
    lower_in_place(text, name_start, name_end);
    const std::string_view name = s.substr(name_start, name_end - name_start);
    AttrScan attrs(s, name_end);
    std::string_view attr_name, attr_value;
    while (attrs.next(attr_name, attr_value)) {
      const size_t at = static_cast<size_t>(attr_name.data() - s.data());
      if (!is_end) lower_in_place(text, at, at + attr_name.size());
    }
    pos = text_start = attrs.end();
    if (is_end) {
      build.end_tag(name);
      continue;
    }

    const Tag tag = tag_of(name);
    build.imply_ends(tag);
    if (is_raw_text(tag) && !attrs.self_closing()) {
      // Never open: the element and its text go in at once.
      const size_t close = raw_text_end(s, attrs.end(), name);
      const uint32_t element = tree.add_element(tag, name_start);
      const size_t content_end = close == npos ? n : close;
      if (tag == Tag::Title || tag == Tag::Textarea)
        build.text(attrs.end(), content_end);
      else if (content_end > attrs.end())
        tree.add_text(attrs.end(), content_end - attrs.end());
      tree.set_span(element, tree.count() - element);
      const size_t gt = close == npos ? npos : s.find('>', close);
      pos = text_start = gt == npos ? n : gt + 1;
      if (gt == npos) break;
      continue;
    }
    if (is_void(tag) || attrs.self_closing() || build.full())
      build.append(tag, name_start);
    else
      build.open(tag, name_start, name_end);
  }
  build.text(text_start, n);
  build.finish();
  return tree;
}

}  // namespace web::html

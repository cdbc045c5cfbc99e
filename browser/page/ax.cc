/*
 * Flattens an accessibility tree into indented text lines within a character budget.
 * render_snapshot indexes the nodes by id, picks a root and hands both to a Walk, which pops nodes
 * from its own stack, decides by role whether a node prints, and pushes its children. Names travel
 * down with the children, so that a text can be compared with what was already said above it. The
 * index and the stack hold pointers into the caller's tree, which must stay unchanged until
 * rendering ends.
 */
#include "browser/page/ax.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <vector>

#include "base/utf8.h"

namespace browser::page {
namespace {

namespace json = remote::json;

// Caps only the drawn indent: depth keeps counting, and level 12 and deeper all start after 24
// blanks.
constexpr size_t kMaxIndentLevels = 12;
constexpr size_t kNameChars = 160;
constexpr size_t kValueChars = 120;

// These roles print even without a name, since the agent needs the ref to act on them. The match
// is exact, including case.
constexpr std::array<std::string_view, 19> kInteractiveRoles = {
    "link",          "button",   "option",     "switch",        "slider",           "textbox",
    "listbox",       "combobox", "checkbox",   "searchbox",     "TextField",        "radio",
    "menuitem",      "tab",      "spinbutton", "menuitemradio", "menuitemcheckbox", "treeitem",
    "ComboBoxSelect"};
constexpr std::array<std::string_view, 2> kTextRoles = {"StaticText", "text"};
// Nodes with these roles print no line, even when named or focusable; their children move up to
// their depth.
constexpr std::array<std::string_view, 20> kStructuralRoles = {"none",
                                                               "generic",
                                                               "LineBreak",
                                                               "paragraph",
                                                               "InlineTextBox",
                                                               "GenericContainer",
                                                               "RootWebArea",
                                                               "WebArea",
                                                               "presentation",
                                                               "group",
                                                               "Section",
                                                               "LayoutTable",
                                                               "LayoutTableRow",
                                                               "LayoutTableCell",
                                                               "list",
                                                               "listitem",
                                                               "Div",
                                                               "strong",
                                                               "emphasis",
                                                               "ListMarker"};

struct StateLabel {
  std::string_view property;
  std::string_view label;
};
constexpr std::array<StateLabel, 5> kStates = {{{"checked", "선택됨"},
                                                {"disabled", "비활성"},
                                                {"expanded", "펼침"},
                                                {"selected", "고름"},
                                                {"required", "필수"}}};

template <size_t N>
bool among(const std::array<std::string_view, N>& roles, std::string_view role) {
  return std::find(roles.begin(), roles.end(), role) != roles.end();
}

// The flag may come as a bool or as the text "true". Anything else, such as "mixed" or null,
// counts as not set.
bool is_true(const std::optional<json::Value>& v) {
  return v && ((v->is_bool() && v->as_bool()) || (v->is_string() && v->as_string() == "true"));
}

std::string quoted(std::string_view text, size_t chars) {
  return "\"" + std::string(utf8::first_chars(text, chars)) + "\"";
}

// Builds a line without indent or line feed, for example: - heading "News" [h2]. The parts keep a
// fixed order: role, name, level, value, states, ref.
std::string element_body(const json::Value& node, std::string_view role, const std::string& name,
                         bool with_ref) {
  std::string body = "- " + std::string(role);
  if (!name.empty()) body += " " + quoted(name, kNameChars);
  if (role == "heading") {
    if (auto level = ax_property(node, "level"); level && level->is_number())
      body += " [h" + json::to_compact_text(*level) + "]";
  }
  const std::string value = ax_text(node.find("value"));
  // Compared in full before either is cut, so a value that merely repeats the name is left out.
  if (!value.empty() && value != name) body += " 값=" + quoted(value, kValueChars);
  for (const StateLabel& s : kStates) {
    if (is_true(ax_property(node, s.property))) body += " [" + std::string(s.label) + "]";
  }
  if (with_ref) {
    if (const json::Value* id = node.find("backendDOMNodeId"); id && id->is_integer())
      body += " [ref=e" + json::to_compact_text(*id) + "]";
  }
  return body;
}

// One node waiting to be rendered. Names are kept once per node in `names`;
// an item refers to the one it inherits (npos: empty).
struct Pending {
  const json::Value* node;
  size_t depth;
  // An index, not a view: names_ grows during the walk and may move its strings.
  size_t inherited;
};

class Walk {
 public:
  // Keeps a reference to the index, which must outlive the walk.
  Walk(const std::unordered_map<std::string, const json::Value*>& index, size_t limit)
      : index_(index), limit_(limit) {}

  // Depth first, children in order. The walk keeps its own stack, so a page
  // nested many thousands deep cannot exhaust the thread's, and renders each
  // node at most once, so a tree that names a node twice (or an ancestor as
  // a child) still ends.
  void run(const json::Value& root) {
    stack_.push_back({&root, 0, std::string::npos});
    while (!stack_.empty() && !out.truncated) {
      const Pending item = stack_.back();
      stack_.pop_back();
      // Marked when popped, not when pushed, so a node may wait on the stack twice and still be
      // rendered once. Identity is the node's address.
      if (!seen_.insert(item.node).second) continue;
      step(item);
    }
  }

  Rendered out;

 private:
  std::string_view inherited(size_t at) const {
    return at == std::string::npos ? std::string_view() : std::string_view(names_[at]);
  }

  // Chooses between printing a node and passing through it. A printed element puts its children
  // one level deeper; a skipped node hands its own depth on.
  void step(const Pending& item) {
    const json::Value& node = *item.node;
    const json::Value* ignored_member = node.find("ignored");
    const bool ignored = ignored_member && ignored_member->is_bool() && ignored_member->as_bool();
    const std::string role = ax_text(node.find("role"));
    names_.push_back(ax_text(node.find("name")));
    const size_t own = names_.size() - 1;
    // Stays valid through the step because nothing below adds to names_; children() touches only
    // stack_.
    const std::string& name = names_[own];
    const auto focusable = ax_property(node, "focusable");
    const bool focusable_true = focusable && focusable->is_bool() && focusable->as_bool();

    // An ignored node prints nothing, but its name, even an empty one, replaces the inherited one
    // for its children.
    if (ignored) return children(node, item.depth, own);
    const bool text_role = among(kTextRoles, role);
    const bool structural = among(kStructuralRoles, role);
    // Focusable makes other roles interactive too, but not text or structural ones, so a focusable
    // "generic" gets no line.
    if (among(kInteractiveRoles, role) || (focusable_true && !text_role && !structural)) {
      if (print(item.depth, element_body(node, role, name, true)))
        children(node, item.depth + 1, own);
      return;
    }
    if (text_role) {
      // A printed text ends its branch: its children are not visited, so they cannot repeat it. An
      // empty or repeated one is passed through instead.
      if (!name.empty() && name != inherited(item.inherited)) {
        print(item.depth, "- " + name);
        return;
      }
      return children(node, item.depth, own);
    }
    // Rows and tables print even unnamed, so that their contents stay grouped under a line. Other
    // roles need a name here.
    if (!structural && (!name.empty() || role == "row" || role == "table")) {
      if (print(item.depth, element_body(node, role, name, false)))
        children(node, item.depth + 1, own);
      return;
    }
    // The inherited name passes through unchanged. In button "Save" > generic > StaticText "Save",
    // the text still meets the button's name and prints nothing.
    children(node, item.depth, item.inherited);
  }

  // False when the line did not fit: the size note stands in its place and
  // the walk is over.
  bool print(size_t depth, const std::string& body) {
    std::string line(2 * std::min(depth, kMaxIndentLevels), ' ');
    line += body;
    line += '\n';
    // Counts characters, not bytes, and includes the indent and the line feed.
    const size_t chars = utf8::length(line);
    // A line that lands exactly on the limit fits: with 11990 of 12000 used, 10 characters pass
    // and 11 do not. The note itself is not counted, so the text may end up longer than the limit.
    if (chars_ + chars > limit_) {
      out.text += kSizeNote;
      out.truncated = true;
      return false;
    }
    out.text += line;
    chars_ += chars;
    return true;
  }

  void children(const json::Value& node, size_t depth, size_t inherited) {
    const json::Value* ids = node.find("childIds");
    if (!ids || !ids->is_array()) return;
    const json::Array& list = ids->as_array();
    // Pushed in reverse because the stack pops the last one first: for children a, b the order is
    // b, a, and all below a is rendered before b.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (!it->is_string()) continue;
      auto found = index_.find(it->as_string());
      if (found != index_.end()) stack_.push_back({found->second, depth, inherited});
    }
  }

  const std::unordered_map<std::string, const json::Value*>& index_;
  const size_t limit_;
  size_t chars_ = 0;
  std::vector<Pending> stack_;
  std::vector<std::string> names_;
  std::unordered_set<const json::Value*> seen_;
};

bool blank(std::string_view text) {
  return utf8::trim(text).empty();
}

}  // namespace

std::string ax_text(const json::Value* value) {
  const json::Value* payload = value ? value->find("value") : nullptr;
  if (!payload || payload->is_null()) return {};
  // Payloads that are not text take their JSON form, so the number 3 reads as "3".
  const std::string raw =
      payload->is_string() ? payload->as_string() : json::to_compact_text(*payload);
  std::string out;
  bool gap = false;
  for (size_t i = 0; i < raw.size();) {
    const size_t start = i;
    const char32_t c = utf8::next(raw, i);
    if (utf8::is_white_space(c)) {
      gap = true;
      continue;
    }
    // A run of white space is written only once a further character follows, which drops it at
    // both ends: "  a \n b " becomes "a b".
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out.append(raw, start, i - start);
  }
  return out;
}

std::optional<json::Value> ax_property(const json::Value& node, std::string_view name) {
  const json::Value* props = node.find("properties");
  if (!props || !props->is_array()) return std::nullopt;
  for (const json::Value& p : props->as_array()) {
    const json::Value* n = p.find("name");
    if (!n || !n->is_string() || n->as_string() != name) continue;
    const json::Value* value = p.find("value");
    const json::Value* inner = value ? value->find("value") : nullptr;
    // The first property with the name decides, even without a value; later ones are not tried.
    // The result is a copy.
    return inner ? *inner : json::Value();
  }
  return std::nullopt;
}

std::unordered_map<std::string, const json::Value*> index_nodes(const json::Array& nodes) {
  std::unordered_map<std::string, const json::Value*> index;
  for (const json::Value& node : nodes) {
    const json::Value* id = node.find("nodeId");
    // The pointers lead into the given array, which must outlive the index. Nodes without a text
    // id are left out and cannot be reached as children.
    if (id && id->is_string()) index[id->as_string()] = &node;
  }
  return index;
}

Rendered render_snapshot(const json::Value& tree, size_t limit) {
  // Gives the reference below an array to bind to when "nodes" is missing, without copying the
  // real one.
  static const json::Array kNoNodes;
  const json::Value* member = tree.find("nodes");
  const json::Array& nodes = member && member->is_array() ? member->as_array() : kNoNodes;
  Rendered rendered;
  if (!nodes.empty()) {
    const auto index = index_nodes(nodes);
    // The root is the first node without a parent. If all name one, the walk starts at the first
    // node, and nodes not reachable from the start do not appear.
    auto root = std::find_if(nodes.begin(), nodes.end(),
                             [](const json::Value& n) { return !n.find("parentId"); });
    Walk walk(index, limit);
    walk.run(root != nodes.end() ? *root : nodes.front());
    rendered = std::move(walk.out);
  }
  // Only a page that printed nothing gets here: a cut one holds at least the size note and keeps
  // its truncated flag.
  if (blank(rendered.text)) rendered = {std::string(kEmptyNote), false};
  return rendered;
}

}  // namespace browser::page

/*
 * Checks strings against fixed allowlists and either refuses them or hands back a normalized form.
 * A request path is first split by api_path_segments, which turns away spellings that could be
 * read in two ways, and the segments are then matched against routes parsed from the pattern
 * tables. Request bodies lose their secret members, local paths are resolved as text against a
 * root without touching the file system, and web links and file names are limited to accepted
 * characters. The parsed routes are function-local statics, built at first use and then just read,
 * so the functions need no set order of calls.
 */
#include "remote/approval/host.h"

#include <algorithm>

#include "base/json/json.h"
#include "base/utf8.h"
#include "remote/shell/unicode_text.h"
#include "remote/texts/display.h"
#include "remote/texts/winname.h"

namespace remote::host {
namespace {

// Each method has a bit of its own, so that one table row can allow several with "|" and one "&"
// tests a request against it.
enum Method : unsigned { kGet = 1, kPut = 2, kPost = 4, kPatch = 8, kDelete = 16 };

// The comparison is exact, so "get" yields 0 just as an unknown method does. Since 0 shares no bit
// with a row, callers can treat it as refused.
unsigned method_bit(std::string_view method) {
  static constexpr std::pair<std::string_view, Method> kMethods[] = {
      {"GET", kGet}, {"PUT", kPut}, {"POST", kPost}, {"PATCH", kPatch}, {"DELETE", kDelete}};
  for (const auto& [name, bit] : kMethods)
    if (method == name) return bit;
  return 0;
}

// Paths after "/api/" that every method may use, as whole words.
constexpr std::string_view kCoreWords[] = {
    "me",
    "login",
    "logout",
    "signup",
    "groups",
    "users",
    "models",
    "me/model",
    "me/password",
    "projects",
    "resources",
    "resources/upload",
    "providers",
    "provider-presets",
    "namespaces",
    "runners",
    "runners/events",
    "clients",
    "models/default",
    "repos/match",
    "signup-policy",
};

// ... and as routes.
constexpr std::string_view kCoreRoutes[] = {
    "projects/{n}",
    "projects/{any}/policy",
    "projects/{any}/n2sf",
    "projects/{any}/diff-impact",
    "projects/{any}/pr-checks",
    "projects/{any}/pr-checks/{n}",
    "projects/{any}/pr-gate",
    "projects/{any}/pr-gate/token",
    "groups/{n}",
    "groups/{n}/candidates",
    "groups/{n}/members/{name}",
    "namespaces/{n}/{id}*",
    "resources/{n}/{low}?",
    "runs/{n}",
    "runs/{n}/events",
    "runs/{n}/cancel",
    "questions/{n}/answer",
    "runners/{id}/mode",
    "figure-readings/{n}/confirm",
    "figures/{n}/image",
    "doc-files/{any}/chunks",
    "users/{n}/{low}?",
    "models/{any}/{low}?",
    "providers/{n}/{low}?",
    "provider-models/{any}/{low}?",
};

// One allowlist entry: an OR of Method bits and the pattern, in parse_route's syntax, that they
// apply to.
struct TableRow {
  unsigned methods;
  std::string_view route;
};

// Searched in order; a row allows only its methods.
constexpr TableRow kRouteTable[] = {
    {kGet, "audit/model-calls"},
    {kGet, "audit/model-calls/summary"},
    {kGet, "audit/events"},
    {kGet, "admin/reads"},
    {kGet, "admin/harness/overview"},
    {kGet, "admin/harness/events"},
    {kGet, "admin/harness/export"},
    {kGet, "sandboxes"},
    {kDelete, "sandboxes/{id}"},
    {kDelete, "sandboxes/{id}/browser"},
    {kGet | kPut | kDelete, "settings/websearch"},
    {kGet | kPost, "permission-rules"},
    {kDelete, "permission-rules/{n}"},
    {kGet, "me/devices"},
    {kPost, "me/devices/{id}/revoke"},
    {kPost, "me/devices/{id}/restore"},
    {kGet, "admin/devices"},
    {kPost, "admin/devices/{name}/{id}/revoke"},
    {kPost, "admin/devices/{name}/{id}/restore"},
    {kGet | kPost, "knowledge"},
    {kPost, "knowledge/import"},
    {kPost, "knowledge/bulk"},
    {kPost, "knowledge/folder"},
    {kPost, "knowledge/bulk-zip"},
    {kGet | kPut | kDelete, "knowledge/{n}"},
    {kGet, "knowledge/{n}/versions"},
    {kGet, "knowledge/{n}/versions/{n}"},
    {kPost, "knowledge/{n}/revert"},
    {kGet, "documents/{n}"},
    {kGet, "documents/{n}/diff"},
    {kGet, "documents/{n}/versions/{n}/chunks"},
    {kPost, "documents/{n}/versions/{n}/restore"},
    {kGet, "flow/blocks"},
    {kGet, "flow/waits"},
    {kGet, "flow/connections"},
    {kGet, "flow/knowledge-stores"},
    {kGet | kPost, "flows"},
    {kGet, "flows/templates"},
    {kPost, "flows/import"},
    {kGet | kPut, "flows/{n}"},
    {kPut, "flows/{n}/n2sf"},
    {kPut, "flows/{n}/draft"},
    {kPost, "flows/{n}/draft/ops"},
    {kPost, "flows/{n}/draft/undo"},
    {kPost, "flows/{n}/draft/redo"},
    {kPost, "flows/{n}/draft/layout"},
    {kGet, "flows/{n}/pins"},
    {kPut | kDelete, "flows/{n}/pins/{id}"},
    {kGet, "flows/{n}/draft/scene"},
    {kGet, "flows/{n}/check"},
    {kGet, "flows/{n}/export"},
    {kPost, "flows/{n}/code/check"},
    {kPost, "flows/{n}/publish"},
    {kGet, "flows/{n}/versions"},
    {kGet, "flows/{n}/versions/{n}"},
    {kGet, "flows/{n}/versions/{n}/scene"},
    {kPost, "flows/{n}/versions/{n}/pin"},
    {kPost, "flows/{n}/versions/{n}/restore"},
    {kGet | kPost, "flows/{n}/runs"},
    {kPost, "flows/{n}/uploads"},
    {kGet, "flows/{n}/uploads/{n}"},
    {kGet, "flow-runs/{n}"},
    {kGet, "flow-runs/{n}/files/{n}"},
    {kGet, "flow-runs/{n}/log"},
    {kGet, "flow-runs/{n}/var-changes"},
    {kPost, "flow-runs/{n}/cancel"},
    {kPost, "flow-waits/{n}/answer"},
    {kPost, "flow-waits/{n}/upload"},
    {kGet, "key-providers"},
    {kGet, "me/accounts"},
    {kPut | kDelete, "me/accounts/{n}"},
    {kGet | kPost, "me/keys"},
    {kPost, "me/keys/discover"},
    {kPut | kDelete, "me/keys/{n}"},
    {kPost, "me/keys/{n}/test"},
    {kGet, "admin/personal-keys"},
    {kDelete, "admin/personal-keys/{n}"},
    {kGet | kPut, "groups/{n}/models"},
    {kPut, "groups/{n}/external"},
    {kGet | kPost, "projects/{n}/share"},
    {kGet, "groups/{n}/share-requests"},
    {kPost, "groups/{n}/share-requests/{n}"},
    {kGet | kPost, "projects/{n}/repo-creds"},
    {kPut | kDelete, "projects/{n}/repo-creds/{n}"},
    {kPost, "resources/{n}/repos/register"},
    {kDelete, "documents/{n}"},
    {kPost, "documents/{n}/merge"},
    {kPost, "documents/{n}/reindex"},
    {kGet, "code-envs"},
    {kPost, "code-envs/install"},
    {kPost, "code-envs/upload"},
    {kPut, "code-envs/builtins/{name}"},
    {kPut | kDelete, "code-envs/{name}"},
    {kGet, "workspaces"},
    {kPut, "workspaces/settings"},
    {kDelete, "workspaces/{n}/{id}"},
    {kGet, "flows/callable"},
    {kPost, "flows/draft-rules"},
    {kPost, "flow/connections"},
    {kPut | kDelete, "flow/connections/{n}"},
    {kPost, "flow/connections/{n}/test"},
    {kGet, "flow/connections/{n}/routines"},
    {kPost, "flow/connections/{n}/check"},
    {kGet | kPost, "knowledge-stores"},
    {kPut | kDelete, "knowledge-stores/{n}"},
    {kPost, "knowledge-stores/{n}/check"},
    {kGet, "admin/schedules"},
    {kPost, "admin/schedules/{n}/pause"},
    {kGet, "scan/rulesets"},
    {kGet, "admin/scan/exceptions"},
    {kPost, "admin/scan/exceptions/{n}"},
    {kPost, "admin/scan/rules"},
    {kDelete, "admin/scan/rules/{name}"},
    {kPut, "admin/scan/config"},
    {kPut, "admin/scan/projects/{n}"},
};

// Compared by is_stream_path, which takes no query.
constexpr std::string_view kStreamRoutes[] = {"runs/{n}/stream", "flow-runs/{n}/stream"};

// Compared by is_download_path, where a query is allowed. This list stands apart from kRouteTable:
// "knowledge/export" is accepted here but api_request_allowed refuses it, so a new download has to
// be added here even if the table has it.
constexpr std::string_view kDownloadRoutes[] = {
    "namespaces/{n}/files/{n}",
    "namespaces/{n}/exports/{low}",
    "namespaces/{n}/exports/{low}/{n}",
    "namespaces/{n}/home/zip",
    "namespaces/{n}/scan/report",
    "knowledge/export",
    "knowledge/{n}/export",
    "audit/model-calls/export",
    "admin/harness/export",
    "flow-runs/{n}/outputs/{id}",
    "flow-runs/{n}/files/{n}",
};

// Taking the array by reference lets N be deduced, so the reserve always fits the table.
template <size_t N>
std::vector<Route> parse_routes(const std::string_view (&patterns)[N]) {
  std::vector<Route> out;
  out.reserve(N);
  for (std::string_view p : patterns) out.push_back(parse_route(p));
  return out;
}

// The static is built once, on the first call, and lives until the program ends, so the returned
// reference stays valid for callers.
const std::vector<Route>& core_routes() {
  static const std::vector<Route> routes = parse_routes(kCoreRoutes);
  return routes;
}

bool matches_any(std::span<const std::string> segments, const std::vector<Route>& routes) {
  return std::ranges::any_of(routes, [&](const Route& r) { return route_matches(segments, r); });
}

// Plain ranges keep the answer independent of the locale and well defined for negative char
// values, which isalnum does not promise.
bool is_ascii_alnum(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// True for an empty string. Callers that need at least one character check that themselves, and
// is_client_file_name relies on it for names of one character.
bool all_of(std::string_view s, auto pred) {
  return std::ranges::all_of(s, pred);
}

// Segments of a path without a query.
std::optional<std::vector<std::string>> segments_without_query(std::string_view path) {
  // Even a bare "?" at the end is refused, as the test is for the character and not for a
  // non-empty query.
  if (path.find('?') != path.npos) return std::nullopt;
  return api_path_segments(path);
}

bool is_client_file_name(std::string_view name) {
  if (name.empty()) return false;
  const auto inner = [](char ch) { return is_ascii_alnum(ch) || ch == '-' || ch == '_'; };
  // The first character may not be a dot, later ones may: "app-1.zip" passes and ".zip" does not.
  return inner(name[0]) && all_of(name.substr(1), [&](char ch) { return inner(ch) || ch == '.'; });
}

// Compares whole names with ASCII case ignored, so "Set-Cookie" matches while "tokens" is kept.
bool is_secret_member(std::string_view name) {
  const std::string lower = utf8::ascii_lower(name);
  return lower == "token" || lower == "cookie" || lower == "session" || lower == "set-cookie";
}

// Removes secret members at every depth; true when something was removed.
bool remove_secret_members(json::Value& v) {
  bool removed = false;
  if (v.is_array()) {
    // The "|=" does not short-circuit, so later elements are still cleaned after an earlier one
    // has lost a member.
    for (json::Value& e : v.as_array()) removed |= remove_secret_members(e);
  } else if (v.is_object()) {
    json::Object& o = v.as_object();
    std::vector<std::string> names;
    // The names are copied first because erasing a member while iterating over the object would
    // disturb the loop.
    for (const json::Member& m : o) names.push_back(m.name);
    for (const std::string& name : names) {
      if (is_secret_member(name)) {
        o.erase(name);
        removed = true;
      } else {
        // The name came from this object and only secret names are erased, so the lookup finds it
        // and the dereference holds.
        removed |= remove_secret_members(*o.find(name));
      }
    }
  }
  return removed;
}

// Characters a local path must not hold: every control character, and the
// invisible and direction-changing characters that the display cleaner
// escapes, with the whole tag and variation-selector block U+E0000..U+E01EF.
// The private-use block of the style marks is ordinary in a file name.
bool is_refused_path_char(char32_t c) {
  if (c <= 0x1F || (c >= 0xE0000 && c <= 0xE01EF)) return true;
  // This exemption has to come before the cleaner is consulted, or the cleaner would decide about
  // these characters too.
  if (c >= 0xF8F0 && c <= 0xF8FF) return false;
  const std::string one = utf8::encode(c);
  // A character is refused when cleaning changes it, which keeps this rule in step with the
  // display cleaner without a second list.
  return clean_display_text(one) != one;
}

// Both slashes separate on every platform, so "a\b" becomes two parts even when the caller passes
// windows as false.
bool is_separator(char ch) {
  return ch == '/' || ch == '\\';
}

bool is_ascii_letter(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// Looks at the first two characters only. "C:x" also counts, and the caller must check what
// follows the colon.
bool has_drive(std::string_view p) {
  return p.size() >= 2 && is_ascii_letter(p[0]) && p[1] == ':';
}

// The parts of a path: empty and "." parts dropped, ".." removing the part
// before it; nothing when a ".." has nothing to remove.
std::optional<std::vector<std::string_view>> components(std::string_view p) {
  // The parts are views into p, so the text behind p has to outlive the result. A leading
  // separator leaves no trace: "/a" and "a" give the same parts, and callers must tell absolute
  // from relative beforehand.
  std::vector<std::string_view> out;
  size_t start = 0;
  // The index goes one past the last character so that the final part is closed without a trailing
  // separator.
  for (size_t i = 0; i <= p.size(); ++i) {
    if (i < p.size() && !is_separator(p[i])) continue;
    const std::string_view part = p.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // For "a/../../b" the first ".." removes "a" and the second finds nothing left, so the whole
      // path is refused instead of being clamped at the top.
      if (out.empty()) return std::nullopt;
      out.pop_back();
    } else {
      out.push_back(part);
    }
  }
  return out;
}

bool drive_letters_equal(char a, char b, bool ignore_case) {
  // Setting bit 0x20 folds ASCII letters, 'C' (0x43) to 'c' (0x63). That is valid for letters
  // alone, which has_drive has already established for both arguments.
  return ignore_case ? (a | 0x20) == (b | 0x20) : a == b;
}

// The parts of an absolute path below the root's parts, or nothing when it
// does not lie below the root.
std::optional<std::vector<std::string_view>> below_root(std::string_view path,
                                                        const std::vector<std::string_view>& root,
                                                        bool ignore_case) {
  // Dots are resolved before the comparison, so "/w/p/../x" becomes w, x and does not pass as
  // lying below "/w/p".
  const auto parts = components(path);
  // The "<=" also refuses the root itself, since nothing would remain below it.
  if (!parts || parts->size() <= root.size()) return std::nullopt;
  for (size_t i = 0; i < root.size(); ++i) {
    // Whole parts are compared, so "/w/proj2" is not below "/w/proj". Only the comparison is
    // folded; the parts returned keep the path's own spelling.
    const bool same =
        ignore_case ? full_lower((*parts)[i]) == full_lower(root[i]) : (*parts)[i] == root[i];
    if (!same) return std::nullopt;
  }
  return std::vector<std::string_view>(parts->begin() + root.size(), parts->end());
}

// Tells collect_name_chars which characters to replace: controls, characters Windows forbids in
// file names, and code points that are invisible or steer text direction.
bool unsafe_name_char(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case '"':
    case '*':
    case ':':
    case '<':
    case '>':
    case '?':
    case '|':
    case 0x00AD:
    case 0x061C:
    case 0x115F:
    case 0x1160:
    case 0x3164:
    case 0xFEFF:
    case 0xFFA0:
      return true;
    default:
      break;
  }
  return (c >= 0x180B && c <= 0x180E) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0000 && c <= 0xE01EF);
}

}  // namespace

// Splits a pattern at its slashes into fixed elements and an optional tail. "namespaces/{n}/{id}*"
// becomes the word "namespaces", a Number, and a tail of Id elements without limit.
Route parse_route(std::string_view pattern) {
  static constexpr std::pair<std::string_view, ElementKind> kPlaceholders[] = {
      {"{n}", ElementKind::Number}, {"{any}", ElementKind::Any},   {"{id}", ElementKind::Id},
      {"{low}", ElementKind::Low},  {"{name}", ElementKind::Name},
  };
  const auto element = [](std::string_view text) {
    // A placeholder must fill the whole element. Text such as "{n}x" or a misspelled "{num}"
    // silently becomes a literal word, so a typing error in a table makes a route that matches no
    // real path.
    for (const auto& [name, kind] : kPlaceholders)
      if (text == name) return Element{kind, {}};
    return Element{ElementKind::Word, std::string(text)};
  };
  Route route;
  // The "<=" lets a pattern ending in "/" produce a last empty element, which no segment matches.
  // After the final element, start is size + 1 and the loop ends.
  for (size_t start = 0; start <= pattern.size();) {
    size_t end = pattern.find('/', start);
    if (end == pattern.npos) end = pattern.size();
    std::string_view text = pattern.substr(start, end - start);
    start = end + 1;
    // The marks count on the last element only; elsewhere "*" and "?" remain part of the text.
    if (end == pattern.size() && (text.ends_with('*') || text.ends_with('?'))) {
      const size_t max = text.ends_with('*') ? kNoLimit : 1;
      text.remove_suffix(1);
      route.tail = Route::Tail{element(text), max};
    } else {
      route.elements.push_back(element(text));
    }
  }
  return route;
}

bool segment_matches(const Element& element, std::string_view segment) {
  // Not even Any accepts an empty segment, so "projects/" with its trailing slash does not match a
  // route.
  if (segment.empty()) return false;
  switch (element.kind) {
    case ElementKind::Word:
      return segment == element.word;
    case ElementKind::Number:
      // Digits of any length pass. The value is not converted, so it has no upper bound here.
      return all_of(segment, [](char ch) { return ch >= '0' && ch <= '9'; });
    case ElementKind::Any:
      return true;
    case ElementKind::Id:
      return all_of(segment, [](char ch) { return is_ascii_alnum(ch) || ch == '-' || ch == '_'; });
    case ElementKind::Low:
      return all_of(segment, [](char ch) { return (ch >= 'a' && ch <= 'z') || ch == '-'; });
    case ElementKind::Name:
      // A leading dot is refused, which keeps "." and hidden-file names out.
      return segment[0] != '.' && all_of(segment, [](char ch) {
               return is_ascii_alnum(ch) || ch == '.' || ch == '-' || ch == '_' || ch == '@';
             });
  }
  return false;
}

// The fixed elements must all match, and whatever follows must fit the tail. "users/{n}/{low}?"
// takes users/7 and users/7/x but not users/7/x/y, where two segments exceed the tail's limit of
// 1.
bool route_matches(std::span<const std::string> segments, const Route& route) {
  const size_t n = route.elements.size();
  if (segments.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (!segment_matches(route.elements[i], segments[i])) return false;
  const auto rest = segments.subspan(n);
  // A tail may be empty, so this comes before the tail is looked at.
  if (rest.empty()) return true;
  if (!route.tail || rest.size() > route.tail->max) return false;
  return std::ranges::all_of(
      rest, [&](const std::string& s) { return segment_matches(route.tail->element, s); });
}

std::optional<std::vector<std::string>> api_path_segments(std::string_view path) {
  // The limit covers the query as well as the route.
  if (path.size() > 4095) return std::nullopt;
  for (char ch : path) {
    const auto b = static_cast<unsigned char>(ch);
    // The scan runs over the query too. Besides control characters it refuses spaces, non-ASCII
    // bytes, "#", which would start a fragment, and "\", which some readers take for a slash.
    if (b >= 0x80 || b <= 0x20 || b == 0x7F || ch == '#' || ch == '\\') return std::nullopt;
  }
  // The checks from here on see only the text before "?", so a query may hold "..", ";" or percent
  // escapes.
  const std::string_view route = path.substr(0, path.find('?'));
  if (route.size() < 5 || !route.starts_with("/api/")) return std::nullopt;
  // These are searched for as substrings, so a name like "a..b" is refused as well.
  for (std::string_view bad : {"..", "//", ";"})
    if (route.find(bad) != route.npos) return std::nullopt;
  const std::string lower = utf8::ascii_lower(route);
  // Encoded ".", "/", "\" and "%" are refused rather than decoded: a receiver that decodes them
  // would see another path than the one matched here. "%25" is listed because it can hide one of
  // the others behind a second decoding. Lowercasing lets "%2E" be caught by the same entry.
  for (std::string_view bad : {"%2e", "%2f", "%5c", "%25"})
    if (lower.find(bad) != lower.npos) return std::nullopt;

  std::vector<std::string> segments;
  const std::string_view rest = route.substr(5);
  // At least one segment is always added. For "/api/" alone it is empty, and no route matches it.
  for (size_t start = 0;;) {
    const size_t end = rest.find('/', start);
    segments.emplace_back(rest.substr(start, end == rest.npos ? rest.npos : end - start));
    if (end == rest.npos) break;
    start = end + 1;
  }
  // "." as the first segment after "/api/" too, not only between slashes.
  if (std::ranges::find(segments, ".") != segments.end()) return std::nullopt;
  return segments;
}

bool is_core_api_path(std::string_view path) {
  const auto segments = api_path_segments(path);
  if (!segments) return false;
  // Rebuilt from the segments so that the query is gone: "/api/me?x=1" is compared as "me". The
  // words are compared whole, without placeholders.
  std::string joined;
  for (size_t i = 0; i < segments->size(); ++i) {
    if (i > 0) joined += '/';
    joined += (*segments)[i];
  }
  return std::ranges::find(kCoreWords, joined) != std::end(kCoreWords) ||
         matches_any(*segments, core_routes());
}

bool api_request_allowed(std::string_view method, std::string_view path) {
  const unsigned bit = method_bit(method);
  // Comes before the core check, so an unknown method is refused on core paths too.
  if (bit == 0) return false;
  // Core paths bypass the table, so a row for one of them could not narrow its methods.
  if (is_core_api_path(path)) return true;
  const auto segments = api_path_segments(path);
  if (!segments) return false;
  struct Row {
    unsigned methods;
    Route route;
  };
  // Parsed once at first use; later calls only read the rows.
  static const std::vector<Row> table = [] {
    std::vector<Row> rows;
    for (const auto& [methods, route] : kRouteTable) rows.push_back({methods, parse_route(route)});
    return rows;
  }();
  // A row with a fitting route but another method does not end the search. DELETE on "documents/7"
  // passes over the GET row and is allowed by a later one.
  return std::ranges::any_of(table, [&](const Row& row) {
    return (row.methods & bit) != 0 && route_matches(*segments, row.route);
  });
}

bool is_stream_path(std::string_view path) {
  static const std::vector<Route> routes = parse_routes(kStreamRoutes);
  const auto segments = segments_without_query(path);
  return segments && matches_any(*segments, routes);
}

// The query is refused here, although api_request_allowed accepts the same route with one.
bool is_figure_image_path(std::string_view path) {
  static const Route route = parse_route("figures/{n}/image");
  const auto segments = segments_without_query(path);
  return segments && route_matches(*segments, route);
}

bool is_download_path(std::string_view path) {
  static const std::vector<Route> routes = parse_routes(kDownloadRoutes);
  const auto segments = api_path_segments(path);
  if (!segments) return false;
  if (matches_any(*segments, routes)) return true;
  // Client files are checked by hand because their names have a rule of their own: the Name kind
  // would also admit "@". Unlike the routes above, they take no query.
  return path.find('?') == path.npos && segments->size() == 2 && (*segments)[0] == "clients" &&
         is_client_file_name((*segments)[1]);
}

// Returns the body to send on, or nothing when secrets can be neither removed nor ruled out.
std::optional<std::string> filter_request_body(std::string_view text) {
  if (auto value = json::parse(text)) {
    // A body with nothing to remove is returned byte for byte, so its spacing and number spelling
    // survive. Only a changed one is printed anew in compact form.
    if (!remove_secret_members(*value)) return std::string(text);
    return json::to_compact_text(*value);
  }
  // Text that does not parse has no members to remove, so the bare words refuse it wherever they
  // occur, even inside longer words. This is deliberately wider than the whole-name test for JSON.
  const std::string lower = utf8::ascii_lower(text);
  for (std::string_view word : {"cookie", "session", "token"})
    if (lower.find(word) != lower.npos) return std::nullopt;
  const std::string_view trimmed = utf8::trim(text);
  // Text that looks like JSON but failed to parse is refused, since a more lenient reader could
  // still find members in it.
  if (trimmed.starts_with('[') || trimmed.starts_with('{')) return std::nullopt;
  if (text.find("\\u") != text.npos) return std::nullopt;
  return std::string(text);
}

std::expected<std::string, HostPathError> relative_to_root(std::string_view root,
                                                           std::string_view path, bool ignore_case,
                                                           bool windows) {
  using enum HostPathError;
  // Validity is tested before the loop below decodes the characters. The size limit counts bytes.
  if (path.empty() || path.size() > 4096 || !utf8::is_valid(path)) return std::unexpected(Invalid);
  for (size_t i = 0; i < path.size();)
    if (is_refused_path_char(utf8::next(path, i))) return std::unexpected(Invalid);

  // Two leading separators begin a UNC or verbatim Windows path, whose first parts do not name
  // ordinary folders. This is refused with windows false as well.
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]))
    return std::unexpected(NotPlain);
  const bool path_drive = windows && has_drive(path);
  // "C:" and "C:x" depend on the current folder of that drive, so a separator must follow the
  // colon.
  if (path_drive && (path.size() == 2 || !is_separator(path[2]))) return std::unexpected(NotPlain);
  const bool root_drive = windows && has_drive(root);

  // The drive is cut off because it is compared separately; components would otherwise keep "C:"
  // as a part.
  const auto root_parts = components(root_drive ? root.substr(2) : root);
  if (!root_parts) return std::unexpected(Invalid);

  std::optional<std::vector<std::string_view>> parts;
  if (path_drive) {
    const bool same_drive = root_drive && drive_letters_equal(path[0], root[0], ignore_case);
    // On another drive parts stays empty and the result is Outside. With root "C:\w\p",
    // ignore_case and windows set, "c:/w/p/a\.\b" passes the drive test and leaves the parts a and
    // b.
    if (same_drive) parts = below_root(path.substr(2), *root_parts, ignore_case);
  } else if (is_separator(path[0])) {
    // With a drive in the root, a path such as "\w\p\a" does not say which drive it means, so it
    // ends as Outside.
    if (!root_drive) parts = below_root(path, *root_parts, ignore_case);
  } else {
    // A relative path is taken as it is; the root plays no part.
    parts = components(path);
  }
  // Also catches relative paths that climb out, like "../x", and those that come to nothing, like
  // "." or "a/..".
  if (!parts || parts->empty()) return std::unexpected(Outside);
  // Only the parts that will be returned are tested; the root's own names are not.
  if (windows && std::ranges::any_of(*parts, winname::is_bad_name)) return std::unexpected(Invalid);
  std::string out;
  for (size_t i = 0; i < parts->size(); ++i) {
    if (i > 0) out += '/';
    out += (*parts)[i];
  }
  return out;
}

std::optional<std::string> web_link(std::string_view base, std::string_view route) {
  // "#/" alone is accepted, as the character test below is true for an empty rest.
  if (route.size() < 2 || route.size() > 512 || !route.starts_with("#/")) return std::nullopt;
  const auto route_char = [](char ch) {
    return is_ascii_alnum(ch) || std::string_view("%&-./=_").find(ch) != std::string_view::npos;
  };
  if (!all_of(route.substr(2), route_char)) return std::nullopt;

  while (base.ends_with('/')) base.remove_suffix(1);
  if (!base.starts_with("http://") && !base.starts_with("https://")) return std::nullopt;
  for (char ch : base) {
    const auto b = static_cast<unsigned char>(ch);
    // A "#" or "?" in the base would take in the route added below, and a quote or space could end
    // the link early where it is shown.
    if (b >= 0x7F || b <= 0x20 || std::string_view("\"#?\\").find(ch) != std::string_view::npos)
      return std::nullopt;
  }
  std::string out(base);
  // With the base stripped, exactly one slash joins the two: a base ending in "/app//" and the
  // route "#/runs/7" give "/app/#/runs/7".
  out += '/';
  out += route;
  return out;
}

// A missing member, or one that is not a boolean, such as "true" in quotes or 1, counts as false.
bool json_open_flag(const json::Value& value) {
  const json::Value* open = value.find("open");
  return open != nullptr && open->is_bool() && open->as_bool();
}

// Appends to output without clearing it. The limit counts characters, not bytes, so a multi-byte
// character is never cut in half.
void collect_name_chars(std::string_view text, size_t limit, std::string& output) {
  size_t taken = 0;
  // A replaced character uses up the limit like any other: "a:b" with a limit of 2 gives "a_".
  for (size_t i = 0; i < text.size() && taken < limit; ++taken) {
    const char32_t c = utf8::next(text, i);
    if (unsafe_name_char(c))
      output += '_';
    else
      utf8::append(output, c);
  }
}

}  // namespace remote::host

// Policy for requests to the server's HTTP API, as pure functions:
//   api_request_allowed: the method and path pass the core paths or the
//     route table;
//   api_path_segments: a path checked (ASCII, no dot segments, no encoded
//     separators, ...) and split into its segments after "/api/";
//   is_stream_path, is_download_path, is_figure_image_path: paths whose
//     answer is an event stream, a download or an image;
//   filter_request_body: secret members ("token", "cookie", "session",
//     "set-cookie") removed from a JSON body, or a suspicious body refused;
//   relative_to_root: a local path made relative to a root folder, with
//     POSIX or Windows rules;
//   web_link: a link into the web screen;
//   json_open_flag: the "open" flag of a JSON object;
//   collect_name_chars: at most `limit` characters appended, with those a
//     Windows file name cannot hold (and invisible ones) made '_'.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace remote::json {
class Value;
}

namespace remote::host {

// One element of a route, matched against one path segment.
enum class ElementKind {
  Word,    // the word itself, case-sensitive
  Number,  // {n}: ASCII digits
  Any,     // {any}: any non-empty text
  Id,      // {id}: ASCII letters, digits, '-', '_'
  Low,     // {low}: ASCII lower-case letters and '-'
  Name,    // {name}: ASCII letters, digits, '.', '-', '_', '@'; no leading '.'
};
struct Element {
  ElementKind kind = ElementKind::Word;
  std::string word;  // for Word
};

inline constexpr size_t kNoLimit = static_cast<size_t>(-1);

// Elements to match one by one, then up to `tail->max` further segments that
// each match `tail->element`; without a tail the counts must be equal.
struct Route {
  struct Tail {
    Element element;
    size_t max = kNoLimit;
  };
  std::vector<Element> elements;
  std::optional<Tail> tail;
};

// A route from its written form: elements separated by '/', each "{n}",
// "{any}", "{id}", "{low}", "{name}" or a literal word; a last element
// followed by '*' is a tail of any length, by '?' a tail of at most one.
Route parse_route(std::string_view pattern);

bool segment_matches(const Element& element, std::string_view segment);
bool route_matches(std::span<const std::string> segments, const Route& route);

// The segments after "/api/" (the query left out), or nothing when the path
// fails a check. A trailing '/' leaves an empty last segment, which matches
// nothing.
std::optional<std::vector<std::string>> api_path_segments(std::string_view path);
bool is_core_api_path(std::string_view path);
// Methods are "GET", "PUT", "POST", "PATCH" and "DELETE", upper case.
bool api_request_allowed(std::string_view method, std::string_view path);

bool is_stream_path(std::string_view path);
bool is_download_path(std::string_view path);
bool is_figure_image_path(std::string_view path);

// The body to send, or nothing when it must not be sent. A JSON body loses
// its secret members at every depth (then written compactly); a body that
// is not JSON is refused when it mentions a cookie, session or token, looks
// like broken JSON, or holds a "\u" escape.
std::optional<std::string> filter_request_body(std::string_view text);

enum class HostPathError {
  NotPlain,  // a network path or a drive-relative path
  Outside,   // not below the root, or nothing left
  Invalid,   // bad characters, bad length, or a name Windows reserves
};
// `path` relative to `root`, with '/' separators. Both '/' and '\' separate;
// "." parts are dropped and ".." removes the part before it. A relative path
// is taken as it is; an absolute one must lie below the root. With `windows`
// drive letters are understood and Windows-refused names are invalid; with
// `ignore_case` the root is compared after Unicode lower-casing.
std::expected<std::string, HostPathError> relative_to_root(std::string_view root,
                                                           std::string_view path, bool ignore_case,
                                                           bool windows);

// base + "/" + route for an http(s) base and a route "#/..." of safe
// characters, or nothing.
std::optional<std::string> web_link(std::string_view base, std::string_view route);

// The object's member "open" when it is a flag; false otherwise.
bool json_open_flag(const json::Value& value);

void collect_name_chars(std::string_view text, size_t limit, std::string& output);

}  // namespace remote::host

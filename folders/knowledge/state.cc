/*
 * Turns the sync records into JSON text and back. Writing goes through Writer, where the order of
 * the calls fixes the order of the members; reading goes through tables of fields that
 * json::read_record follows. The put functions and the tables name the same members in the same
 * order, so a member added to one must be added to the other, or a written state no longer reads
 * back.
 */
#include "folders/knowledge/state.h"

#include <vector>

#include "base/json/json.h"
#include "base/json/record.h"

namespace remote::wire {
namespace {

using filesync::Base;
using filesync::Conflict;
using filesync::State;

// A pretty writer whose members come out in the order they are added.
class Writer {
 public:
  // Keeps a reference and appends to it, so the string must outlive the Writer.
  explicit Writer(std::string& out) : out_(out) {}

  // Adds no line break or comma itself, so a container opened after key() stays on the key's line.
  // Each open needs a close with the matching bracket; nothing here checks that.
  void open(char bracket) {
    out_ += bracket;
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    // The depth drops before the line break, so the closing bracket lines up with the line that
    // opened the container.
    --depth_;
    // An empty container gets no line break and comes out as "{}" or "[]".
    if (!first_) newline();
    out_ += bracket;
    // The container just closed was an element of its parent, so the next one there needs a comma.
    // With an empty "files", first_ is still true at this point, and without the reset "conflicts"
    // would follow with no comma.
    first_ = false;
  }
  void key(std::string_view name) {
    item();
    json::append_quoted(out_, name);
    out_ += ": ";
  }
  // Starts an array element.
  void item() {
    if (!first_) out_ += ',';
    newline();
    first_ = false;
  }
  void text(std::string_view s) { json::append_quoted(out_, s); }
  void number(int64_t n) { out_ += std::to_string(n); }

 private:
  void newline() {
    out_ += '\n';
    // Two spaces for each open container: a member of a record inside "files" is at depth 3 and
    // gets six.
    out_.append(2 * depth_, ' ');
  }
  std::string& out_;
  size_t depth_ = 0;
  bool first_ = true;
};

void put_base(Writer& w, const Base& b) {
  w.open('{');
  w.key("id");
  w.number(b.id);
  w.key("part");
  w.text(b.part);
  w.key("rev");
  w.number(b.rev);
  w.key("sha");
  w.text(b.sha);
  w.close('}');
}

void put_conflict(Writer& w, const Conflict& c) {
  w.open('{');
  w.key("id");
  w.number(c.id);
  w.key("part");
  w.text(c.part);
  w.key("rev");
  w.number(c.rev);
  w.key("copy");
  w.text(c.copy);
  w.key("why");
  w.text(c.why);
  w.close('}');
}

// The map's own order gives ascending paths, so equal states are written as equal text.
template <class Map, class Put>
void put_map(Writer& w, const Map& map, Put put) {
  w.open('{');
  for (const auto& [path, record] : map) {
    w.key(path);
    put(w, record);
  }
  w.close('}');
}

// The order matters as well as the names, since a record may also be an array read by position:
// [1, "", 2, "h"] is id 1, part "", rev 2, sha "h". As rev is read as I32, 2147483648 fails the
// read.
constexpr json::Field kBaseFields[] = {
    json::field<&Base::id, json::I64>("id"),
    json::field<&Base::part, json::Text>("part"),
    json::field<&Base::rev, json::I32>("rev"),
    json::field<&Base::sha, json::Text>("sha"),
};
constexpr json::RecordShape kBase{"struct Base", kBaseFields};

constexpr json::Field kConflictFields[] = {
    json::field<&Conflict::id, json::I64>("id"),
    json::field<&Conflict::part, json::Text>("part"),
    json::field<&Conflict::rev, json::I32>("rev"),
    json::field<&Conflict::copy, json::Text>("copy"),
    json::field<&Conflict::why, json::Text>("why"),
};
constexpr json::RecordShape kConflict{"struct Conflict", kConflictFields};

// An object of paths to records read by R; of a repeated path the later
// value is the one the parsed object kept.
template <class Record, const json::RecordShape& Shape>
struct PathMap {
  using type = std::map<std::string, Record, std::less<>>;
  static Result<type> read(const json::Value& v, json::Source s) {
    const json::Object* o = v.if_object();
    if (!o) return fail(json::invalid_type(v, "a map"));
    type out;
    // One record that cannot be read fails the whole map; there is no partial result.
    for (const json::Member& m : *o)
      out[m.name] = ORVO_TRY(json::read_record<Record>(m.value, Shape, s));
    return out;
  }
};
using BaseMap = PathMap<Base, kBase>;
using ConflictMap = PathMap<Conflict, kConflict>;

struct PathSet {
  using type = std::set<std::string, std::less<>>;
  static Result<type> read(const json::Value& v, json::Source s) {
    // A path listed twice in the array ends up once in the set.
    std::vector<std::string> paths = ORVO_TRY(json::List<json::Text>::read(v, s));
    return type(std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
  }
};

// server and ns must be present. The three Defaulted members may be left out and are then empty.
constexpr json::Field kStateFields[] = {
    json::field<&State::server, json::Text>("server"),
    json::field<&State::ns, json::I64>("ns"),
    json::field<&State::files, BaseMap>("files", json::Presence::Defaulted),
    json::field<&State::conflicts, ConflictMap>("conflicts", json::Presence::Defaulted),
    json::field<&State::deletes, PathSet>("deletes", json::Presence::Defaulted),
};
constexpr json::RecordShape kState{"struct State", kStateFields};

}  // namespace

// State{} gives an object of five lines between its braces, with "files" and "conflicts" as "{}"
// and "deletes" as "[]".
std::string write_sync_state(const State& state) {
  std::string out;
  Writer w(out);
  w.open('{');
  w.key("server");
  w.text(state.server);
  w.key("ns");
  w.number(state.ns);
  w.key("files");
  put_map(w, state.files, put_base);
  w.key("conflicts");
  put_map(w, state.conflicts, put_conflict);
  w.key("deletes");
  w.open('[');
  for (const std::string& path : state.deletes) {
    w.item();
    w.text(path);
  }
  w.close(']');
  w.close('}');
  return out;
}

std::string write_sync_base(const Base& base) {
  std::string out;
  Writer w(out);
  put_base(w, base);
  return out;
}

std::string write_sync_conflict(const Conflict& conflict) {
  std::string out;
  Writer w(out);
  put_conflict(w, conflict);
  return out;
}

Result<State> read_sync_state(const json::Value& v) {
  return json::read_record<State>(v, kState);
}

Result<Base> read_base(const json::Value& v) {
  return json::read_record<Base>(v, kBase);
}

Result<Conflict> read_conflict(const json::Value& v) {
  return json::read_record<Conflict>(v, kConflict);
}

Result<std::map<std::string, Base, std::less<>>> read_base_map(const json::Value& v) {
  return BaseMap::read(v, json::Source::Tree);
}

Result<std::map<std::string, Conflict, std::less<>>> read_conflict_map(const json::Value& v) {
  return ConflictMap::read(v, json::Source::Tree);
}

Result<State> parse_sync_state(std::string_view text) {
  // Noting repeats lets the record reader refuse a member given twice; a plain parse would not
  // tell it that there was a second one.
  const json::Value v = ORVO_TRY(json::parse(text, {.note_repeats = true}));
  return read_sync_state(v);
}

}  // namespace remote::wire

// Member kinds for the records of "remote/wire/records.h", for the member
// tables of the wire readers (see "base/json/record.h").
#pragma once

#include "base/json/record.h"
#include "remote/wire/records.h"

namespace remote::wire {

// Short names for the member tables.
namespace tables {
using json::field;
using json::Presence;
using json::RecordShape;
using json::Source;
using Str = json::Text;
using OptStr = json::Opt<json::Text>;
using StrList = json::List<json::Text>;
}  // namespace tables

struct RuleKind {
  using type = Rule;
  static Result<type> read(const json::Value& v, json::Source s);
};
struct PermSetKind {
  using type = PermSet;
  static Result<type> read(const json::Value& v, json::Source s);
};
struct ModeKind {
  using type = Mode;
  static Result<type> read(const json::Value& v, json::Source s);
};
struct SnapActKind {
  using type = SnapAct;
  static Result<type> read(const json::Value& v, json::Source s);
};

}  // namespace remote::wire

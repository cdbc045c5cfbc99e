/*
 * Holds an object's members in one vector sorted by name, each name once, so that lookup is a
 * binary search and iteration runs in name order. Bulk building sorts and merges once, while
 * single insertions and removals keep the order as they go. Every search relies on that order.
 */
#include <algorithm>
#include <functional>
#include <utility>

#include "base/json/json.h"

namespace remote::json {

Object::Object() = default;
Object::~Object() = default;
Object::Object(const Object&) = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(const Object&) = default;
Object& Object::operator=(Object&&) noexcept = default;

namespace {

// std::string compares its bytes as unsigned char, so this is byte order with
// a prefix before the longer name.
bool name_less(const Member& m, std::string_view name) {
  return std::string_view(m.name) < name;
}

}  // namespace

Object Object::from_members(std::vector<Member> members, bool note_repeats) {
  Object o;
  const auto by_name = [](const Member& a, const Member& b) { return a.name < b.name; };
  // Looks for neighbours that are not strictly ascending, which catches both disorder and repeats.
  if (std::ranges::adjacent_find(members, std::not_fn(by_name)) == members.end()) {
    o.members_ = std::move(members);  // already sorted, no repeats
    return o;
  }
  // Must be stable: equal names keep their text order, so the last value wins below. Members b=1,
  // a=2, b=3 become a=2, b=3.
  std::ranges::stable_sort(members, by_name);
  o.members_.reserve(members.size());
  for (Member& m : members) {
    if (!o.members_.empty() && o.members_.back().name == m.name) {
      // A name given three times is still noted once.
      if (note_repeats && !o.repeated(m.name)) o.repeated_.push_back(m.name);
      o.members_.back().value = std::move(m.value);
    } else {
      o.members_.push_back(std::move(m));
    }
  }
  return o;
}

// The reference returned lasts only until members are next added or erased. Names arriving in
// ascending order are appended without a search.
Value& Object::put(std::string name, Value value) {
  if (members_.empty() || members_.back().name < name) {
    members_.push_back(Member{std::move(name), std::move(value)});
    return members_.back().value;
  }
  auto it = std::lower_bound(members_.begin(), members_.end(), name, name_less);
  if (it != members_.end() && it->name == name) {
    it->value = std::move(value);
  } else {
    it = members_.insert(it, Member{std::move(name), std::move(value)});
  }
  return it->value;
}

const Value* Object::find(std::string_view name) const {
  auto it = std::lower_bound(members_.begin(), members_.end(), name, name_less);
  return it != members_.end() && it->name == name ? &it->value : nullptr;
}

Value* Object::find(std::string_view name) {
  return const_cast<Value*>(std::as_const(*this).find(name));
}

bool Object::erase(std::string_view name) {
  auto it = std::lower_bound(members_.begin(), members_.end(), name, name_less);
  if (it == members_.end() || it->name != name) return false;
  members_.erase(it);
  return true;
}

std::vector<Member>::const_iterator Object::begin() const {
  return members_.begin();
}
std::vector<Member>::const_iterator Object::end() const {
  return members_.end();
}

bool Object::repeated(std::string_view name) const {
  return std::ranges::find(repeated_, name) != repeated_.end();
}

// Noted repeats do not count towards equality.
bool operator==(const Object& a, const Object& b) {
  return a.members_ == b.members_;
}

// Integers past 2^53 may be rounded: 9007199254740993 gives 9007199254740992. Any kind but the two
// integers is taken to be a float.
double Value::as_double() const {
  switch (kind()) {
    case Kind::Unsigned:
      return static_cast<double>(as_unsigned());
    case Kind::Negative:
      return static_cast<double>(as_negative());
    default:
      return as_float();
  }
}

// Null means either no such member or not an object.
const Value* Value::find(std::string_view name) const {
  const Object* o = if_object();
  return o ? o->find(name) : nullptr;
}

}  // namespace remote::json

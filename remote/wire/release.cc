/*
 * Turns a parsed JSON value into a Release through constexpr tables that tie each struct member to
 * its JSON name, type and presence, and hands those tables to the shared record reader.
 */
#include "remote/wire/release.h"

#include "base/json/record.h"

namespace remote::wire {
namespace {

using json::field;

constexpr json::Field kChangeFields[] = {
    field<&Change::kind, json::Text>("kind"),
    field<&Change::text, json::Text>("text"),
};
constexpr json::RecordShape kChange{"struct Change", kChangeFields};

// Row order is the array form's element order, so the required four must stay ahead of the
// defaulted two.
constexpr json::Field kReleaseFields[] = {
    field<&Release::version, json::Text>("version"),
    field<&Release::file, json::Text>("file"),
    field<&Release::size, json::U64>("size"),
    field<&Release::sha256, json::Text>("sha256"),
    field<&Release::changes, json::List<json::Rec<Change, kChange>>>("changes",
                                                                     json::Presence::Defaulted),
    field<&Release::busy_turns, json::U64>("busy_turns", json::Presence::Defaulted),
};
constexpr json::RecordShape kRelease{"struct Release", kReleaseFields};

}  // namespace

Result<Release> release_from_value(const json::Value& v) {
  return json::read_record<Release>(v, kRelease, json::Source::Tree);
}

}  // namespace remote::wire

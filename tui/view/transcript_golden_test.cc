// A conversation laid out at the widths the screen meets, with and without
// colour, compared with the golden texts beside this file; and the same
// conversation with an escape sequence in every text the server sent.
// ORVO_UPDATE_GOLDEN=1 writes the golden texts anew instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "tui/view/json_read.h"
#include "tui/view/test_view.h"
#include "tui/view/transcript.h"

namespace tui::view {
namespace {

using remote::json::Value;

// A fixed clock instead of the real one: the run times in the layout are differences from it, so
// the golden texts stay the same from run to run.
const Instant kNow = Instant(std::chrono::seconds(1000));

std::string testdata(const std::string& name) {
  return std::string(ORVO_TESTDATA) + "/" + name;
}

// A file that cannot be opened reads as an empty text, not as an error. A missing golden file
// therefore shows up as a failed comparison, because the laid-out text holds at least its section
// headings. Binary mode keeps line ends as they are stored.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An absent member or one that is not a boolean reads as false, so the fixture names only the
// flags that are set.
bool flag(const Value& v, std::string_view name) {
  const Value* m = v.find(name);
  return m && m->is_bool() && m->as_bool();
}
uint64_t number(const Value& v, std::string_view name) {
  return u64_member(v, name).value_or(0);
}

// Optional parts of a turn are set only when the fixture has the member. The test is on find()
// because number() gives 0 for an absent member, which would turn "no run time" into a run time of
// zero.
TurnEntry turn_from(const Value& t) {
  TurnEntry e;
  e.text = str_member(t, "text");
  e.created_by = str_member(t, "created_by");
  e.state = str_member(t, "state");
  e.id = number(t, "id");
  e.refusals = static_cast<uint32_t>(number(t, "refusals"));
  e.expanded = flag(t, "expanded");
  e.cancel_requested = flag(t, "cancel_requested");
  if (t.find("elapsed_ms")) e.elapsed = std::chrono::milliseconds(number(t, "elapsed_ms"));
  if (const Value* a = t.find("answer")) e.answer = SharedJson(*a);
  if (const Value* steps = t.find("steps"); steps && steps->is_array())
    for (const Value& s : steps->as_array())
      e.steps.push_back(Step{str_member(s, "kind"), str_member(s, "text"), flag(s, "failed"),
                             flag(s, "refused"), flag(s, "local")});
  if (const Value* p = t.find("progress")) {
    LiveProgress lp;
    lp.phase = str_member(*p, "phase");
    lp.text = str_member(*p, "text");
    lp.think_chars = number(*p, "think_chars");
    lp.end = flag(*p, "end");
    // The fixture gives an age, not a time: started_s_ago 5 becomes second 995 on the fixed clock
    // of 1000.
    lp.phase_started = kNow - std::chrono::seconds(number(*p, "started_s_ago"));
    if (const Value* c = p->find("call"))
      lp.call = ToolCall{str_member(*c, "name"), str_member(*c, "path")};
    e.progress = lp;
  }
  return e;
}

// An entry's kind is told by the member it has: "turn" first, then "block", and whatever has
// neither becomes a notice. The value must be an array.
std::vector<TranscriptEntry> entries_from(const Value& list) {
  std::vector<TranscriptEntry> out;
  for (const Value& v : list.as_array()) {
    if (const Value* t = v.find("turn")) {
      out.emplace_back(turn_from(*t));
    } else if (const Value* b = v.find("block")) {
      BlockEntry block;
      for (const Value& l : b->as_array()) block.lines.push_back(l.as_string());
      out.emplace_back(block);
    } else {
      out.emplace_back(
          NoticeEntry{str_member(v, "notice"), static_cast<uint8_t>(number(v, "level"))});
    }
  }
  return out;
}

struct Fixture {
  Value json;
  RunStates runs;
  std::string user, spinner;
};

// The keys of "runs" are run ids in decimal, which std::stoull turns into numbers; it throws on a
// key that does not start with one. The fixture must have a "runs" object, even if it is empty.
Fixture load(const Value& json) {
  Fixture f{json, {}, str_member(json, "user"), str_member(json, "spinner")};
  for (const auto& m : json.find("runs")->as_object()) {
    // A run without elapsed_ms keeps an empty optional, so it stays distinct from a run that took
    // 0 ms.
    const Value* ms = m.value.find("elapsed_ms");
    f.runs[std::stoull(m.name)] = RunState{
        str_member(m.value, "state"),
        ms ? std::optional<int64_t>(static_cast<int64_t>(ms->as_unsigned())) : std::nullopt,
        str_member(m.value, "error")};
  }
  return f;
}

// Lays out one section of the fixture as a transcript of its own. The last turn id is that of the
// section's last turn, whatever notices or blocks come after it, and 0 when there is no turn.
Lines lay_out(const Fixture& f, const char* section, const Theme& theme, size_t width,
              const ModelLabel& label) {
  const std::vector<TranscriptEntry> entries = entries_from(*f.json.find(section));
  uint64_t last = 0;
  for (const auto& e : entries)
    if (const auto* t = std::get_if<TurnEntry>(&e)) last = t->id;
  const ViewContext ctx{theme, f.runs, f.spinner, f.user, label, width, last, kNow};
  return transcript_lines(entries, ctx);
}

std::string model_label(std::string_view id) {
  return "모델 " + std::string(id);
}

TEST(TranscriptGolden, ConversationAtEachWidth) {
  const Fixture f = load(testing::parse(read_file(testdata("conversation.json"))));
  ASSERT_FALSE(f.spinner.empty()) << "fixture not read";
  // Only the presence of the variable counts, so setting it to 0 also rewrites the files.
  const bool update = std::getenv("ORVO_UPDATE_GOLDEN") != nullptr;
  for (const size_t width : {40u, 59u, 60u, 104u}) {
    for (const bool colour : {true, false}) {
      const Theme theme = colour ? testing::colour_theme() : testing::plain_theme();
      std::string text;
      for (const char* section : {"finished", "running"}) {
        text += std::string("== ") + section + "\n";
        text += testing::styled(lay_out(f, section, theme, width, model_label), theme);
      }
      // Width 40 with colour gives "transcript-40-colour.txt". Four widths and two themes make
      // eight files, each holding both sections.
      const std::string name =
          "transcript-" + std::to_string(width) + (colour ? "-colour" : "-plain") + ".txt";
      if (update) {
        std::ofstream(testdata(name), std::ios::binary) << text;
        continue;
      }
      EXPECT_EQ(text, read_file(testdata(name))) << name << " differs; ORVO_UPDATE_GOLDEN=1 "
                                                 << "writes it anew";
    }
  }
}

// A title sequence ended by BEL, a clear-screen, a colour change, the one-character form of the
// sequence start (U+009B in UTF-8), DEL and a carriage return. The literal is split before "31m"
// because a hex escape takes in all hex digits that follow, and "\x9b31" would be read as one
// character.
constexpr std::string_view kAttack =
    "\x1b]0;pwned\x07\x1b[2J\x1b[31m\xc2\x9b"
    "31m\x7f\r";

// Every string of the value with the attack appended, except the members
// named in `keep` (the words the view chooses by: an injected kind would
// only take the view down its default branch).
Value inject(const Value& v, const std::set<std::string_view>& keep) {
  if (const auto* s = v.if_string()) return Value(*s + std::string(kAttack));
  if (const auto* a = v.if_array()) {
    remote::json::Array out;
    for (const Value& e : *a) out.push_back(inject(e, keep));
    return Value(std::move(out));
  }
  if (const auto* o = v.if_object()) {
    remote::json::Object out;
    // Names are matched at every depth, and a kept member keeps its whole value, nested parts
    // included. Member names stay untouched, so the run ids can still be read as numbers.
    for (const auto& m : *o)
      out.put(m.name, keep.contains(m.name) ? m.value : inject(m.value, keep));
    return Value(std::move(out));
  }
  return v;
}

void expect_no_controls(const Lines& lines, const std::string& what) {
  for (const auto& line : lines)
    for (const auto& span : line.spans)
      for (size_t i = 0; i < span.content.size(); ++i) {
        // Plain char may be signed, and the bytes of Hangul would then be negative and count as
        // below 0x20.
        const auto b = static_cast<unsigned char>(span.content[i]);
        // U+0080 to U+009F are C2 followed by 80 to 9F in UTF-8. The pair is tested because a lone
        // byte in that range is also an ordinary part of other characters.
        const bool c1 = b == 0xC2 && i + 1 < span.content.size() &&
                        static_cast<unsigned char>(span.content[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(span.content[i + 1]) <= 0x9F;
        ASSERT_FALSE(b < 0x20 || b == 0x7F || c1)
            << what << ": control byte in \"" << span.content << "\"";
      }
}

TEST(TranscriptInjection, NoServerTextReachesTheTerminalAsAnEscape) {
  const Value clean = testing::parse(read_file(testdata("conversation.json")));
  const std::set<std::string_view> words = {"type",   "kind",  "status", "to",   "res_kind",
                                            "origin", "state", "phase",  "user", "spinner"};
  const std::set<std::string_view> only_ours = {"user", "spinner"};
  const auto attacked_label = [](std::string_view id) {
    return std::string(id) + std::string(kAttack);
  };
  // The first round leaves the words the view branches on, to reach its specific branches; the
  // second attacks those words too. With two widths, two themes and two sections this makes
  // sixteen layouts.
  for (const auto* keep : {&words, &only_ours}) {
    const Fixture f = load(inject(clean, *keep));
    for (const size_t width : {40u, 104u}) {
      for (const Theme& theme : {testing::colour_theme(), testing::plain_theme()}) {
        for (const char* section : {"finished", "running"}) {
          const Lines lines = lay_out(f, section, theme, width, attacked_label);
          const std::string what = std::string(section) + " @" + std::to_string(width);
          expect_no_controls(lines, what);
          // The injected texts are shown, made visible.
          std::string all;
          for (const auto& l : lines) all += l.text();
          // Without this check a layout that dropped the attacked texts altogether would pass.
          EXPECT_NE(all.find("\\u{001B}]0;pwned\\u{0007}"), std::string::npos) << what;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tui::view

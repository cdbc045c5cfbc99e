#include "remote/wire/job.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"

namespace remote::wire {
namespace {

using json::test_support::parsed;

Result<Job> read_job(std::string_view text) {
  return job_from_value(parsed(text));
}

std::string job_error(std::string_view text) {
  auto r = read_job(text);
  return r ? "read as " + std::string(op_name(r->op)) : r.error().message();
}

// Every variant with the members it needs, in variant-number order, and the
// first required member in declaration order.
struct VariantCase {
  const char* tag;
  const char* members;
  const char* first_required;
};
constexpr VariantCase kVariants[] = {
    {"read", R"("path":"a","max_bytes":5)", "path"},
    {"read_bytes", R"("path":"a","offset":0)", "path"},
    {"search", R"("pattern":"x","path":".","per_file":1,"max_lines":2)", "pattern"},
    {"find_name", R"("name":"n","max":1)", "name"},
    {"glob", R"("pattern":"*","path":".","hidden":false,"max":1)", "pattern"},
    {"list", R"("path":".","max":1)", "path"},
    {"dot_scan", R"("max":1)", "max"},
    {"line", R"("path":"a","line":3)", "path"},
    {"commits", R"("hashes":[])", "hashes"},
    {"exec", R"("cmd":"ls","timeout_s":5,"approved":false,"run_id":1)", "cmd"},
    {"bg_read", R"("conv":1,"bg":2,"max_bytes":3)", "conv"},
    {"bg_list", R"("conv":1)", "conv"},
    {"prepare_out", R"("run_id":1)", "run_id"},
    {"list_out", R"("run_id":1)", "run_id"},
    {"fetch_out", R"("run_id":1,"name":"f","max_bytes":1)", "run_id"},
    {"clear_out", R"("run_id":1)", "run_id"},
    {"set_mode", R"("mode":"ask")", "mode"},
    {"raise_mode", R"("mode":"auto","by":"u")", "mode"},
    {"notice", R"("text":"hi")", "text"},
    {"cancel", R"("run_id":1)", "run_id"},
    {"browser", R"("action":null,"approved":true,"allow":[],"run_id":1)", "action"},
    {"browser_install", R"("run_id":1)", "run_id"},
    {"fetch", R"("url":"u","format":"text","timeout_s":1,"hosts":[],"extra":[],"run_id":1)", "url"},
    {"write", R"("path":"a","content":"c","approved":true,"run_id":1)", "path"},
    {"edit", R"("path":"a","old":"o","new":"n","all":false,"approved":true,"run_id":1)", "path"},
    {"perm", R"("set":{})", "set"},
    {"snapshot", R"("act":{"do":"track"})", "act"},
    {"upload", R"("namespace_id":1,"run_id":2)", "namespace_id"},
    {"upload_plan", "", nullptr},
};
static_assert(std::size(kVariants) == std::variant_size_v<Op>);

std::string job_text(std::string_view op, std::string_view members) {
  return "{\"id\":9,\"op\":" + std::string(op) + (members.empty() ? "" : ",") +
         std::string(members) + "}";
}

TEST(JobFromValue, EveryVariantByNameAndByNumber) {
  for (size_t i = 0; i < std::size(kVariants); ++i) {
    const VariantCase& c = kVariants[i];
    for (const std::string& tag : {"\"" + std::string(c.tag) + "\"", std::to_string(i)}) {
      auto job = read_job(job_text(tag, c.members));
      ASSERT_TRUE(job) << tag << ": " << job.error().message();
      EXPECT_EQ(job->id, 9u);
      EXPECT_EQ(job->op.index(), i) << tag;
      EXPECT_EQ(op_name(job->op), c.tag);
    }
    const std::string none = job_error(job_text("\"" + std::string(c.tag) + "\"", ""));
    if (c.first_required) {
      EXPECT_EQ(none, "missing field `" + std::string(c.first_required) + "`") << c.tag;
    } else {
      EXPECT_EQ(none, "read as upload_plan");
    }
  }
  EXPECT_EQ(job_error(job_text("29", "")),
            "invalid value: integer `29`, expected variant index 0 <= i < 29");
}

TEST(JobFromValue, MemberValues) {
  auto exec = read_job(R"({"id": 18446744073709551615, "op": "exec", "cmd": "git status",
      "timeout_s": 30, "approved": true, "remember": [["git", "status"], true],
      "run_id": -4, "background": true, "keep": true, "conv": -2, "workdir": "sub"})");
  ASSERT_TRUE(exec) << exec.error().message();
  EXPECT_EQ(exec->id, 18446744073709551615u);
  const auto& e = std::get<op::Exec>(exec->op);
  EXPECT_EQ(e.cmd, "git status");
  EXPECT_EQ(e.timeout_s, 30u);
  EXPECT_TRUE(e.approved);
  ASSERT_TRUE(e.remember);
  EXPECT_EQ(e.remember->tokens, (std::vector<std::string>{"git", "status"}));
  EXPECT_TRUE(e.remember->prefix);
  EXPECT_EQ(e.run_id, -4);
  EXPECT_TRUE(e.background);
  EXPECT_TRUE(e.keep);
  EXPECT_EQ(e.conv, -2);
  EXPECT_EQ(e.workdir, "sub");

  // Left out or null, the optional members are none; the defaulted ones take
  // their defaults when left out.
  for (const char* text :
       {R"({"id":1,"op":"exec","cmd":"ls","timeout_s":1,"approved":false,"run_id":0})",
        R"({"id":1,"op":"exec","cmd":"ls","timeout_s":1,"approved":false,"run_id":0,
            "remember":null,"workdir":null})"}) {
    auto plain = read_job(text);
    ASSERT_TRUE(plain) << plain.error().message();
    const auto& p = std::get<op::Exec>(plain->op);
    EXPECT_FALSE(p.remember);
    EXPECT_FALSE(p.background);
    EXPECT_FALSE(p.keep);
    EXPECT_EQ(p.conv, 0);
    EXPECT_FALSE(p.workdir);
  }

  auto edit = read_job(R"({"id":2,"op":"edit","path":"a.txt","old":"x","new":"y","all":true,
      "expect_sha256":"ab","approved":false,"run_id":3})");
  ASSERT_TRUE(edit);
  const auto& ed = std::get<op::Edit>(edit->op);
  EXPECT_EQ(ed.old_text, "x");
  EXPECT_EQ(ed.new_text, "y");
  EXPECT_TRUE(ed.all);
  EXPECT_EQ(ed.expect_sha256, "ab");

  auto write = read_job(R"({"id":3,"op":"write","path":"a","content":"c","approved":true,
      "run_id":1})");
  ASSERT_TRUE(write);
  EXPECT_FALSE(std::get<op::Write>(write->op).append);

  auto browser = read_job(R"({"id":4,"op":"browser","action":{"action":"open","url":"u",
      "n":[1.5,-1]},"approved":true,"allow":["a.com"],"run_id":1})");
  ASSERT_TRUE(browser);
  EXPECT_EQ(std::get<op::Browser>(browser->op).action,
            parsed(R"({"action":"open","n":[1.5,-1],"url":"u"})"));
  EXPECT_EQ(std::get<op::Browser>(browser->op).allow, (std::vector<std::string>{"a.com"}));

  auto mode = read_job(R"({"id":5,"op":"raise_mode","mode":{"allowlist":{}},"by":"x"})");
  ASSERT_TRUE(mode);
  EXPECT_EQ(std::get<op::RaiseMode>(mode->op).mode, Mode::Allowlist);

  auto perm = read_job(R"({"id":6,"op":"perm","set":{"saved":[["exec","git *","deny"]]}})");
  ASSERT_TRUE(perm) << perm.error().message();
  const PermSet& set = std::get<op::Perm>(perm->op).set;
  EXPECT_TRUE(set.rules.empty());
  ASSERT_EQ(set.saved.size(), 1u);
  EXPECT_EQ(set.saved[0].pattern, "git *");
  EXPECT_EQ(set.saved[0].effect, Effect::Deny);

  auto snap = read_job(R"({"id":7,"op":"snapshot","act":["files","A","B"]})");
  ASSERT_TRUE(snap) << snap.error().message();
  const auto& files = std::get<snap::Files>(std::get<op::Snapshot>(snap->op).act);
  EXPECT_EQ(files.from, "A");
  EXPECT_EQ(files.to, "B");

  auto search = read_job(R"({"id":8,"op":"search","pattern":"x","path":".","glob":"*.rs",
      "per_file":0,"max_lines":18446744073709551615})");
  ASSERT_TRUE(search);
  EXPECT_EQ(std::get<op::Search>(search->op).glob, "*.rs");
  EXPECT_EQ(std::get<op::Search>(search->op).max_lines, 18446744073709551615u);
}

TEST(JobFromValue, ErrorsAndTheirPrecedence) {
  const std::string all_ops =
      "`read`, `read_bytes`, `search`, `find_name`, `glob`, `list`, `dot_scan`, `line`, "
      "`commits`, `exec`, `bg_read`, `bg_list`, `prepare_out`, `list_out`, `fetch_out`, "
      "`clear_out`, `set_mode`, `raise_mode`, `notice`, `cancel`, `browser`, "
      "`browser_install`, `fetch`, `write`, `edit`, `perm`, `snapshot`, `upload`, "
      "`upload_plan`";
  const std::string exec = R"("op":"exec","cmd":"ls","timeout_s":1,"approved":true,"run_id":1)";
  const std::pair<std::string, std::string> cases[] = {
      {"5", "invalid type: integer `5`, expected struct Job"},
      {"null", "invalid type: null, expected struct Job"},
      {R"([1, "read"])", "invalid type: sequence, expected struct Job"},
      // A bad id first, then a missing id, whatever else is wrong.
      {R"({"id":-1,"op":"bogus"})", "invalid value: integer `-1`, expected u64"},
      {R"({"id":5.0,"op":"read"})", "invalid type: floating point `5.0`, expected u64"},
      {R"({"id":"7",)" + exec + "}", "invalid type: string \"7\", expected u64"},
      {R"({"approved":"x","id":-1,"op":"exec"})", "invalid value: integer `-1`, expected u64"},
      {R"({"op":"bogus"})", "missing field `id`"},
      {R"({"ID":1,"op":"read","path":"a","max_bytes":1})", "missing field `id`"},
      // Then the operation's name.
      {R"({"id":1,"cmd":5})", "missing field `op`"},
      {R"({"id":1,"op":"Read"})", "unknown variant `Read`, expected one of " + all_ops},
      {R"({"id":1,"op":""})", "unknown variant ``, expected one of " + all_ops},
      {R"({"id":1,"op":-1})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"id":1,"op":1.0})", "invalid type: floating point `1.0`, expected variant identifier"},
      {R"({"id":1,"op":null})", "invalid type: null, expected variant identifier"},
      {R"({"id":1,"op":true})", "invalid type: boolean `true`, expected variant identifier"},
      {R"({"id":1,"op":["read"]})", "invalid type: sequence, expected variant identifier"},
      {R"({"id":1,"op":{"read":null}})", "invalid type: map, expected variant identifier"},
      // Then bad values by member name, then missing members by declaration.
      {R"({"id":1,"op":"read","path":"a"})", "missing field `max_bytes`"},
      {R"({"id":1,"op":"read","max_bytes":1})", "missing field `path`"},
      {R"({"id":1,"op":"exec","approved":"yes","cmd":1})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"id":1,"op":"exec","cmd":1,"timeout_s":1,"approved":true})",
       "invalid type: integer `1`, expected a string"},
      {R"({"id":1,"op":"exec","cmd":"ls","conv":"x","approved":true})",
       "invalid type: string \"x\", expected i64"},
      {R"({"id":1,"op":"exec","approved":true})", "missing field `cmd`"},
      {R"({"id":1,"op":"exec","cmd":"ls","approved":true})", "missing field `timeout_s`"},
      {R"({"id":1,)" + exec + R"(,"background":null})", "invalid type: null, expected a boolean"},
      {R"({"id":1,)" + exec + R"(,"conv":null})", "invalid type: null, expected i64"},
      {R"({"id":1,"op":"exec","cmd":"ls","timeout_s":-1,"approved":true,"run_id":1})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"id":1,"op":"exec","cmd":"ls","timeout_s":2.5,"approved":true,"run_id":1})",
       "invalid type: floating point `2.5`, expected u64"},
      {R"({"id":1,"op":"exec","cmd":"ls","timeout_s":1,"approved":true,
           "run_id":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"id":1,"op":"read","path":"a","max_bytes":-5})",
       "invalid value: integer `-5`, expected usize"},
      {R"({"id":1,"op":"commits","hashes":"abc"})",
       "invalid type: string \"abc\", expected a sequence"},
      {R"({"id":1,"op":"commits","hashes":["abc",1]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"id":1,"op":"glob","pattern":"*","path":".","max":1})", "missing field `hidden`"},
      {R"({"id":1,"op":"edit","path":"a","old":"o","new":"n","approved":true,"run_id":1})",
       "missing field `all`"},
      // Nested records fail the whole job with their own text.
      {R"({"id":1,)" + exec + R"(,"remember":{"tokens":["git"]}})", "missing field `prefix`"},
      {R"({"id":1,)" + exec + R"(,"remember":[["git"],true,3]})",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"id":1,)" + exec + R"(,"remember":[["git"]]})",
       "invalid length 1, expected struct Rule with 2 elements"},
      {R"({"id":1,)" + exec + R"(,"remember":"git status"})",
       "invalid type: string \"git status\", expected struct Rule"},
      {R"({"id":1,"op":"set_mode","mode":"Auto"})",
       "unknown variant `Auto`, expected one of `read_only`, `ask`, `allowlist`, `auto`"},
      {R"({"id":1,"op":"set_mode","mode":3})", "invalid type: integer `3`, expected string or map"},
      {R"({"id":1,"op":"set_mode","mode":{}})",
       "invalid value: map, expected map with a single key"},
      {R"({"id":1,"op":"perm","set":{"rules":null}})", "invalid type: null, expected a sequence"},
      {R"({"id":1,"op":"snapshot","act":{"do":6}})",
       "invalid value: integer `6`, expected variant index 0 <= i < 6"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(job_error(text), want) << text;
}

TEST(JobFromValue, UndeclaredAndRepeatedMembers) {
  EXPECT_EQ(job_error(R"({"id":1,"op":"upload_plan","path":5,"x":{"y":null}})"),
            "read as upload_plan");
  EXPECT_EQ(job_error(R"({"id":1,"op":"notice","text":"a","Text":5,"texts":null})"),
            "read as notice");
  auto job = read_job(R"({"id":1,"op":"notice","text":1,"text":"later"})");
  ASSERT_TRUE(job);
  EXPECT_EQ(std::get<op::Notice>(job->op).text, "later");
  auto null_action = read_job(R"({"id":1,"op":"browser","action":null,"approved":false,
      "allow":[],"run_id":1})");
  ASSERT_TRUE(null_action);
  EXPECT_TRUE(std::get<op::Browser>(null_action->op).action.is_null());
}

TEST(JobId, ReadsTheIdOfAJobThatFails) {
  EXPECT_EQ(job_id(parsed(R"({"id":12,"op":"bogus"})")), 12u);
  EXPECT_EQ(job_id(parsed(R"({"id":-12,"op":"read"})")), std::nullopt);
  EXPECT_EQ(job_id(parsed(R"({"op":"read"})")), std::nullopt);
  EXPECT_EQ(job_id(parsed("[12]")), std::nullopt);
}

}  // namespace
}  // namespace remote::wire

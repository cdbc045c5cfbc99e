/*
 * Matches a list of words against a tree of commands, and lays out the usage and help text of that
 * tree. One Parser reads the words from left to right; its run calls itself when a subcommand name
 * turns up, and the shared read position lets the inner call carry on where the outer one stopped.
 * Options go through apply, and values through store into the Matches. The first problem, or a
 * help or version request, ends the whole parse with an Outcome whose ok is false and whose Exit
 * holds the text and the code.
 */
#include "app/argparse.h"

#include <charconv>
#include <cstdint>

#include "remote/texts/text.h"

namespace argparse {
namespace {

bool is_option(const Arg& a) {
  return a.kind != Kind::Positional;
}

// Builds the left column of an option row. Without a short name it starts with four blanks, the
// width of "-x, ", so that the long names line up: "-c, --continue" above "    --vm".
std::string option_label(const Arg& a) {
  std::string s;
  if (a.short_name) {
    s = std::string("-") + a.short_name;
    if (!a.long_name.empty()) s += ", ";
  } else {
    s = "    ";
  }
  if (!a.long_name.empty()) s += "--" + a.long_name;
  switch (a.kind) {
    case Kind::Value:
      s += " <" + a.value_name + ">";
      break;
    case Kind::List:
      s += " <" + a.value_name + ">";
      break;
    case Kind::OptionalValue:
      s += " [<" + a.value_name + ">]";
      break;
    default:
      break;
  }
  return s;
}

std::string positional_label(const Arg& a) {
  return a.required ? "<" + a.value_name + ">" : "[" + a.value_name + "]";
}

bool has_visible_options(const Command& c) {
  for (const auto& a : c.args)
    if (is_option(a) && !a.hidden) return true;
  return false;
}

// When arguments rule out subcommands, the two forms cannot share a line, so the subcommand form
// goes on a second one. The root command of orvo gives "orvo [옵션] [폴더]" and below it "orvo <명령>".
std::string usage(const Command& c, const std::string& path) {
  std::string u = path;
  if (has_visible_options(c)) u += " [옵션]";
  bool any_positional = false;
  for (const auto& a : c.args) {
    if (a.kind == Kind::Positional && !a.hidden) {
      u += " " + positional_label(a);
      any_positional = true;
    }
  }
  bool any_sub = false;
  for (const auto& s : c.subs) any_sub = any_sub || !s.hidden;
  // Subcommands that are all hidden are not mentioned, unless one is required: then the user has
  // to learn that a command word must follow.
  if (!c.subs.empty() && (any_sub || c.sub_required)) {
    if (c.args_conflict_with_subs && (any_positional || has_visible_options(c)))
      u += "\n       " + path + " <명령>";
    else if (c.sub_required)
      u += " <명령>";
    else
      u += " [명령]";
  }
  return u;
}

// Widths come from display_width and not from the byte length, because a Korean syllable takes
// three bytes in UTF-8 and would throw the columns off. The widest label gets two blanks before
// its help and a narrower one the difference on top, so the subtraction cannot go below zero.
// Without rows the result is empty, which help_page uses to leave the heading out.
std::string section(const char* heading,
                    const std::vector<std::pair<std::string, std::string>>& rows) {
  if (rows.empty()) return "";
  size_t width = 0;
  for (const auto& [label, _] : rows) width = std::max(width, orvo::text::display_width(label));
  std::string out = std::string(heading) + ":\n";
  for (const auto& [label, help] : rows) {
    out += "  " + label;
    if (!help.empty()) {
      out += std::string(width - orvo::text::display_width(label) + 2, ' ');
      out += help;
    }
    out += "\n";
  }
  return out;
}

// The pointer returned points into c.args, so it holds only while the command stays unchanged.
const Arg* find_long(const Command& c, std::string_view name) {
  for (const auto& a : c.args) {
    if (!is_option(a)) continue;
    if (a.long_name == name) return &a;
    for (const auto& al : a.aliases)
      if (al == name) return &a;
  }
  return nullptr;
}

const Arg* find_short(const Command& c, char ch) {
  for (const auto& a : c.args)
    if (is_option(a) && a.short_name == ch) return &a;
  return nullptr;
}

const Command* find_sub(const Command& c, std::string_view name) {
  for (const auto& s : c.subs)
    if (s.name == name) return &s;
  return nullptr;
}

struct Parser {
  const std::vector<std::string>& words;
  // Index of the next unread word. run and apply both advance it, and a nested run continues from
  // it.
  size_t pos = 0;

  // Shows the usage of the command being parsed at that point: a mistake after `login` prints the
  // usage of login, not of the root.
  Outcome error(const Command& c, const std::string& path, const std::string& msg) {
    Outcome o;
    o.exit.code = 2;
    o.exit.err = "오류: " + msg + "\n\n사용법: " + usage(c, path) +
                 "\n\n자세한 내용은 '--help' 로 봅니다.\n";
    return o;
  }

  // A lone "-" is an ordinary word, but anything longer that starts with a dash counts as an
  // option, negative numbers included. A value such as -5 must therefore be attached, as in
  // --id=-5.
  static bool looks_like_option(const std::string& w) { return w.size() > 1 && w[0] == '-'; }

  // Stores a value; checks integers and repetition. `shown` names the
  // argument in an error: the option as the user wrote it, or the
  // positional's label.
  bool store(const Arg& a, const std::string& shown, std::string value, Matches& m,
             std::string& why) {
    // from_chars takes no leading plus, so one is skipped first. The whole text must be used up:
    // "1.5" stops at the dot and is refused, and a number beyond 64 bits comes back as an error
    // code. The value is stored as typed, plus sign included.
    if (a.integer) {
      int64_t n = 0;
      const char* b = value.data();
      const char* e = b + value.size();
      if (b != e && *b == '+') ++b;
      auto [p, ec] = std::from_chars(b, e, n);
      if (value.empty() || ec != std::errc() || p != e) {
        why =
            "'" + value + "' 은(는) <" + a.value_name + "> 에 맞는 값이 아닙니다: 정수가 아닙니다";
        return false;
      }
    }
    // Looked up only after the integer check, so a refused number leaves no empty entry behind and
    // has() stays truthful. The key is the id, so a short name, a long name and an alias of one
    // option count as repeats of each other.
    auto& slot = m.values[a.id];
    if (!slot.empty() && a.kind != Kind::List) {
      why = "'" + shown + "' 은(는) 한 번만 쓸 수 있습니다";
      return false;
    }
    slot.push_back(std::move(value));
    return true;
  }

  Outcome run(const Command& c, const std::string& path) {
    Outcome out;
    Matches& m = out.matches;
    bool subs_open = !c.subs.empty();
    bool only_positionals = false;
    size_t next_positional = 0;
    std::vector<const Arg*> positionals;
    for (const auto& a : c.args)
      if (a.kind == Kind::Positional) positionals.push_back(&a);

    // Closes the subcommand names for the rest of this run when the command asks for it, so a
    // later word equal to one is read as a positional.
    auto took_argument = [&] {
      if (c.args_conflict_with_subs) subs_open = false;
    };

    // Applies an option found by name; inline is the text after '=' or the
    // rest of a short cluster (has_inline tells whether there was one).
    auto apply = [&](const Arg& a, bool has_inline, std::string inline_value,
                     const std::string& shown, Outcome& failure) -> bool {
      std::string why;
      switch (a.kind) {
        case Kind::Help: {
          // Only the spelling --help gets the long description; -h gets the short one. Returning
          // false stops the parse here, so a missing required argument is no longer reported.
          failure.exit.code = 0;
          failure.exit.out = help_page(c, path, shown == "--help");
          return false;
        }
        case Kind::Version:
          failure.exit.code = 0;
          failure.exit.out = path + " " + c.version + "\n";
          return false;
        case Kind::Flag:
          if (has_inline) {
            failure = error(c, path, "'" + shown + "' 은(는) 값을 받지 않습니다");
            return false;
          }
          if (!store(a, shown, "", m, why)) {
            failure = error(c, path, why);
            return false;
          }
          return true;
        case Kind::Value:
        case Kind::List: {
          std::string v;
          if (has_inline) {
            v = std::move(inline_value);
          } else if (pos < words.size() && !looks_like_option(words[pos])) {
            v = words[pos++];
          } else {
            failure = error(c, path, "'" + shown + "' 에 값이 필요합니다");
            return false;
          }
          if (!store(a, shown, std::move(v), m, why)) {
            failure = error(c, path, why);
            return false;
          }
          return true;
        }
        // A missing value is stored as an empty string, which keeps "given without a value" apart
        // from "not given". A following word without a dash is always taken as the value: "-r
        // myfolder" does not leave myfolder for the positional.
        case Kind::OptionalValue: {
          std::string v;
          if (has_inline)
            v = std::move(inline_value);
          else if (pos < words.size() && !looks_like_option(words[pos]))
            v = words[pos++];
          if (!store(a, shown, std::move(v), m, why)) {
            failure = error(c, path, why);
            return false;
          }
          return true;
        }
        case Kind::Positional:
          break;
      }
      return true;
    };

    while (pos < words.size()) {
      const std::string w = words[pos++];
      if (!only_positionals && w == "--") {
        only_positionals = true;
        took_argument();
        continue;
      }
      if (!only_positionals && w.size() > 2 && w.starts_with("--")) {
        const size_t eq = w.find('=');
        // Cuts at the first '=', so the value may contain more of them. For "--conv=12" the sign
        // is at 6 and four characters from 2 give "conv".
        const std::string name = w.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const Arg* a = find_long(c, name);
        if (!a) return error(c, path, "알 수 없는 인자 '" + w + "'");
        Outcome failure;
        const bool has_inline = eq != std::string::npos;
        if (!apply(*a, has_inline, has_inline ? w.substr(eq + 1) : "", "--" + name, failure))
          return failure;
        took_argument();
        continue;
      }
      if (!only_positionals && looks_like_option(w)) {
        // Walks a cluster of short options. In "-cr12" c is a flag and the walk goes on; r takes a
        // value, so the rest "12" belongs to it and the walk ends.
        for (size_t k = 1; k < w.size(); ++k) {
          const Arg* a = find_short(c, w[k]);
          if (!a) return error(c, path, "알 수 없는 인자 '-" + std::string(1, w[k]) + "'");
          Outcome failure;
          const std::string shown = std::string("-") + w[k];
          if (a->kind == Kind::Flag || a->kind == Kind::Help || a->kind == Kind::Version) {
            if (!apply(*a, false, "", shown, failure)) return failure;
            continue;
          }
          std::string rest = w.substr(k + 1);
          // Decided before the '=' is dropped, so "-r=" means an empty value and does not reach
          // for the next word.
          const bool has_inline = !rest.empty();
          if (has_inline && rest[0] == '=') rest.erase(0, 1);
          if (!apply(*a, has_inline, rest, shown, failure)) return failure;
          break;
        }
        took_argument();
        continue;
      }
      if (subs_open && !only_positionals) {
        if (const Command* s = find_sub(c, w)) {
          // The inner run reads all the remaining words, so this one returns right after it and
          // does not reach its own checks for required arguments. A failure is passed on unchanged
          // because it already names the inner path.
          Outcome inner = run(*s, path + " " + s->name);
          if (!inner.ok) return inner;
          m.sub_name = s->name;
          m.sub = std::make_shared<Matches>(std::move(inner.matches));
          out.ok = true;
          return out;
        }
      }
      if (next_positional >= positionals.size())
        return error(c, path, "예상하지 못한 인자 '" + w + "'");
      std::string why;
      const Arg& p = *positionals[next_positional++];
      if (!store(p, positional_label(p), w, m, why)) return error(c, path, why);
      took_argument();
    }

    // Reached only when the words ran out without a subcommand.
    for (const Arg* a : positionals)
      if (a->required && !m.has(a->id))
        return error(c, path, "꼭 필요한 인자가 빠졌습니다: " + positional_label(*a));
    if (c.sub_required) {
      Outcome o;
      o.exit.code = 2;
      o.exit.err = help_page(c, path, false);
      return o;
    }
    out.ok = true;
    return out;
  }
};

}  // namespace

// Points into this Matches, so the result must not outlive it. Null means that the id was not
// given.
const std::string* Matches::value(std::string_view id) const {
  auto it = values.find(std::string(id));
  if (it == values.end() || it->second.empty()) return nullptr;
  return &it->second.back();
}

std::vector<std::string> Matches::list(std::string_view id) const {
  auto it = values.find(std::string(id));
  return it == values.end() ? std::vector<std::string>{} : it->second;
}

std::string help_page(const Command& cmd, const std::string& path, bool long_form) {
  std::string out;
  const std::string& about = long_form && !cmd.long_about.empty() ? cmd.long_about : cmd.about;
  if (!about.empty()) out += about + "\n";
  out += "\n사용법: " + usage(cmd, path) + "\n\n";

  std::vector<std::pair<std::string, std::string>> subs, positionals, options;
  for (const auto& s : cmd.subs)
    if (!s.hidden) subs.emplace_back(s.name, s.about);
  for (const auto& a : cmd.args) {
    if (a.hidden) continue;
    if (a.kind == Kind::Positional) {
      positionals.emplace_back(positional_label(a), a.help);
    } else {
      std::string help = a.help;
      if (!a.aliases.empty()) {
        help += " [별칭: ";
        for (size_t i = 0; i < a.aliases.size(); ++i) help += (i ? ", --" : "--") + a.aliases[i];
        help += "]";
      }
      options.emplace_back(option_label(a), help);
    }
  }
  // Puts a blank line between sections that have rows, so an empty one leaves no gap.
  bool first = true;
  for (const std::string& sec :
       {section("명령", subs), section("인자", positionals), section("옵션", options)}) {
    if (sec.empty()) continue;
    if (!first) out += "\n";
    out += sec;
    first = false;
  }
  return out;
}

Outcome parse(const Command& root, const std::vector<std::string>& args) {
  Parser p{args};
  return p.run(root, root.name);
}

}  // namespace argparse

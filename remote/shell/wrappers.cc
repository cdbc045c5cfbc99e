#include "remote/shell/wrappers.h"

#include <algorithm>

#include "remote/shell/brace_expansion.h"
#include "remote/shell/program_name.h"
#include "remote/shell/xargs_options.h"

namespace remote::danger {
namespace {

struct Wrapper {
  std::string_view name;
  // The options that take the next word as their value, space-separated.
  // One whose value is optional takes it only joined to it ("--max-lines=2",
  // "-d2") and is left out, so that a start of it cut short ("--max-l")
  // takes no word either.
  std::string_view values;
  // Words after the options that are not the command (timeout's duration,
  // chrt's priority, taskset's mask, chroot's folder, flock's lock file).
  int positionals = 0;
  // The positional word is passed over only when it is a number.
  bool numeric_positional = false;
  bool assignments = false;  // NAME=value words are passed over (env)
  bool xargs = false;        // the command gets its arguments at run time
};

constexpr Wrapper kWrappers[] = {
    {"exec", "-a"},
    {"time", "-f --format -o --output"},
    {"nohup", ""},
    {"coproc", ""},
    {"command", ""},
    {"builtin", ""},
    {"caffeinate", "-w -t"},
    {"setsid", ""},
    {"unbuffer", ""},
    {"busybox", ""},
    {"pkexec", "--user"},
    {"torsocks", "-u -p -a -P"},
    {"proxychains", "-f"},
    {"proxychains4", "-f"},
    {"strace", "-o -e -p -s -u -E -P -I -b -a -X -O -S"},
    {"ltrace", "-o -e -p -s -u -n -a"},
    {"watch", "-n --interval -q --equexit"},
    {"stdbuf", "-i -o -e --input --output --error"},
    {"ionice", "-c -n -p -P -u --class --classdata --pid --pgid --uid"},
    {"chrt", "-T -P -D --sched-runtime --sched-period --sched-deadline", 1, true},
    {"taskset", "", 1},
    {"timeout", "-s --signal -k --kill-after", 1},
    {"nice", "-n --adjustment"},
    {"chroot", "--userspec --groups", 1},
    {"flock", "-w --wait --timeout -E --conflict-exit-code", 1},
    // sudo takes a word with "=" before the command as its environment.
    {"sudo",
     "-u -g -C -p -r -t -T -U -D -R --user --group --close-from --prompt --role --type "
     "--command-timeout --other-user --chdir --chroot",
     0, false, true},
    {"doas", "-a -u -C"},
    {"runuser", "-u -g -G -w --user --group --supp-group --whitelist-environment"},
    {"env", "-a -u -C -S --argv0 --unset --chdir --split-string", 0, false, true},
    // Its options: remote/shell/xargs_options.h.
    {"xargs", "", 0, false, false, true},
    {"parallel",
     "-j -P -I -n -N -L -d -E -S -a -C -s --jobs --arg-file --sshlogin --delimiter --halt "
     "--halt-on-error --delay --timeout --results --joblog --tmpdir --workdir --wd "
     "--sshloginfile --slf --env --colsep --basefile --bf --return --transferfile --tf "
     "--retries --memfree --load --nice --termseq --limit --block --block-size "
     "--recend --recstart --max-args --max-replace-args --max-procs --max-chars --arg-sep "
     "--arg-file-sep --ssh --sshdelay --header",
     0, false, false, true},
};

bool listed(std::string_view list, std::string_view word) {
  size_t start = 0;
  while (start < list.size()) {
    const size_t end = std::min(list.find(' ', start), list.size());
    if (list.substr(start, end - start) == word) return true;
    start = end + 1;
  }
  return false;
}

// A long option without '=' that only one of the listed options begins with
// ("--delim" for "--delimiter"), as getopt takes it.
bool abbreviates_listed(std::string_view list, std::string_view word) {
  if (word.size() < 3 || word.find('=') != std::string_view::npos) return false;
  size_t start = 0;
  while (start < list.size()) {
    const size_t end = std::min(list.find(' ', start), list.size());
    if (list.substr(start, end - start).starts_with(word)) return true;
    start = end + 1;
  }
  return false;
}

bool all_digits(std::string_view w) {
  return !w.empty() && std::ranges::all_of(w, [](char c) { return c >= '0' && c <= '9'; });
}

// Words an option cluster ("-nu", "-uroot", "-10") takes: 2 when a letter
// that needs a value ends it, else 1.
size_t cluster_width(std::string_view values, std::string_view w) {
  for (size_t j = 1; j < w.size(); ++j) {
    const char option[] = {'-', w[j], '\0'};
    if (listed(values, option)) return j + 1 == w.size() ? 2 : 1;
  }
  return 1;
}

// The folder an option at words[k] gives the command to run in: env's -C
// and sudo's -D, or their --chdir (cut short too, "--chd=DIR"), alone, at
// the end of a cluster with the next word as its value, or with it joined.
std::optional<std::string> chdir_value(const Wrapper& spec, const std::vector<std::string>& words,
                                       size_t k) {
  const char letter = spec.name == "env" ? 'C' : (spec.name == "sudo" ? 'D' : '\0');
  if (!letter) return std::nullopt;
  const std::string& w = words[k];
  auto next = [&]() -> std::optional<std::string> {
    if (k + 1 < words.size()) return words[k + 1];
    return std::nullopt;
  };
  if (w.starts_with("--")) {
    const size_t eq = w.find('=');
    const std::string_view name = std::string_view(w).substr(0, eq);
    if (name.size() < 4 || !std::string_view("--chdir").starts_with(name)) return std::nullopt;
    if (eq != std::string::npos) return w.substr(eq + 1);
    return next();
  }
  if (w.size() < 2 || w[0] != '-') return std::nullopt;
  for (size_t j = 1; j < w.size(); ++j) {
    const char option[] = {'-', w[j], '\0'};
    if (!listed(spec.values, option)) continue;
    if (w[j] != letter) return std::nullopt;
    if (j + 1 < w.size()) return w.substr(j + 1);
    return next();
  }
  return std::nullopt;
}

// Whether a short option cluster holds one of `letters` before a letter
// that takes a value ("-iu bob" holds i; "-ui" gives -u the value "i").
bool cluster_holds(std::string_view values, std::string_view w, std::string_view letters) {
  for (size_t j = 1; j < w.size(); ++j) {
    if (letters.contains(w[j])) return true;
    const char option[] = {'-', w[j], '\0'};
    if (listed(values, option)) return false;
  }
  return false;
}

// A long option, or a start of it getopt takes for it ("--sh" for "--shell").
bool long_option(std::string_view w, std::string_view full, size_t min_size) {
  return w.size() >= min_size && full.starts_with(w.substr(0, w.find('=')));
}

// env's split string: the value of -S alone, at the end of a cluster of
// letters that take none ("-iS STRING"), or joined ("-vSSTRING"), or of
// --split-string or a start of it; with the position of the word after it.
std::optional<std::pair<std::string, size_t>> split_string_at(std::string_view values,
                                                              const std::vector<std::string>& words,
                                                              size_t k) {
  const std::string& w = words[k];
  auto value = [&](std::string_view rest) -> std::pair<std::string, size_t> {
    if (!rest.empty() || k + 1 >= words.size()) return {std::string(rest), k + 1};
    return {words[k + 1], k + 2};
  };
  if (w.starts_with("--")) {
    const size_t eq = w.find('=');
    if (!long_option(w, "--split-string", 3)) return std::nullopt;
    return eq == std::string::npos ? value({}) : std::pair{w.substr(eq + 1), k + 1};
  }
  if (w.size() < 2 || w[0] != '-') return std::nullopt;
  for (size_t j = 1; j < w.size(); ++j) {
    if (w[j] == 'S') return value(std::string_view(w).substr(j + 1));
    const char option[] = {'-', w[j], '\0'};
    if (listed(values, option)) return std::nullopt;  // the rest is its value
  }
  return std::nullopt;
}

// What an option word tells of how the wrapper runs its command: watch runs
// it without a shell after -x, sudo with one after -s or -i, doas after -s.
void note_option(std::string_view name, std::string_view values, std::string_view w,
                 WrapperStep& step) {
  const bool cluster = w.size() > 1 && w[0] == '-' && w[1] != '-';
  if (name == "watch" &&
      ((cluster && cluster_holds(values, w, "x")) || long_option(w, "--exec", 5)))
    step.joins_words = false;
  if (name == "sudo" && ((cluster && cluster_holds(values, w, "si")) ||
                         long_option(w, "--shell", 4) || long_option(w, "--login", 5)))
    step.joins_words = true;
  if (name == "doas" && cluster && cluster_holds(values, w, "s")) step.joins_words = true;
}

}  // namespace

namespace {

// A word written as it stands: sudo takes text with "=" that does not
// begin a path ("a/b=1") as a setting, one that begins with "/" as the
// command, and one that begins with what the shell expands ("~", "$", a
// backquote) as either; env takes any text with "=".
Setting plain_setting(bool sudo, std::string_view w) {
  if (sudo && w.find('=') == 0) return Setting::kNo;
  if (!w.contains('=') || (sudo && w.starts_with('/'))) return Setting::kNo;
  if (sudo && std::string_view("~$`").contains(w[0])) return Setting::kMaybe;
  return Setting::kSure;
}

}  // namespace

// The shell without brace lists reads the word as it stands, bash makes one
// of each of its brace lists: a setting only where every one is.
Setting wrapper_setting(std::string_view wrapper, const std::string& word, bool splits) {
  const bool sudo = wrapper == "sudo";
  const Setting plain = plain_setting(sudo, word);
  // A word of what the shell cuts it into may be the command ("a=$X" with
  // X="1 /bin/rm").
  if (plain == Setting::kSure && splits) return Setting::kMaybe;
  if (plain != Setting::kSure || !word.contains('{')) return plain;
  const std::optional<std::vector<std::string>> made = brace_alternatives(word);
  if (!made) return Setting::kMaybe;
  for (const std::string& one : *made)
    if (plain_setting(sudo, one) != Setting::kSure) return Setting::kMaybe;
  return Setting::kSure;
}

std::optional<WrapperStep> pass_wrapper(const std::vector<std::string>& words, size_t i,
                                        const std::vector<bool>& splits) {
  const std::string name = program_name(words[i]);
  const auto* spec = std::ranges::find(kWrappers, name, &Wrapper::name);
  if (spec == std::end(kWrappers)) return std::nullopt;
  const bool env = name == "env";
  // runuser given -c hands that script to a shell, and without -u it starts
  // a user's shell that reads its input, as su does: the reader takes both
  // as su's. Without -u, its words up to "--" are its own (the user's name
  // and options in any order); with -u, those before the command.
  auto script_option = [&](const std::string& w) {
    return w == "-c" || long_option(w, "--command", 5) ||
           (w.size() > 1 && w[0] == '-' && w[1] != '-' && cluster_holds(spec->values, w, "c"));
  };
  if (name == "runuser") {
    bool user = false;
    for (size_t k = i + 1; k < words.size() && words[k] != "--" && !user; ++k) {
      const std::string& w = words[k];
      user = w == "-u" || long_option(w, "--user", 4) ||
             (w.size() > 1 && w[0] == '-' && w[1] != '-' && w.contains('u'));
      if (!user && script_option(w)) return std::nullopt;
    }
    if (!user) return std::nullopt;
  }
  WrapperStep step;
  step.via_xargs = spec->xargs;
  step.takes_assignments = name == "env" || name == "sudo";
  step.joins_words = name == "watch" || name == "parallel";
  const size_t n = words.size();
  size_t k = i + 1;
  while (k < n) {
    const std::string& w = words[k];
    if (w.empty()) break;
    if (w == "--") {
      ++k;
      step.takes_assignments = name == "env";
      break;
    }
    if (env)
      if (auto split = split_string_at(spec->values, words, k)) {
        step.split_string = std::move(split->first);
        step.next = split->second;
        return step;
      }
    if (std::optional<std::string> folder = chdir_value(*spec, words, k))
      step.folders.push_back(std::move(*folder));
    if (name == "runuser" && script_option(w)) return std::nullopt;
    note_option(name, spec->values, w, step);
    if (name == "xargs" && w.size() > 1 && w[0] == '-') {
      k += xargs_option_words(words, k).value_or(1);
    } else if (listed(spec->values, w) ||
               (w.starts_with("--") && abbreviates_listed(spec->values, w))) {
      k += 2;
    } else if (w.starts_with("--")) {
      ++k;
    } else if (w[0] == '-' && w.size() > 1) {
      k += cluster_width(spec->values, w);
    } else if (w == "-" ||
               (spec->assignments &&
                wrapper_setting(name, w, k < splits.size() && splits[k]) == Setting::kSure)) {
      ++k;
    } else {
      break;
    }
  }
  for (int p = 0; p < spec->positionals && k < n; ++p) {
    if (spec->numeric_positional && !all_digits(words[k])) break;
    ++k;
  }
  step.next = std::min(k, n);
  return step;
}

std::optional<std::string> script_option(const std::vector<std::string>& args,
                                         std::initializer_list<std::string_view> options) {
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    for (std::string_view option : options) {
      // "-c", or a cluster that ends in the option's letter ("-lc", "-qc").
      const bool short_option = option.size() == 2 && a.size() >= 2 && a[0] == '-' && a[1] != '-' &&
                                a.back() == option[1];
      if (a == option || short_option) return k + 1 < args.size() ? args[k + 1] : std::string();
      if (option.starts_with("--") && a.starts_with(option) && a.size() > option.size() &&
          a[option.size()] == '=')
        return a.substr(option.size() + 1);
    }
  }
  return std::nullopt;
}

}  // namespace remote::danger

#include "remote/danger/kill_words.h"

#include "base/utf8.h"
#include "remote/danger/risky_win.h"
#include "remote/shell/word_tests.h"

namespace remote::danger {

std::vector<std::string> kill_targets(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  bool signal_seen = false;
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    if (w == "--") {
      out.insert(out.end(), words.begin() + static_cast<std::ptrdiff_t>(k) + 1, words.end());
      break;
    }
    if (w == "-s" || w == "-n" || w == "--signal") {
      ++k;
      signal_seen = true;
    } else if (w == "-l" || w == "-L") {
      return {};
    } else if (w.empty() || w[0] != '-' || signal_seen) {
      out.push_back(w);
    } else if (w == "-1" && k + 1 == words.size()) {
      out.push_back(w);
    } else {
      signal_seen = true;
    }
  }
  return out;
}

bool pid_list_only(const std::vector<std::string>& lowered_words) {
  bool taken = false;
  for (size_t k = 0; k < lowered_words.size(); ++k) {
    const std::string& w = lowered_words[k];
    if (w == "-f" || w == "/f" || w == "/t" || w == "-force" || w == "-passthru" ||
        w == "-confirm:$false")
      continue;
    if (w == "-id" || w == "/pid" || w == "-pid") {
      if (k + 1 >= lowered_words.size() || !win::is_pid_list(lowered_words[k + 1])) return false;
      taken = true;
      ++k;
    } else if (w.starts_with("-id:") && win::is_pid_list(std::string_view(w).substr(4))) {
      taken = true;
    } else {
      return false;
    }
  }
  return taken;
}

}  // namespace remote::danger

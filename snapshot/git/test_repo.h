// Test helpers: a throw-away git repository made with the real git program.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/process.h"

namespace snapshot::git::test {

// The git program on the search path.
inline std::string git_program() {
  static const std::string found = [] {
    std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      const std::string candidate = path.substr(start, end - start) + "/git";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return std::string("git");
  }();
  return found;
}

// Runs git in a folder and returns its standard output; a failure fails the test.
inline std::string git_in(const std::string& dir, const std::vector<std::string>& args,
                          const std::string& input = "") {
  std::vector<std::string> all{"-C", dir};
  all.insert(all.end(), args.begin(), args.end());
  testing_support::ProcessOptions options;
  options.input = input;
  const auto r = testing_support::run_process(git_program(), all, options);
  EXPECT_EQ(r.code, 0) << "git " << args.front() << ": " << r.err;
  return r.out;
}

inline std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// A repository in a temporary folder, with an identity for commits.
struct Repo {
  testing_support::TempDir dir;
  std::string root = std::filesystem::canonical(dir.path()).string() + "/repo";
  std::string base = std::filesystem::canonical(dir.path()).string() + "/store";

  Repo() {
    std::filesystem::create_directories(root);
    git({"init", "-q"});
    git({"config", "user.email", "t@example.com"});
    git({"config", "user.name", "t"});
  }
  std::string git(const std::vector<std::string>& args, const std::string& input = "") const {
    return git_in(root, args, input);
  }
  std::string write(const std::string& rel, const std::string& content) const {
    return dir.write("repo/" + rel, content);
  }
  void commit_all() const {
    git({"add", "-A"});
    git({"commit", "-q", "-m", "c"});
  }
};

// Every file below a folder with its bytes: for "nothing changed" checks.
inline std::map<std::string, std::string> folder_bytes(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) out[e.path().string()] = testing_support::read_file(e.path().string());
  }
  return out;
}

}  // namespace snapshot::git::test

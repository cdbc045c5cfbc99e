#include "runner/files/literals.h"

#include <re2/filtered_re2.h>
#include <string.h>

#include <algorithm>

namespace orvo::files {
namespace {

// Shorter literals are found too often to pass over much.
constexpr int kShortestLiteral = 3;

// Whether a flag group ("(?i)", "(?si:") may turn case folding on.
bool may_fold_case(std::string_view pattern) {
  for (size_t at = pattern.find("(?"); at != std::string_view::npos;
       at = pattern.find("(?", at + 2)) {
    for (size_t i = at + 2; i < pattern.size() && pattern[i] != ')' && pattern[i] != ':'; ++i)
      if (pattern[i] == 'i') return true;
  }
  return false;
}

bool beyond_ascii(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::optional<RequiredLiterals> RequiredLiterals::of(std::string_view pattern,
                                                     const RE2::Options& options) {
  // A character given by its code, or written out beyond ASCII, may be one
  // whose lower case is ASCII (the Kelvin sign's is k), which lowering the
  // text's ASCII alone would never find.
  if (pattern.find("\\x") != std::string_view::npos || beyond_ascii(pattern)) return std::nullopt;
  RequiredLiterals out;
  out.filter_ = std::make_unique<re2::FilteredRE2>(kShortestLiteral);
  int id = 0;
  if (out.filter_->Add(pattern, options, &id) != RE2::NoError) return std::nullopt;
  out.filter_->Compile(&out.literals_);
  if (out.literals_.empty()) return std::nullopt;
  // A pattern that passes with no literal found may match without one.
  std::vector<int> passed;
  out.filter_->AllPotentials({}, &passed);
  if (!passed.empty()) return std::nullopt;
  const bool folds = !options.case_sensitive() || may_fold_case(pattern);
  for (const std::string& literal : out.literals_) {
    if (beyond_ascii(literal)) return std::nullopt;
    // Folded, k and s also match the Kelvin sign and the long s, which
    // lowering ASCII leaves alone.
    if (folds && literal.find_first_of("ks") != std::string::npos) return std::nullopt;
  }
  return out;
}

RequiredLiterals::RequiredLiterals() = default;
RequiredLiterals::RequiredLiterals(RequiredLiterals&&) noexcept = default;
RequiredLiterals& RequiredLiterals::operator=(RequiredLiterals&&) noexcept = default;
RequiredLiterals::~RequiredLiterals() = default;

RequiredLiterals::Finder::Finder(const RequiredLiterals& set)
    : set_(set),
      literals_(set.literals_),
      found_(set.literals_.size(), std::string_view::npos),
      known_(set.literals_.size(), false) {}

size_t RequiredLiterals::Finder::next(std::string_view lowered, size_t from) {
  size_t first = std::string_view::npos;
  for (size_t k = 0; k < literals_.size(); ++k) {
    if (!known_[k] || (found_[k] != std::string_view::npos && found_[k] < from)) {
      known_[k] = true;
      found_[k] = std::string_view::npos;
      if (from < lowered.size()) {
        const std::string& literal = literals_[k];
        const void* at =
            ::memmem(lowered.data() + from, lowered.size() - from, literal.data(), literal.size());
        if (at != nullptr)
          found_[k] = static_cast<size_t>(static_cast<const char*>(at) - lowered.data());
      }
    }
    first = std::min(first, found_[k]);
  }
  return first;
}

bool RequiredLiterals::Finder::text_may_match() const {
  std::vector<int> found;
  for (size_t k = 0; k < literals_.size(); ++k)
    if (found_[k] != std::string_view::npos) found.push_back(static_cast<int>(k));
  if (found.empty()) return false;
  std::vector<int> passed;
  set_.filter_->AllPotentials(found, &passed);
  return !passed.empty();
}

bool lower_ascii(std::string_view text, std::string& out) {
  const size_t n = text.size();
  out.resize_and_overwrite(n, [n](char*, size_t) { return n; });
  const char* in = text.data();
  char* to = out.data();
  unsigned char seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    seen |= c;
    to[i] = static_cast<char>(static_cast<unsigned char>(c - 'A') < 26 ? c | 0x20 : c);
  }
  return seen < 0x80;
}

}  // namespace orvo::files

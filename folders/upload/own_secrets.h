// The program's own secrets (its session cookie, its keys) in the texts an
// upload sends: every occurrence becomes the masker's marker, as in every
// reply of the runner (mask::mask_values), also in a text that arrives in
// pieces.
//
//   OwnSecrets own(values);
//   own.mask(text)               // true when something was replaced
//   own.push(piece, out) ... own.finish(out)   // the same, piece by piece
//
// The pieces keep back the last bytes that a value may still continue, and
// never cut where a value crosses, so the pieces together are masked exactly
// as the whole text is. Values shorter than mask::kMinHeldValue are not
// looked for (mask_values passes over them).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::upload {

class OwnSecrets {
 public:
  OwnSecrets() = default;
  explicit OwnSecrets(const std::vector<std::string>& values);

  bool empty() const { return values_.empty(); }
  bool mask(std::string& text) const;

  void push(std::string_view piece, std::string& out);
  void finish(std::string& out);
  bool changed() const { return changed_; }

 private:
  // Appends the masked text; true when it differed.
  bool mask_into(std::string_view text, std::string& out) const;

  std::vector<std::string> values_;
  size_t longest_ = 0;
  std::string held_;
  bool changed_ = false;
};

}  // namespace orvo::upload

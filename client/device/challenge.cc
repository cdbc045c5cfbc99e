/*
 * Builds the login text a device key signs and scans an SDDL string for allow entries with broad
 * trustees. Both are pure string work, and split serves the scan twice: first at each "(", then at
 * each ";" within an entry.
 */
#include "client/device/challenge.h"

#include <array>
#include <vector>

#include "base/utf8.h"

namespace remote::device {

std::string challenge_text(std::string_view server_id, std::string_view login_id,
                           std::string_view nonce) {
  std::string out(kChallengeLabel);
  for (std::string_view line : {server_id, login_id, nonce}) {
    out += '\n';
    out += line;
  }
  return out;
}

namespace {

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(sep, start);
    // A count of npos takes the rest of the text, so a last empty piece is kept: "A;;" gives "A",
    // "" and "".
    out.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// Compared without regard to ASCII case, as the trustee may be written either way.
bool is_broad_trustee(std::string_view trustee) {
  static constexpr std::array<std::string_view, 8> kBroad = {
      "wd", "au", "bu", "bg", "s-1-1-0", "s-1-5-11", "s-1-5-32-545", "s-1-5-32-546"};
  const std::string lower = utf8::ascii_lower(trustee);
  for (std::string_view b : kBroad)
    if (lower == b) return true;
  return false;
}

}  // namespace

bool dacl_grants_others(std::string_view sddl) {
  const size_t d = sddl.find("D:");
  if (d == std::string_view::npos) return false;
  const std::vector<std::string_view> pieces = split(sddl.substr(d), '(');
  // The first piece is the flag text before any entry.
  for (size_t i = 1; i < pieces.size(); ++i) {
    std::string_view entry = pieces[i];
    entry = entry.substr(0, entry.find(')'));
    const std::vector<std::string_view> fields = split(entry, ';');
    // "A;;FR;;" splits into five fields, so fields[5] would lie past the end.
    if (fields.size() < 6) continue;
    // This also passes over audit entries after "S:", whose type is AU.
    if (fields[0] != "A" && fields[0] != "OA") continue;
    if (fields[2].empty()) continue;
    if (is_broad_trustee(fields[5])) return true;
  }
  return false;
}

}  // namespace remote::device

#include "mask/line.h"

#include <string>
#include <string_view>

#include "mask/trace.h"
#include "mask/zones.h"

namespace mask {
namespace {

constexpr size_t npos = std::string_view::npos;

// The line of `text` that holds offset `at`, without its line end.
std::string line_holding(std::string_view text, size_t at) {
  const size_t before = at == 0 ? npos : text.rfind('\n', at - 1);
  const size_t start = before == npos ? 0 : before + 1;
  const size_t nl = text.find('\n', at);
  std::string_view line = text.substr(start, (nl == npos ? text.size() : nl) - start);
  if (nl != npos && line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

// The line at `begin` of a stretch where a secret may run across lines,
// masked with all of the stretch.
std::string line_in_zone(std::string_view zone, size_t begin) {
  const Traced t = mask_traced(zone);
  return line_holding(t.masked.text, t.trace.masked_line(begin));
}

}  // namespace

std::string masked_line(std::string_view text, size_t begin) {
  ZoneScanner zones(text);
  if (const std::optional<Zone> z = zones.zone_at(begin))
    return line_in_zone(text.substr(z->from, z->to - z->from), begin - z->from);
  // Elsewhere a line masks on its own as it does within the text.
  const size_t nl = text.find('\n', begin);
  const std::string_view line = text.substr(begin, (nl == npos ? text.size() : nl) - begin);
  std::string out = line_may_change(line) ? mask_text(line).text : std::string(line);
  if (nl != npos && out.ends_with('\r')) out.pop_back();
  return out;
}

}  // namespace mask

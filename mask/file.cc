#include "mask/file.h"

#include <array>
#include <vector>

#include "base/utf8.h"
#include "mask/patterns.h"
#include "mask/pem.h"
#include "mask/text.h"

namespace mask {
namespace {

using Piece = re2::StringPiece;

constexpr size_t kBinaryProbe = 8192;
constexpr std::array<std::string_view, 6> kKeyStores = {".p12",      ".pfx",  ".jks",
                                                        ".keystore", ".kdbx", ".gpg"};
constexpr std::string_view kQuotedMarker = "\"[MASKED:secret]\"";

std::string withheld(std::string_view reason, size_t size) {
  std::string out(kSecretMarker);
  out += " 비밀 파일이라 내용을 가렸습니다(";
  out += reason;
  out += ", 크기 ";
  out += std::to_string(size);
  out += "바이트)\n";
  return out;
}

// The first character after leading whitespace, or 0.
char32_t first_char(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const char32_t c = utf8::next(text, i);
    if (!utf8::is_white_space(c)) return c;
  }
  return 0;
}

// The length of the whitespace character at text[i], or 0.
size_t space_at(std::string_view text, size_t i) {
  size_t j = i;
  return utf8::is_white_space(utf8::next(text, j)) ? j - i : 0;
}

// Replaces the text in t[begin, end) from its first to its last character
// that is not whitespace, unless it is a marker already.
void mask_outside(std::string& t, size_t begin, size_t end) {
  const std::string_view part = utf8::trim(std::string_view(t).substr(begin, end - begin));
  if (part.empty() || part.starts_with("[MASKED:")) return;
  t.replace(static_cast<size_t>(part.data() - t.data()), part.size(), kSecretMarker);
}

}  // namespace

std::optional<std::string> mask_json(std::string_view s) {
  std::string out;
  std::vector<char> open;
  bool expect_key = false;
  size_t i = 0;
  while (i < s.size()) {
    if (const size_t n = space_at(s, i)) {
      out += s.substr(i, n);
      i += n;
      continue;
    }
    const char c = s[i];
    switch (c) {
      case '"': {
        size_t k = i + 1;
        while (k < s.size() && s[k] != '"') k += s[k] == '\\' ? 2 : 1;
        if (k >= s.size()) return std::nullopt;
        if (expect_key) {
          out += mask_text(s.substr(i, k + 1 - i)).text;
        } else {
          out += kQuotedMarker;
        }
        i = k + 1;
        break;
      }
      case ':':
        out += c;
        expect_key = false;
        ++i;
        break;
      case ',':
        out += c;
        expect_key = !open.empty() && open.back() == '{';
        ++i;
        break;
      case '{':
      case '[':
        open.push_back(c);
        out += c;
        expect_key = c == '{';
        ++i;
        break;
      case '}':
      case ']':
        if (open.empty() || open.back() != (c == '}' ? '{' : '[')) return std::nullopt;
        open.pop_back();
        out += c;
        expect_key = false;
        ++i;
        break;
      default:
        // A bare value (number, true, false, null or anything else) up to
        // the next whitespace, ",", "]" or "}".
        if (expect_key || open.empty()) return std::nullopt;
        while (i < s.size() && s[i] != ',' && s[i] != ']' && s[i] != '}' && !space_at(s, i)) {
          utf8::next(s, i);
        }
        out += kQuotedMarker;
        expect_key = false;
        break;
    }
  }
  if (!open.empty()) return std::nullopt;
  return out;
}

std::string mask_markup(std::string_view text) {
  const MarkupPatterns& re = markup_patterns();
  std::string t(text);
  replace_all(t, re.cdata, [](std::string_view, const Piece*, std::string& out) {
    out = "<![CDATA[[MASKED:secret]]]>";
    return true;
  });
  replace_all(t, re.comment, [](std::string_view, const Piece*, std::string& out) {
    out = "<!--[MASKED:secret]-->";
    return true;
  });
  replace_all(t, re.tag, [&re](std::string_view, const Piece* g, std::string& out) {
    out = view(g[0]);
    return replace_all(out, re.attribute, [](std::string_view, const Piece* a, std::string& value) {
             value = view(a[1]);
             value += kQuotedMarker;
             return true;
           }) > 0;
  });
  replace_all(t, re.element_text, [](std::string_view, const Piece* g, std::string& out) {
    if (view(g[1]).starts_with("[MASKED:")) return false;
    out = ">[MASKED:secret]<";
    return true;
  });
  // Text before the first tag or after the last one is no element's text but
  // still content.
  const size_t first_tag = t.find('<');
  const size_t last_tag = t.rfind('>');
  if (last_tag != std::string::npos && first_tag != std::string::npos && last_tag > first_tag)
    mask_outside(t, last_tag + 1, t.size());
  mask_outside(t, 0, first_tag == std::string::npos ? t.size() : first_tag);
  // Names, declarations and processing instructions are shown as written;
  // whatever the text masker finds in them goes too.
  return mask_text(t).text;
}

std::string mask_file(std::string_view path, std::string_view content) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name =
      utf8::ascii_lower(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (std::string_view ext : kKeyStores)
    if (name.ends_with(ext)) return withheld("이진 파일", content.size());
  if (content.substr(0, kBinaryProbe).find('\0') != std::string_view::npos)
    return withheld("이진 파일", content.size());
  if (!utf8::is_valid(content)) return withheld("글자 코드를 알 수 없음", content.size());
  if (has_pem_begin(content)) return mask_pem_lines(content);
  const char32_t first = first_char(content);
  if (name.ends_with(".json") || first == '{' || first == '[') {
    if (std::optional<std::string> json = mask_json(content)) return *std::move(json);
  }
  if (name.ends_with(".xml") || first == '<') return mask_markup(content);
  return mask_config_text(content);
}

}  // namespace mask

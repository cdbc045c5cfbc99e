/*
 * Checks the framing decision and the byte counting with tables of cases. The first test turns
 * each request_framing result into a short text, so that accepted and refused heads share one
 * column. The second runs RequestEnd over each body twice, whole and byte by byte, and expects the
 * same count and final state both times.
 */
#include "web/proxy/request_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace browser::proxy {
namespace {

// An error gives its message, so a refused head is compared by the exact text that request_framing
// returns.
std::string framing_text(const std::vector<std::string>& lines) {
  const auto f = request_framing(lines);
  if (!f) return f.error().message();
  switch (f->kind) {
    case Framing::Kind::None:
      return "none";
    case Framing::Kind::Length:
      return "length " + std::to_string(f->length);
    case Framing::Kind::Chunked:
      return "chunked";
  }
  return "?";
}

TEST(RequestFraming, TheHeadDeclaresOneBodyOrIsRefused) {
  // Must stay equal to the message in request_end.cc, or each refusal row fails.
  const std::string unclear = "요청 본문의 길이가 분명하지 않다";
  // "X-Content-Length" shows that names are compared whole. The row of nineteen nines would still
  // fit 64 bits; it is refused for having more than 18 digits.
  const struct {
    std::vector<std::string> lines;
    std::string framing;
  } cases[] = {
      {{}, "none"},
      {{"Host: a.test", "X-Content-Length: 5"}, "none"},
      {{"Content-Length: 12"}, "length 12"},
      {{"content-length:0"}, "length 0"},
      {{"Content-Length: 7, 7", "CONTENT-LENGTH: 7"}, "length 7"},
      {{"Transfer-Encoding: chunked"}, "chunked"},
      {{"Transfer-Encoding: gzip", "transfer-encoding: CHUNKED "}, "chunked"},
      // What two readers could take two ways.
      {{"Content-Length: 4", "Transfer-Encoding: chunked"}, unclear},
      {{"Transfer-Encoding: chunked, gzip"}, unclear},
      {{"Transfer-Encoding: identity"}, unclear},
      {{"Transfer-Encoding: "}, unclear},
      {{"Content-Length: 4", "Content-Length: 5"}, unclear},
      {{"Content-Length: 4, 5"}, unclear},
      {{"Content-Length: +4"}, unclear},
      {{"Content-Length: 0x4"}, unclear},
      {{"Content-Length: 4 4"}, unclear},
      {{"Content-Length: "}, unclear},
      {{"Content-Length: 9999999999999999999"}, unclear},
      // Only spaces and tabs surround a value or its elements: a reader
      // further on keeps any other blank, and with it a coding it does not
      // know or a length that is no number.
      {{"Content-Length:\t5 "}, "length 5"},
      {{"Transfer-Encoding: gzip ,\tchunked\t"}, "chunked"},
      {{"Transfer-Encoding: \vchunked"}, unclear},
      {{"Transfer-Encoding: chunked\f"}, unclear},
      {{"Transfer-Encoding: gzip,\xc2\xa0"
        "chunked"},
       unclear},
      {{"Content-Length: \xc2\xa0"
        "5"},
       unclear},
      {{"Content-Length: 5\r"}, unclear},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Names the failing row by its header lines.
    for (const std::string& l : c.lines) shown += l + "\n";
    EXPECT_EQ(framing_text(c.lines), c.framing) << shown;
  }
}

// What the request takes of `bytes`, fed whole and then a byte at a time:
// the same either way.
struct Fed {
  size_t taken = 0;
  std::string state;
};

// piece must be above zero, or the loop would never advance over bytes that are not empty. The
// last part may be shorter, as substr stops at the end.
Fed feed(Framing framing, const std::string& bytes, size_t piece) {
  RequestEnd end(framing);
  Fed out;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const std::string part = bytes.substr(at, piece);
    const size_t n = end.take(part);
    out.taken += n;
    // A short take means ended or broken, so the rest is not offered.
    if (n < part.size()) break;
  }
  // "open" is a request that still waits for bytes.
  out.state = end.broken() ? "broken" : end.ended() ? "ended" : "open";
  return out;
}

TEST(RequestEnd, TakesTheBodyAndNothingBehindIt) {
  const Framing none{}, four{Framing::Kind::Length, 4}, chunked{Framing::Kind::Chunked, 0};
  // A second request directly behind the first; none of it may be counted in the rows that append
  // it.
  const std::string next = "GET http://10.0.0.9/admin HTTP/1.1\r\n\r\n";
  // taken counts line ends and chunk sizes too. For the plain chunked row it is 3 for the size
  // line, 6 for the data with its line end, 3 for the last size line and 2 for the blank line: 14.
  // In broken rows it stops before the refused byte: "4 4" gives 2, and sixteen size digits give
  // 15.
  const struct {
    Framing framing;
    std::string bytes;
    size_t taken;
    std::string state;
  } cases[] = {
      {none, next, 0, "ended"},
      {four, "bo", 2, "open"},
      {four, "body" + next, 4, "ended"},
      {chunked, "4\r\nbody\r\n0\r\n\r\n" + next, 14, "ended"},
      {chunked, "A;name=\"v;x\"\r\n0123456789\r\n0 ;last\r\nX-T: 1\r\nY: 2\r\n\r\n" + next, 51,
       "ended"},
      {chunked, "1\r\nb\r\n", 6, "open"},
      {chunked, "0\r\n\r", 4, "open"},
      // Chunks out of shape: nothing from there on.
      {chunked, "4\nbody\r\n0\r\n\r\n" + next, 1, "broken"},
      {chunked, "4\r\nbodyX\r\n", 7, "broken"},
      {chunked, "4\r\nbody\r\n0\r\n\n" + next, 12, "broken"},
      {chunked, "\r\n", 0, "broken"},
      {chunked, "-1\r\n", 0, "broken"},
      {chunked, "4 4\r\n", 2, "broken"},
      {chunked, "1;x\nGET / HTTP/1.1\r\n", 3, "broken"},
      {chunked, "0000000000000001\r\n", 15, "broken"},
      {chunked, "1;" + std::string(4100, 'x'), 4096, "broken"},
      {chunked, "0\r\n" + std::string(70000, 'x'), 3 + 65536, "broken"},
  };
  for (const auto& c : cases) {
    // Single bytes put a cut between each pair of neighbours, so a state or counter lost between
    // two calls of take would show here.
    for (const size_t piece : {c.bytes.size(), size_t{1}}) {
      const Fed fed = feed(c.framing, c.bytes, piece);
      // The text is cut to 60 characters because some rows hold thousands.
      EXPECT_EQ(fed.taken, c.taken) << c.bytes.substr(0, 60) << " in pieces of " << piece;
      EXPECT_EQ(fed.state, c.state) << c.bytes.substr(0, 60) << " in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace browser::proxy

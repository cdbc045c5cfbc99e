/*
 * Runs one HTTP exchange over a stream from the connector and parses the answer as it arrives. The
 * address is checked and split before connecting, then the request is written and flushed, and one
 * buffered reader takes the status line, the header lines and the body in that order, each step
 * starting at the byte where the last one stopped. An interim head sends control back to the
 * status line. One Texts value goes along with the reading steps, giving them the body limit, the
 * deadline and the wording of failures.
 */
#include "web/http/exchange.h"

#include <string>

#include "base/fill.h"

#include "base/utf8.h"
#include "web/host/url.h"
#include "web/http/reader.h"
#include "web/http/tls.h"

namespace web::http {
namespace {

constexpr size_t kHeadLimit = 65536;      // bytes of header lines in one head
constexpr size_t kMaxStoredFields = 300;  // one more field may be stored, not two
constexpr size_t kChunkLineLimit = 4096;  // a chunk size line, or the line after the data
constexpr size_t kPiece = 16384;          // reads of a body without length
constexpr std::string_view kHeadTooLarge = "응답 머리가 너무 크다";
constexpr std::string_view kBadChunk = "chunked 본문 모양이 이상하다";

// Bytes that cannot stand in a request line: blanks, controls and anything
// outside ASCII, written as %XX.
std::string encode_target(std::string_view target) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(target.size());
  for (unsigned char c : target) {
    // A percent sign passes through, so an address that is already encoded is not encoded twice.
    // The byte 0xED gives E from its high four bits and D from its low four, hence %ED.
    if (c <= 0x20 || c >= 0x7f) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Strict parse: the whole text must be digits of the base, so "3x", a minus sign or an inner blank
// gives nullopt, as does empty text. One leading plus is accepted in base 10 only. Callers trim
// beforehand.
std::optional<uint64_t> parse_number(std::string_view text, int base) {
  if (base == 10 && !text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently. For
    // hex 1 followed by sixteen zeros, value is 2^60 at the last digit while the bound is 2^60 -
    // 1, so the number is refused.
    if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base))
      return std::nullopt;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return value;
}

// The texts of one exchange's failures.
struct Texts {
  // A reference, so a Texts must not outlive the request it was built from; host is a copy of its
  // own.
  const HttpRequest& req;
  std::string host;
  uint16_t port;

  bool past_deadline() const { return Clock::now() >= req.deadline; }
  // The seconds come from the request's timeout_s and are not measured, so the caller has to keep
  // that field in step with the deadline.
  Error timed_out() const {
    return Error(remote::fill("{}초 안에 답이 없었다", {std::to_string(req.timeout_s)}));
  }
  Error too_large() const {
    return Error(
        remote::fill("Response too large (exceeds {} byte limit)", {std::to_string(req.max_body)}));
  }
  // An error met while receiving.
  Error read_error_text(const IoError& e) const {
    // Once the deadline has passed, any read error counts as the time-out, whatever kind the
    // stream gave it.
    if (e.kind == IoError::Kind::TimedOut || past_deadline()) return timed_out();
    return Error(remote::fill("응답을 읽지 못했다: {}", {e.text}));
  }
  // An error met while sending (a failed handshake among them).
  Error send_error_text(const IoError& e) const {
    if (past_deadline()) return timed_out();
    // A certificate problem is recognised only by this word in the error's text, in either
    // spelling. Other wording falls through to the general message below.
    if (e.text.find("certificate") != std::string::npos ||
        e.text.find("Certificate") != std::string::npos)
      return Error(remote::fill("{} 의 인증서를 믿을 수 없다: {}", {host, e.text}));
    return Error(
        remote::fill("{}:{} 와 주고받지 못했다: {}", {host, std::to_string(port), e.text}));
  }
};

// One line of the head as bytes, at most `limit` of them; empty at the end of
// the stream.
Result<std::string> read_head_line(BufReader& reader, const Texts& texts, size_t limit,
                                   std::string_view too_long) {
  std::string line;
  auto r = reader.read_line(line, limit);
  if (!r) return std::unexpected(texts.read_error_text(r.error()));
  // A false result means the line did not fit in the limit; the caller picks the message because
  // heads and chunk lines share this function.
  if (!*r) return fail(std::string(too_long));
  return line;
}

// A header's bytes as text: as they came when they are UTF-8, else read as
// Latin-1, each byte the character of its number (a file name in an older
// server's Content-Disposition).
std::string header_text(std::string_view bytes) {
  if (utf8::is_valid(bytes)) return std::string(bytes);
  std::string text;
  // A Latin-1 character takes at most two bytes in UTF-8, so the text never outgrows this.
  text.reserve(bytes.size() * 2);
  for (const unsigned char b : bytes) utf8::append(text, b);
  return text;
}

Result<uint16_t> read_status_line(BufReader& reader, const Texts& texts) {
  const std::string line = ORVO_TRY(read_head_line(reader, texts, kHeadLimit, kHeadTooLarge));
  // A blank line would still hold its line end, so an empty string can only mean that the stream
  // ended before a status line.
  if (line.empty()) {
    if (texts.past_deadline()) return std::unexpected(texts.timed_out());
    return fail(
        remote::fill("{}:{} 가 답 없이 연결을 끊었다", {texts.host, std::to_string(texts.port)}));
  }
  const auto words = utf8::split_white_space(line);
  if (words.size() < 2 || words[0].size() < 5 || !words[0].starts_with("HTTP/"))
    return fail("HTTP 응답이 아니다");
  const auto status = parse_number(words[1], 10);
  // The bound keeps the cast below from cutting the number: 65536 would otherwise become status 0.
  if (!status || *status > 65535) return fail("HTTP 응답이 아니다");
  return static_cast<uint16_t>(*status);
}

Result<HeaderList> read_header_lines(BufReader& reader, const Texts& texts) {
  HeaderList headers;
  size_t total = 0;
  while (true) {
    // Room for the closing blank line even when the header lines used it all.
    const std::string line =
        ORVO_TRY(read_head_line(reader, texts, kHeadLimit - total + 2, kHeadTooLarge));
    if (line.empty() || line == "\n" || line == "\r\n") return headers;
    total += line.size();
    // The count is tested before the line is stored: with 300 fields held one more goes in, with
    // 301 the next line fails, even one without a colon. The byte test keeps total at or below
    // kHeadLimit, so the subtraction in the next round cannot wrap.
    if (total > kHeadLimit || headers.size() > kMaxStoredFields)
      return fail(std::string(kHeadTooLarge));
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string_view view = line;
    headers.emplace_back(header_text(utf8::trim(view.substr(0, colon))),
                         header_text(utf8::trim(view.substr(colon + 1))));
  }
}

Result<void> read_chunked(BufReader& reader, const Texts& texts, std::string& body) {
  while (true) {
    const std::string line = ORVO_TRY(read_head_line(reader, texts, kChunkLineLimit, kBadChunk));
    std::string_view size_text = utf8::trim(line);
    // Drops chunk extensions: "6 ; x" becomes "6". Without a semicolon find gives npos and the
    // whole text stays. A stream that ends here leaves empty text, which fails as a bad size.
    size_text = utf8::trim(size_text.substr(0, size_text.find(';')));
    const auto size = parse_number(size_text, 16);
    if (!size) return fail(std::string(kBadChunk));
    // The last chunk ends the body. Trailer lines after it stay unread, which is harmless to later
    // requests because the connection serves just this one.
    if (*size == 0) return {};
    // Compares with the room left instead of adding, as a size near 2^64 would wrap the sum. body
    // never exceeds max_body here, so the subtraction holds: with a limit of 10 and 6 bytes read,
    // a chunk of 5 is over the 4 left.
    if (*size > texts.req.max_body - body.size()) return std::unexpected(texts.too_large());
    const size_t old = body.size();
    body.resize(old + *size);
    if (auto r = reader.read_exact(body.data() + old, *size); !r)
      return std::unexpected(texts.read_error_text(r.error()));
    // Consumes the line end behind the data, so that the next round starts at a size line.
    ORVO_TRY(read_head_line(reader, texts, kChunkLineLimit, kBadChunk));
  }
}

Result<void> read_to_end(BufReader& reader, const Texts& texts, std::string& body) {
  while (true) {
    const size_t old = body.size();
    body.resize(old + kPiece);
    auto n = reader.read(body.data() + old, kPiece);
    // Cuts the buffer back to the bytes that arrived, or to the old size on an error, so no zero
    // padding is left in the body.
    body.resize(old + (n ? *n : 0));
    if (!n) {
      // A TLS peer that closes without its closing alert ends the body too.
      if (n.error().kind == IoError::Kind::UnexpectedEof) return {};
      return std::unexpected(texts.read_error_text(n.error()));
    }
    if (*n == 0) return {};
    // Checked after each read, so body can pass the limit by up to one piece before it is refused.
    if (body.size() > texts.req.max_body) return std::unexpected(texts.too_large());
  }
}

Result<std::string> read_body(BufReader& reader, const Texts& texts, const HttpResponse& head) {
  std::string body;
  // Comes before the framing headers are looked at: such answers may announce a length for a body
  // that is not sent, and reading it would wait for nothing.
  if (texts.req.method == "HEAD" || head.status == 204 || head.status == 304) return body;
  // Chunked framing wins over a Content-Length that is also present.
  if (const auto te = find_header(head, "transfer-encoding"); te && is_chunked(*te)) {
    ORVO_TRY(read_chunked(reader, texts, body));
    return body;
  }
  if (const auto cl = find_header(head, "content-length")) {
    if (const auto length = parse_number(*cl, 10)) {
      // Checked before the resize, so the server's number cannot cause an allocation above
      // max_body.
      if (*length > texts.req.max_body) return std::unexpected(texts.too_large());
      body.resize(*length);
      if (auto r = reader.read_exact(body.data(), body.size()); !r)
        return std::unexpected(texts.read_error_text(r.error()));
      return body;
    }
  }
  // Reached with no usable length: the header is absent or does not parse. The end of the
  // connection then marks the end of the body.
  ORVO_TRY(read_to_end(reader, texts, body));
  return body;
}

}  // namespace

// Returns a view into the response's own strings, valid only while that response lives unchanged.
// Of repeated headers such as Set-Cookie only the first is found.
std::optional<std::string_view> find_header(const HttpResponse& response, std::string_view name) {
  const std::string want = utf8::ascii_lower(name);
  for (const auto& [n, v] : response.headers)
    if (utf8::ascii_lower(n) == want) return v;
  return std::nullopt;
}

bool is_chunked(std::string_view transfer_encoding) {
  return utf8::ascii_lower(transfer_encoding).find("chunked") != std::string::npos;
}

Result<HttpResponse> request(Connector& connector, const HttpRequest& req) {
  // The fragment never leaves this computer.
  std::string_view url = utf8::trim(req.url);
  // Without a hash sign find gives npos and the whole address is kept. url remains a view into
  // req.url.
  url = url.substr(0, url.find('#'));
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos) return fail("URL must use http:// or https://");
  const std::string scheme = utf8::ascii_lower(url.substr(0, sep));
  const browser::host::HostPort at = ORVO_TRY(browser::host::check_web_url(url));

  const std::string_view after = url.substr(sep + 3);
  // The query may follow the host directly: "a.test?q=1" leaves "?q=1", which gets a slash in
  // front and becomes "/?q=1".
  const size_t auth_end = after.find_first_of("/?");
  const std::string_view rest = auth_end == std::string_view::npos ? "" : after.substr(auth_end);
  const std::string path =
      rest.empty() ? "/" : (rest.front() == '?' ? "/" + std::string(rest) : std::string(rest));

  const Texts texts{req, at.host, at.port};
  auto connected = connector.connect(scheme, at.host, at.port, req.deadline);
  // A connection that was not open by the deadline ran out of the fetch's time.
  if (!connected)
    return std::unexpected(texts.past_deadline() ? texts.timed_out()
                                                 : std::move(connected).error());
  Connection conn = std::move(*connected);
  // A proxy needs the absolute address to know where to forward the request; a server reached
  // directly gets the path and query.
  const std::string target = encode_target(conn.via_proxy ? url : std::string_view(path));

  // A colon in the host means an IPv6 address, which needs brackets to keep its colons apart from
  // the port's. The port is added only when it is not the scheme's default, so https on port 80
  // still shows ":80".
  std::string host_value = at.host.find(':') != std::string::npos ? "[" + at.host + "]" : at.host;
  if (!(scheme == "http" && at.port == 80) && !(scheme == "https" && at.port == 443))
    host_value += ":" + std::to_string(at.port);
  std::string head = req.method + " " + target + " HTTP/1.1\r\nHost: " + host_value + "\r\n";
  for (const auto& [name, value] : req.headers) head += name + ": " + value + "\r\n";
  if (req.body) head += "Content-Length: " + std::to_string(req.body->size()) + "\r\n";
  head += "Accept-Encoding: identity\r\nConnection: close\r\n\r\n";

  std::unique_ptr<NetStream> stream = std::move(conn.stream);
  if (scheme == "https") stream = ORVO_TRY(start_tls(std::move(stream), at.host));

  auto sent = stream->write_all(head);
  if (sent && req.body) sent = stream->write_all(*req.body);
  // Flushed before the first read: bytes held back in a buffer would leave both sides waiting for
  // each other.
  if (sent) sent = stream->flush();
  if (!sent) return std::unexpected(texts.send_error_text(sent.error()));

  // The reader works on *stream, which stays owned by this function until the answer is complete.
  // One reader serves all heads and the body, because it may already hold bytes of the next part.
  BufReader reader(*stream);
  HttpResponse response;
  do {
    response.status = ORVO_TRY(read_status_line(reader, texts));
    // Assignment replaces the headers of an earlier interim head, so none of them reach the
    // caller.
    response.headers = ORVO_TRY(read_header_lines(reader, texts));
  } while (response.status >= 100 && response.status <= 199);
  response.body = ORVO_TRY(read_body(reader, texts, response));
  return response;
}

}  // namespace web::http

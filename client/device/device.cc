/*
 * Keeps an Ed25519 key for this device in a file and answers the server's login challenge with it.
 * request_proof fetches the server id and nonce, obtains the key, signs, and returns the proof
 * with a label; prove and run_device_proof both lead there, the latter from a JSON line to a JSON
 * answer. The key on disk is what counts: load_or_create_key writes a fresh one only when none
 * exists and then returns what read_key_file finds, so processes starting together end up with the
 * same key.
 */
#include "client/device/device.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "base/base64.h"
#include "base/fd.h"
#include "base/json/record.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "client/client.h"
#include "client/device/challenge.h"
#include "os/folders.h"
#include "os/host_name.h"
#include "os/private_file.h"

namespace orvo::device {

namespace json = remote::json;

namespace {

constexpr unsigned char kKeyPrefix[16] = {0x30, 0x51, 0x02, 0x01, 0x01, 0x30, 0x05, 0x06,
                                          0x03, 0x2B, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};
constexpr unsigned char kPublicKeyTag[3] = {0x81, 0x21, 0x00};

constexpr std::string_view kNotRegular = "일반 파일이 아님";
constexpr std::string_view kOverShared = "다른 사용자도 읽을 수 있는 파일";
constexpr std::string_view kDamaged =
    "파일 내용이 손상됨. 파일을 삭제한 뒤 다시 로그인하면 새 단말로 등록됩니다";
constexpr std::string_view kNoRandom = "OS 난수를 사용할 수 없음";
constexpr std::string_view kNoPath = "경로 없음";
constexpr std::string_view kBadValues =
    "단말 등록에 쓸 값(서버 식별값, 아이디)의 형식이 올바르지 않습니다";

KeyError key_error(const std::string& path, std::string_view reason) {
  return KeyError{"단말 인증키 파일(" + path + ")을 사용할 수 없습니다: " + std::string(reason)};
}

// Reads errno, so it has to run before any other call that may change it.
std::error_code last_error() {
  return {errno, std::generic_category()};
}

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Pkey private_key(const std::array<unsigned char, 32>& seed) {
  return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
}

// encode_key uses this to fill in the public half and decode_key to check it. len goes in as the
// buffer size and comes back as the bytes written.
std::optional<std::array<unsigned char, 32>> public_of(const std::array<unsigned char, 32>& seed) {
  const Pkey key = private_key(seed);
  std::array<unsigned char, 32> pub{};
  size_t len = pub.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &len) != 1 || len != pub.size())
    return std::nullopt;
  return pub;
}

using fdio::Fd;

// The whole file from its start; a file larger than a key document is read
// only far enough to show that it is not one.
std::expected<std::string, std::error_code> read_all(int fd) {
  std::string out;
  char buf[256];
  // A file of exactly kKeyFileSize bytes goes round once more, since only a further read shows
  // whether anything follows.
  while (out.size() <= kKeyFileSize) {
    // The offset comes from what was gathered so far, not from the descriptor's position, so
    // read_key_file can call this again on the same descriptor and start at byte 0.
    const ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Only the nine permission bits and the owner enter the verdict; setuid, setgid and sticky bits
// are masked off.
bool grants_others(const struct stat& st) {
  return remote::device::dacl_grants_others(os::mode_dacl(st.st_mode & 0777, st.st_uid));
}

// The name lies in the key's own folder because a hard link cannot cross file systems. For
// "/a/device.key" and process 42 it is "/a/.device.key.42." followed by the nanoseconds; should
// that name exist already, O_EXCL in write_new_file refuses it.
std::string temp_key_path(const std::filesystem::path& path) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long nanos =
      std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  const std::string name = "." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                           std::to_string(nanos);
  return (path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path()) / name;
}

// Line feed falls in the first range. A login id holding one would add a line to the signed text
// and move the nonce out of fourth place.
bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

bool is_hex_of_length(std::string_view s, size_t n) {
  if (s.size() != n) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// An empty or unknown kind becomes "IDE", so a label has a suffix in every case.
std::string_view display_name(std::string_view kind) {
  static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
      {"vscode", "VS Code"}, {"eclipse", "Eclipse"},         {"intellij", "IntelliJ"},
      {"터미널", "터미널"},  {"데스크톱 앱", "데스크톱 앱"},
  };
  for (const auto& [k, name] : kKinds)
    if (k == kind) return name;
  return "IDE";
}

}  // namespace

std::string fmt_message(const KeyError& e) {
  return e.text;
}

// ORVO_CONFIG_DIR is tested first so that it outranks LOCALAPPDATA when both are set; with
// neither, the key goes to the ordinary configuration folder.
std::string key_path() {
  if (os::folder_setting("ORVO_CONFIG_DIR")) return os::join_path(os::config_dir(), "device.key");
  if (const auto local = os::folder_setting("LOCALAPPDATA"))
    return os::join_path(os::join_path(*local, "orvo"), "device.key");
  return os::join_path(os::config_dir(), "device.key");
}

std::string io_reason(const std::error_code& ec) {
  switch (ec.value()) {
    case ENOENT:
    case ENOTDIR:
      return std::string(kNoPath);
    case EACCES:
    case EPERM:
      return "권한 없음";
    case EROFS:
      return "읽기 전용 파일 시스템";
    case ENOSPC:
    case EDQUOT:
      return "저장 공간 부족";
    default:
      return "파일 오류";
  }
}

// Lists hex and base64 of the bare seed, then of the whole document. The document needs its own
// base64 entry: base64 works in groups of three bytes and the seed starts at byte 16, so the
// seed's own base64 does not in general appear inside the document's. Two entries remain if
// encode_key fails.
std::vector<std::string> secret_spellings(const DeviceKey& key) {
  const std::string_view seed(reinterpret_cast<const char*>(key.seed.data()), key.seed.size());
  std::vector<std::string> out = {util::hex_string(seed), codecs::base64_encode(seed)};
  if (const std::optional<std::string> doc = encode_key(key.seed)) {
    out.push_back(util::hex_string(*doc));
    out.push_back(codecs::base64_encode(*doc));
  }
  return out;
}

// Layout: prefix at 0 to 15, seed at 16 to 47, tag at 48 to 50, public key at 51 to 82, which
// makes 16 + 32 + 3 + 32 = 83 bytes. decode_key has these offsets written out as numbers, so the
// two must change together.
std::optional<std::string> encode_key(const std::array<unsigned char, 32>& seed) {
  const auto pub = public_of(seed);
  if (!pub) return std::nullopt;
  std::string doc(reinterpret_cast<const char*>(kKeyPrefix), sizeof kKeyPrefix);
  doc.append(reinterpret_cast<const char*>(seed.data()), seed.size());
  doc.append(reinterpret_cast<const char*>(kPublicKeyTag), sizeof kPublicKeyTag);
  doc.append(reinterpret_cast<const char*>(pub->data()), pub->size());
  return doc;
}

std::optional<DeviceKey> decode_key(std::string_view doc) {
  // The exact size is settled first, which keeps the fixed offsets below within the document.
  if (doc.size() != kKeyFileSize) return std::nullopt;
  const auto bytes = [&](size_t at, const unsigned char* want, size_t n) {
    return doc.substr(at, n) == std::string_view(reinterpret_cast<const char*>(want), n);
  };
  if (!bytes(0, kKeyPrefix, sizeof kKeyPrefix) || !bytes(48, kPublicKeyTag, sizeof kPublicKeyTag))
    return std::nullopt;
  DeviceKey key;
  std::copy_n(doc.begin() + 16, 32, key.seed.begin());
  std::copy_n(doc.begin() + 51, 32, key.public_key.begin());
  const auto derived = public_of(key.seed);
  // The stored public half must be the one the seed yields; a changed byte in either half is
  // caught here although size, prefix and tag still match.
  if (!derived || *derived != key.public_key) return std::nullopt;
  return key;
}

// Has three results: a key, an empty optional when there is no file, or an error. Only ENOENT
// counts as no file, and load_or_create_key makes a new key on that result alone.
std::expected<std::optional<DeviceKey>, KeyError> read_key_file(const std::string& path) {
  // Opened without following a link and without waiting, so that a FIFO or a
  // device in the key's place is found by fstat instead of blocking.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<DeviceKey>();
    // A link refuses O_NOFOLLOW with ELOOP and a socket refuses open with ENXIO.
    if (errno == ELOOP || errno == ENXIO) return std::unexpected(key_error(path, kNotRegular));
    return std::unexpected(key_error(path, io_reason(last_error())));
  }
  struct stat st {};
  // Type and mode are taken from the open descriptor, not the path, so they belong to the very
  // file that is read even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(key_error(path, io_reason(last_error())));
  if (!S_ISREG(st.st_mode)) return std::unexpected(key_error(path, kNotRegular));
  if (grants_others(st)) {
    // Narrows the mode and then looks again, because a file system may report success for fchmod
    // and still keep its own modes.
    if (::fchmod(fd.get(), 0600) != 0 || ::fstat(fd.get(), &st) != 0 || grants_others(st))
      return std::unexpected(key_error(path, kOverShared));
  }
  // Makes three attempts with two pauses, so a damaged file costs about 200 ms before the error. A
  // failed read ends the loop at once; only content that does not decode is tried again.
  for (int attempt = 1;; ++attempt) {
    const auto content = read_all(fd.get());
    if (!content) return std::unexpected(key_error(path, io_reason(content.error())));
    if (auto key = decode_key(*content)) return std::optional<DeviceKey>(*key);
    if (attempt == 3) return std::unexpected(key_error(path, kDamaged));
    // A file another process is still writing reads whole a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::expected<void, std::error_code> write_new_file(const std::string& path,
                                                    std::string_view bytes) {
  // O_EXCL turns an existing name, even a dangling link, into EEXIST. load_or_create_key takes
  // that error as a sign that another process came first.
  const Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::unexpected(last_error());
  size_t done = 0;
  // write may accept fewer bytes than offered, so done marks where the next call resumes.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    done += static_cast<size_t>(n);
  }
  // Flushed before success is reported, so load_or_create_key gives the final name only to content
  // already handed to the disk.
  if (::fsync(fd.get()) != 0) return std::unexpected(last_error());
  (void)::fchmod(fd.get(), 0600);  // 0600 already unless the umask was odd; best effort
  return {};
}

std::expected<DeviceKey, KeyError> load_or_create_key(const std::string& path) {
  {
    auto existing = read_key_file(path);
    // A file that exists but cannot be used ends here with its error; it is not replaced by a new
    // key, which the server would not know.
    if (!existing) return std::unexpected(existing.error());
    if (*existing) return **existing;
  }
  const std::filesystem::path p(path);
  const std::filesystem::path folder = p.parent_path().empty() ? "." : p.parent_path();
  // The folder of a private key is owner-only, like every folder the program
  // makes for its own files.
  if (!os::make_folders(folder.string()))
    return std::unexpected(key_error(path, io_reason(last_error())));

  std::array<unsigned char, 32> seed{};
  if (RAND_bytes(seed.data(), static_cast<int>(seed.size())) != 1)
    return std::unexpected(key_error(path, kNoRandom));
  const std::optional<std::string> doc = encode_key(seed);
  if (!doc) return std::unexpected(key_error(path, kNoRandom));

  // The document is completed under a temporary name first, so the link below makes the key appear
  // whole or not at all.
  const std::string temp = temp_key_path(p);
  if (auto w = write_new_file(temp, *doc); !w) {
    ::unlink(temp.c_str());
    return std::unexpected(key_error(path, io_reason(w.error())));
  }
  // A hard link never replaces an existing file: the first process to link
  // wins and every process reads the winner's key below.
  if (::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    // No hard links here (or another failure): create the key file directly,
    // which also never replaces one that exists.
    if (auto w = write_new_file(path, *doc); !w && w.error() != std::errc::file_exists) {
      ::unlink(temp.c_str());
      return std::unexpected(key_error(path, io_reason(w.error())));
    }
  }
  ::unlink(temp.c_str());
  // If processes A and B both made a seed and A linked first, B's link fails with EEXIST; B drops
  // its own seed and reads A's key here.
  auto again = read_key_file(path);
  if (!again) return std::unexpected(again.error());
  // Empty here means the file vanished between the link and this read.
  if (!*again) return std::unexpected(key_error(path, kNoPath));
  return **again;
}

std::expected<DeviceKey, KeyError> load_device_key() {
  return load_or_create_key(key_path());
}

// Not a mere query: the key file is created if it is absent.
bool key_usable() {
  return load_device_key().has_value();
}

std::optional<std::string> sign_challenge(const DeviceKey& key, std::string_view server_id,
                                          std::string_view login_id, std::string_view nonce) {
  const std::vector<char32_t> chars = utf8::decode_all(login_id);
  // The limit counts code points, not bytes: "김철수" counts as 3 although it takes 9 bytes in UTF-8.
  if (chars.empty() || chars.size() > 64) return std::nullopt;
  if (!is_hex_of_length(server_id, 32) || !is_hex_of_length(nonce, 64)) return std::nullopt;
  for (char32_t c : chars)
    if (is_control(c)) return std::nullopt;

  const std::string text = remote::device::challenge_text(server_id, login_id, nonce);
  const Pkey pkey = private_key(key.seed);
  if (!pkey) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char sig[64];
  size_t sig_len = sizeof sig;
  // The digest argument is null because Ed25519 does its own hashing, and the text goes in with a
  // single call since OpenSSL offers no piecewise signing for it. The result is 64 bytes, or 128
  // hex digits.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &sig_len, reinterpret_cast<const unsigned char*>(text.data()),
                     text.size()) != 1 ||
      sig_len != sizeof sig)
    return std::nullopt;
  return util::hex_string(std::string_view(reinterpret_cast<const char*>(sig), sig_len));
}

// Holds the label to 64 code points by cutting the host, not the suffix. " · VS Code" takes 10,
// which leaves 54, so a host of 60 loses its last 6.
std::string device_label(std::string_view host, std::string_view kind) {
  const std::string suffix = " · " + std::string(display_name(kind));
  const size_t suffix_chars = utf8::decode_all(suffix).size();
  // The test keeps the unsigned subtraction from wrapping when the suffix alone fills the limit.
  const size_t room = suffix_chars >= 64 ? 0 : 64 - suffix_chars;
  std::vector<char32_t> chars = utf8::decode_all(host);
  if (chars.size() > room) chars.resize(room);
  return utf8::encode_all(chars) + suffix;
}

Result<ProofOutcome> request_proof(const client::Client& c, std::string_view login_id,
                                   const std::string& path, std::string_view kind) {
  const std::string_view id = utf8::trim(login_id);
  const client::Client cl = ORVO_TRY(client::new_client(c.server, c.cookie, 30));
  client::Sent sent = client::post(cl, "/api/login/challenge", json::Object());
  if (!sent) return fail(client::connect_error(cl, sent.error()));
  const uint16_t status = sent->status;
  // These statuses yield an outcome without a proof instead of a failure, as does a body lacking
  // either string below; run_device_proof reports both as "no_api".
  if (status == 401 || status == 404 || status == 405) return ProofOutcome{};
  const json::Value body = ORVO_TRY(client::check_status(std::move(*sent)));
  const json::Value* server_id = body.find("server_id");
  const json::Value* nonce = body.find("nonce");
  if (!server_id || !server_id->is_string() || !nonce || !nonce->is_string()) return ProofOutcome{};

  // The key is touched only once a challenge has arrived, so a server that offers none causes no
  // key file to be made.
  auto key = load_or_create_key(path);
  if (!key) {
    // A key that cannot be used is an outcome, not a failure, so the caller can log in without a
    // proof and show no_key_note.
    ProofOutcome no_key;
    no_key.kind = ProofOutcome::Kind::NoKey;
    no_key.key_error = key.error().text;
    return no_key;
  }
  std::optional<std::string> signature =
      sign_challenge(*key, server_id->as_string(), id, nonce->as_string());
  if (!signature) return fail(std::string(kBadValues));
  const std::string_view pub(reinterpret_cast<const char*>(key->public_key.data()),
                             key->public_key.size());
  ProofOutcome proof;
  proof.kind = ProofOutcome::Kind::Proof;
  proof.proof = DeviceProof{.public_key = util::hex_string(pub),
                            .nonce = nonce->as_string(),
                            .signature = std::move(*signature),
                            .label = device_label(os::host_name(), kind)};
  return proof;
}

Result<ProofOutcome> prove(const client::Client& c, std::string_view login_id,
                           std::string_view kind) {
  return request_proof(c, login_id, key_path(), kind);
}

std::optional<json::Value> proof_to_json(const ProofOutcome& outcome) {
  if (outcome.kind != ProofOutcome::Kind::Proof) return std::nullopt;
  json::Object o;
  o.put("label", outcome.proof.label);
  o.put("nonce", outcome.proof.nonce);
  o.put("public_key", outcome.proof.public_key);
  o.put("signature", outcome.proof.signature);
  return json::Value(std::move(o));
}

std::optional<std::string> no_key_note(const ProofOutcome& outcome) {
  if (outcome.kind != ProofOutcome::Kind::NoKey) return std::nullopt;
  return "단말 등록 없이 로그인했습니다. " + outcome.key_error;
}

// The "device" member must be present and null; a reply without it asks for nothing. The key is
// loaded last because that step may create the file.
bool needs_registration(const client::ServerReply& reply) {
  if (reply.status != 200) return false;
  const json::Value* device = reply.json.find("device");
  if (!device || !device->is_null()) return false;
  return load_device_key().has_value();
}

// With max 3, "1, +3 1" gives 1, 3, 1: order and repeats are kept. Blank text gives an empty list,
// while one bad piece such as "0", "4" or "++2" refuses the whole text.
std::optional<std::vector<uint64_t>> choice_numbers(std::string_view text, uint64_t max) {
  std::vector<uint64_t> out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ',' || text[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] != ',' && text[end] != ' ') ++end;
    std::string_view piece = text.substr(i, end - i);
    i = end;
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return std::nullopt;
      const uint64_t digit = static_cast<uint64_t>(c - '0');
      // Tests before multiplying, as the sum would wrap silently. With n at 1844674407370955161 a
      // digit of 5 just reaches UINT64_MAX, and 6 is refused.
      if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
      n = n * 10 + digit;
    }
    if (n < 1 || n > max) return std::nullopt;
    out.push_back(n);
  }
  return out;
}

namespace {

struct ProofReq {
  std::string server;
  std::string login_id;
  bool insecure = false;
  std::string client;
};

// This table serves both read_record and the check for unknown names, so a new member of ProofReq
// needs a row here or requests that use it are refused.
constexpr json::Field kProofReqFields[] = {
    json::field<&ProofReq::server, json::Text>("server"),
    json::field<&ProofReq::login_id, json::Text>("login_id"),
    json::field<&ProofReq::insecure, json::Flag>("insecure", json::Presence::Defaulted),
    json::field<&ProofReq::client, json::Text>("client", json::Presence::Defaulted),
};
constexpr json::RecordShape kProofReq{"struct ProofReq", kProofReqFields};

// Strict: a member outside the table, a repeated one or null is refused.
Result<ProofReq> read_proof_req(std::string_view line) {
  const json::Value v = ORVO_TRY(json::parse(utf8::trim(line), {.note_repeats = true}));
  // A value that is not an object skips the name check and is left to read_record.
  if (const json::Object* o = v.if_object()) {
    for (const auto& m : *o) {
      bool known = false;
      for (const json::Field& f : kProofReqFields) known = known || f.name == m.name;
      if (!known) return fail("unknown field `" + m.name + "`");
    }
  }
  return json::read_record<ProofReq>(v, kProofReq);
}

}  // namespace

Result<json::Value> run_device_proof(std::string_view line) {
  auto req = read_proof_req(line);
  if (!req) return fail("입력 형식이 올바르지 않습니다");
  const std::string address = ORVO_TRY(client::normalize_server_url(req->server));
  // Checked before a client is made, so no request goes over plain HTTP to another host unless
  // insecure was set.
  if (!req->insecure && !client::is_secure_or_loopback(address))
    return fail(client::plain_http_message(address));
  const client::Client c = ORVO_TRY(client::new_client(address, std::nullopt, 30));
  auto outcome = request_proof(c, req->login_id, key_path(), req->client);
  // Only the outermost line reaches the caller's answer.
  if (!outcome) return fail(outcome.error().message());
  json::Object answer;
  // proof_to_json and no_key_note each decline outcomes of another kind; when both do, the last
  // branch answers "no_api". "device" is present in all three answers, null without a proof.
  if (auto proof = proof_to_json(*outcome)) {
    answer.put("device", std::move(*proof));
  } else if (auto note = no_key_note(*outcome)) {
    answer.put("device", nullptr);
    answer.put("note", std::move(*note));
    answer.put("reason", "no_key");
  } else {
    answer.put("device", nullptr);
    answer.put("reason", "no_api");
  }
  return json::Value(std::move(answer));
}

}  // namespace orvo::device

// The device key of this computer and the signed proof that registers it at
// login.
//
//   key_path()                 ORVO_CONFIG_DIR/device.key, else
//                              LOCALAPPDATA/orvo/device.key, else
//                              config_dir()/device.key (each variable
//                              only when it counts as set, os/folders.h)
//   load_or_create_key(path)   reads the key, creating it once when absent
//   load_device_key()          load_or_create_key(key_path())
//   read_key_file(path)        reads with every check, never creates
//   request_proof(c, id, path, kind)
//                              asks the server for a challenge and signs it:
//                              a proof, no device API, or no key (with why)
//   sign_challenge, device_label, proof_to_json, no_key_note,
//   needs_registration, choice_numbers: see below.
//
// The key file is an 83-byte DER PKCS#8 v2 document (seed and public key)
// with mode 0600. It is created through a temporary file and a hard link that
// never overwrites, so processes racing to create it all end with the one
// key that won; it is never replaced or deleted here. A key the program
// cannot use is a KeyError "단말 인증키 파일({path})을 사용할 수 없습니다: {reason}".
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"

namespace orvo::client {
struct Client;
struct ServerReply;
}  // namespace orvo::client

namespace orvo::device {

// Why the device key cannot be used, as one text.
struct KeyError {
  std::string text;
};
std::string fmt_message(const KeyError& e);

struct DeviceKey {
  std::array<unsigned char, 32> seed{};
  std::array<unsigned char, 32> public_key{};
};

inline constexpr size_t kKeyFileSize = 83;

std::string key_path();

// The reason text for a failed file operation's system error.
std::string io_reason(const std::error_code& ec);

// The key document of a seed (its public key derived), and its reading: none
// unless the layout is exact and the public key matches the seed.
std::optional<std::string> encode_key(const std::array<unsigned char, 32>& seed);
std::optional<DeviceKey> decode_key(std::string_view document);
// How the key's secret part reads when written out whole (the document and
// the seed, each in lower-case hexadecimal and in Base64): what masking of
// the runner's replies looks for.
std::vector<std::string> secret_spellings(const DeviceKey& key);

// A key, none when the path does not exist, or why the key cannot be used.
// The path must be a regular file (not a link, folder, FIFO, device or
// socket); a file that group or others may use is narrowed to 0600 first.
std::expected<std::optional<DeviceKey>, KeyError> read_key_file(const std::string& path);
std::expected<DeviceKey, KeyError> load_or_create_key(const std::string& path);
std::expected<DeviceKey, KeyError> load_device_key();
bool key_usable();

// Creates `path` (mode 0600 from the start) only when it does not exist,
// writes all bytes and flushes them to the disk.
std::expected<void, std::error_code> write_new_file(const std::string& path,
                                                    std::string_view bytes);

// The Ed25519 signature (128 hexadecimal digits) of the challenge text, or
// none when the login id is not 1 to 64 characters without control
// characters, or the server id and nonce are not 32 and 64 hexadecimal digits.
std::optional<std::string> sign_challenge(const DeviceKey& key, std::string_view server_id,
                                          std::string_view login_id, std::string_view nonce);

// The host name cut so that "{host} · {display name of kind}" stays within 64
// characters.
std::string device_label(std::string_view host, std::string_view kind);

struct DeviceProof {
  std::string public_key;
  std::string nonce;
  std::string signature;
  std::string label;
};

struct ProofOutcome {
  enum class Kind { Proof, NoDeviceApi, NoKey };
  Kind kind = Kind::NoDeviceApi;
  DeviceProof proof;      // Kind::Proof
  std::string key_error;  // Kind::NoKey
};

// The client supplies the server address and cookie; a new client with a
// 30-second limit makes the request.
Result<ProofOutcome> request_proof(const client::Client& c, std::string_view login_id,
                                   const std::string& path, std::string_view kind);
Result<ProofOutcome> prove(const client::Client& c, std::string_view login_id,
                           std::string_view kind);

std::optional<remote::json::Value> proof_to_json(const ProofOutcome& outcome);
// "단말 등록 없이 로그인했습니다. {key error}" for a no-key outcome.
std::optional<std::string> no_key_note(const ProofOutcome& outcome);

// For the answer to GET /api/me: 200 with "device": null, and a usable key
// (created when absent). Never fails.
bool needs_registration(const client::ServerReply& reply);

// The numbers typed as an answer to numbered options ("1,3", "1 3", "+2"),
// each between 1 and max; none when any piece is not such a number.
std::optional<std::vector<uint64_t>> choice_numbers(std::string_view text, uint64_t max);

// The answer object of `orvo device proof` for one request line, or the error
// that the caller turns into the error answer.
Result<remote::json::Value> run_device_proof(std::string_view line);

}  // namespace orvo::device

/*
 * Checks the device key from its file on disk to the signed proof sent at login. The key-file
 * tests work on real files in temporary folders and compare bytes, modes and exact error texts,
 * while the tests in the middle run tables of inputs through the path, signing, label and number
 * functions. The DeviceServer tests set the answer of a local test server first, then call
 * request_proof against it. Signatures are checked through verifies, which takes the public key in
 * the hexadecimal form that pub_hex gives.
 */
#include "client/device/device.h"
#include "testing/ordinary_user.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/strings.h"
#include "client/client.h"
#include "client/device/challenge.h"
#include "client/device/test_signature.h"
#include "os/test_env.h"
#include "testing/process.h"
#include "testing/server.h"

namespace orvo::device {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Exactly 32 hexadecimal digits, in both letter cases, so signing must accept upper-case digits
// too. RefusesMalformedValues derives its 31- and 33-digit ids from it.
const std::string kServerId = "0123456789abcdefABCDEF0123456789";
const std::string kNonce(64, 'e');

// Gives only the permission bits; the mask drops the file type. A failed stat is recorded as a
// test failure and yields 0, because st starts zeroed.
unsigned mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

bool verifies(const std::string& public_hex, const std::string& text, const std::string& sig) {
  return orvo::device::test_support::signature_verifies(public_hex, text, sig);
}

std::string pub_hex(const DeviceKey& k) {
  return util::hex_string(std::string_view(reinterpret_cast<const char*>(k.public_key.data()), 32));
}

TEST(DeviceKeyFile, CreatedOnceOwnerOnlyAndReadBack) {
  TempDir dir;
  // Neither parent folder exists yet, so the call has to create both before it can write the key.
  const std::string path = dir.file("sub/folder/device.key");
  const auto key = load_or_create_key(path);
  ASSERT_TRUE(key) << key.error().text;
  const std::string bytes = testing_support::read_file(path);
  ASSERT_EQ(bytes.size(), 83u);
  // The fixed bytes before the seed. The offsets used below follow from the sizes: 16 + 32 seed
  // bytes = 48, + 3 fixed bytes = 51, + 32 public key bytes = 83.
  const unsigned char head[16] = {0x30, 0x51, 0x02, 0x01, 0x01, 0x30, 0x05, 0x06,
                                  0x03, 0x2B, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};
  EXPECT_EQ(bytes.substr(0, 16), std::string(reinterpret_cast<const char*>(head), 16));
  // The explicit length 3 keeps the final zero byte, at which a plain C string would end.
  EXPECT_EQ(bytes.substr(48, 3), std::string("\x81\x21\x00", 3));
  EXPECT_EQ(bytes.substr(51),
            std::string(reinterpret_cast<const char*>(key->public_key.data()), 32));
  EXPECT_EQ(mode_of(path), 0600u);
  // The intermediate folder must be as private as the last one, not only the folder that holds the
  // key.
  EXPECT_EQ(mode_of(dir.file("sub")), 0700u);
  EXPECT_EQ(mode_of(dir.file("sub/folder")), 0700u);
  // Only the key itself: the temporary file is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("sub/folder")), {}), 1);

  // The second call must take the reading path: a freshly made key would differ in its seed and
  // change the file.
  const auto again = load_or_create_key(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->seed, key->seed);
  EXPECT_EQ(testing_support::read_file(path), bytes);
}

TEST(DeviceKeyFile, OverSharedKeyIsNarrowedAndUsed) {
  TempDir dir;
  const std::string path = dir.file("device.key");
  ASSERT_TRUE(load_or_create_key(path));
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const auto key = read_key_file(path);
  ASSERT_TRUE(key) << key.error().text;
  // An absent file is also a success, with an empty optional, so the check above alone would not
  // prove that a key was read.
  EXPECT_TRUE(key->has_value());
  EXPECT_EQ(mode_of(path), 0600u);
}

// Opening a FIFO for reading normally waits for a writer, so a load that did so would hang here
// instead of returning an error.
TEST(DeviceKeyFile, NonRegularPathsAreRefusedWithoutBlocking) {
  TempDir dir;
  const std::string target = dir.file("real.key");
  ASSERT_TRUE(load_or_create_key(target));
  // Each make puts something other than a regular file at the path. The link to a good key shows
  // that the link itself is refused whatever it points to, and the dangling link shows that it
  // does not count as an absent file to be created.
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"folder", [](const std::string& p) { fs::create_directory(p); }},
      {"link to a good key", [&](const std::string& p) { fs::create_symlink(target, p); }},
      {"dangling link", [&](const std::string& p) { fs::create_symlink(p + ".none", p); }},
      {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"socket",
       [](const std::string& p) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         // sun_path is a short fixed array. The strict comparison leaves room for the ending zero,
         // which the zeroed addr already holds.
         ASSERT_LT(p.size(), sizeof addr.sun_path);
         std::copy(p.begin(), p.end(), addr.sun_path);
         // bind creates the socket's entry in the file system, and that entry stays after the
         // descriptor is closed.
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         ::close(fd);
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A folder of its own for each case (k0, k1, ...) keeps what one case leaves behind out of the
    // next.
    const std::string path = dir.file("k" + std::to_string(n++) + "/device.key");
    fs::create_directories(fs::path(path).parent_path());
    c.make(path);
    const auto key = load_or_create_key(path);
    ASSERT_FALSE(key) << c.name;
    EXPECT_EQ(key.error().text,
              "단말 인증키 파일(" + path + ")을 사용할 수 없습니다: 일반 파일이 아님")
        << c.name;
  }
}

TEST(DeviceKeyFile, DamagedKeyIsReportedAndLeftAlone) {
  TempDir dir;
  const std::string path = dir.file("device.key");
  ASSERT_TRUE(load_or_create_key(path));
  std::string bytes = testing_support::read_file(path);
  // Offset 82 is the last byte of the public key (51 + 32 = 83 bytes in all). Size and layout stay
  // valid, so only the comparison with the seed can detect the change.
  bytes[82] = static_cast<char>(bytes[82] ^ 1);  // public key no longer that of the seed
  // write_new_file creates a file only where none exists, so the good key has to go first.
  ASSERT_TRUE(fs::remove(path));
  ASSERT_TRUE(write_new_file(path, bytes));
  const auto start = std::chrono::steady_clock::now();
  const auto key = load_or_create_key(path);
  ASSERT_FALSE(key);
  EXPECT_TRUE(key.error().text.ends_with(
      "파일 내용이 손상됨. 파일을 삭제한 뒤 다시 로그인하면 새 단말로 등록됩니다"));
  // The error for damaged contents must not come back at once: the load has to take at least 200
  // ms before it gives up.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(testing_support::read_file(path), bytes);
}

TEST(DeviceKeyFile, UnwritableFolderGivesTheIoReason) {
  // Root writes anywhere: an ordinary user tries.
  TempDir dir;
  // Mode 0500 lets the owner list and enter the folder but not create anything in it.
  fs::create_directory(dir.file("locked"));
  ::chmod(dir.file("locked").c_str(), 0500);
  const std::string answer = testing_support::as_ordinary_user(
      [&] {
        // "made" appears only if the key was created after all, and then the comparison below
        // fails with a readable value.
        const auto key = load_or_create_key(dir.file("locked/device.key"));
        return key ? std::string("made") : key.error().text;
      },
      dir.path());
  ::chmod(dir.file("locked").c_str(), 0700);
  EXPECT_EQ(answer, "단말 인증키 파일(" + dir.file("locked/device.key") +
                        ")을 사용할 수 없습니다: 권한 없음");
}

TEST(DeviceKeyFile, ProcessesRacingToCreateAllGetTheSameKey) {
  TempDir dir;
  const std::string path = dir.file("device.key");
  constexpr int kProcesses = 6;
  int pipes[kProcesses][2];
  pid_t pids[kProcesses];
  for (int i = 0; i < kProcesses; ++i) {
    // Each child reports through its own pipe. The parent closes the write end before the next
    // fork, so no later child inherits it and reading ends once the child has exited.
    ASSERT_EQ(::pipe(pipes[i]), 0);
    pids[i] = ::fork();
    ASSERT_GE(pids[i], 0);
    // The child leaves through _exit, so it runs neither the destructor of its copy of dir nor the
    // rest of the test program.
    if (pids[i] == 0) {
      const auto key = load_or_create_key(path);
      const std::string out = key ? pub_hex(*key) : "error " + key.error().text;
      (void)!::write(pipes[i][1], out.data(), out.size());
      ::_exit(0);
    }
    ::close(pipes[i][1]);
  }
  std::set<std::string> keys;
  for (int i = 0; i < kProcesses; ++i) {
    std::string got;
    char buf[512];
    ssize_t n;
    while ((n = ::read(pipes[i][0], buf, sizeof buf)) > 0) got.append(buf, n);
    ::close(pipes[i][0]);
    ::waitpid(pids[i], nullptr, 0);
    keys.insert(got);
  }
  // Equal answers collapse in the set, so one entry means all six agree. Six identical error texts
  // would also pass here, which is why the entry is then compared with the key on disk.
  ASSERT_EQ(keys.size(), 1u) << *keys.begin();
  const auto final_key = read_key_file(path);
  ASSERT_TRUE(final_key && *final_key);
  EXPECT_EQ(*keys.begin(), pub_hex(**final_key));
  // The processes that lost the race must also have removed their temporary files.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

TEST(KeyPath, FollowsTheVariables) {
  using Env = os::test_support::ScopedEnv;
  {
    // ORVO_CONFIG_DIR wins over LOCALAPPDATA and holds the key directly, without an orvo folder in
    // between.
    Env env({{"ORVO_CONFIG_DIR", "/c/conf"}, {"LOCALAPPDATA", "/c/local"}});
    EXPECT_EQ(key_path(), "/c/conf/device.key");
  }
  {
    Env env({{"ORVO_CONFIG_DIR", std::nullopt}, {"LOCALAPPDATA", "/c/local"}});
    EXPECT_EQ(key_path(), "/c/local/orvo/device.key");
  }
  {
    Env env({{"ORVO_CONFIG_DIR", std::nullopt},
             {"LOCALAPPDATA", std::nullopt},
             {"APPDATA", "/c/roaming"}});
    EXPECT_EQ(key_path(), "/c/roaming/orvo/device.key");
  }
  {
    // Empty or relative folder variables are not set: the key never lands
    // in the folder the program was started in.
    Env env({{"ORVO_CONFIG_DIR", ""},
             {"LOCALAPPDATA", "rel"},
             {"APPDATA", ""},
             {"XDG_CONFIG_HOME", ""},
             {"HOME", "/c/home"}});
    EXPECT_EQ(key_path(), "/c/home/.config/orvo/device.key");
  }
}

TEST(SignChallenge, SignatureVerifiesOverTheFourLines) {
  TempDir dir;
  const auto key = load_or_create_key(dir.file("device.key"));
  ASSERT_TRUE(key);
  const std::string id = "홍길동";
  const auto sig = sign_challenge(*key, kServerId, id, kNonce);
  ASSERT_TRUE(sig);
  EXPECT_EQ(sig->size(), 128u);
  // The signed text is spelled out here instead of calling challenge_text, so a change to that
  // format is noticed. The lines are joined by newlines, with none after the nonce.
  EXPECT_TRUE(
      verifies(pub_hex(*key), "orvo-device-login\n" + kServerId + "\n" + id + "\n" + kNonce, *sig));
  // Same key and nonce but another login id: the signature must not carry over.
  EXPECT_FALSE(
      verifies(pub_hex(*key), remote::device::challenge_text(kServerId, "x", kNonce), *sig));
}

TEST(SignChallenge, RefusesMalformedValues) {
  TempDir dir;
  const auto key = load_or_create_key(dir.file("device.key"));
  ASSERT_TRUE(key);
  // "가" takes three bytes in UTF-8, so 64 of them are 192 bytes and must still pass: the limit
  // counts characters. The 65th is one too many.
  std::string hangul64, hangul65;
  for (int i = 0; i < 64; ++i) hangul64 += "가";
  hangul65 = hangul64 + "가";
  // U+0085 is a control character outside ASCII, stored as two bytes, so a check for bytes below
  // 0x20 would miss it. The ids and nonces fail either by one digit in length or by one character
  // that is not hexadecimal.
  const struct {
    std::string server_id, login_id, nonce;
    bool signs;
  } cases[] = {
      {kServerId, hangul64, kNonce, true},
      {kServerId, hangul65, kNonce, false},
      {kServerId, "", kNonce, false},
      {kServerId, "a\tb", kNonce, false},
      {kServerId, "a\u0085b", kNonce, false},
      {kServerId.substr(1), "kim", kNonce, false},
      {kServerId + "0", "kim", kNonce, false},
      {std::string(31, 'a') + "g", "kim", kNonce, false},
      {kServerId, "kim", kNonce.substr(1), false},
      {kServerId, "kim", std::string(63, 'a') + "-", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sign_challenge(*key, c.server_id, c.login_id, c.nonce).has_value(), c.signs)
        << c.server_id << " " << c.login_id << " " << c.nonce;
}

TEST(DeviceLabel, CutsTheHostToFitSixtyFourCharacters) {
  const std::string host80(80, 'h');
  // The suffix is never cut, only the host: " · VS Code" has 10 characters, which leaves 54 for
  // the host. Kinds match exactly, so "VS Code" and "VSCode" fall back to IDE.
  const struct {
    std::string host, kind, want;
  } cases[] = {
      {host80, "vscode", std::string(54, 'h') + " · VS Code"},
      {host80, "intellij", std::string(53, 'h') + " · IntelliJ"},
      {host80, "데스크톱 앱", std::string(55, 'h') + " · 데스크톱 앱"},
      {host80, "터미널", std::string(58, 'h') + " · 터미널"},
      {"", "eclipse", " · Eclipse"},
      {"내 컴퓨터", "VS Code", "내 컴퓨터 · IDE"},
      {"pc", "VSCode", "pc · IDE"},
      {"pc", "", "pc · IDE"},
  };
  for (const auto& c : cases) EXPECT_EQ(device_label(c.host, c.kind), c.want) << c.kind;
}

TEST(ChoiceNumbers, Table) {
  using V = std::vector<uint64_t>;
  // With max 3, empty pieces are skipped while order and repeats are kept, and an empty text gives
  // an empty list, not none. The 20-digit number does not fit 64 bits and spoils the whole answer,
  // although the 1 before it is valid.
  const struct {
    const char* text;
    std::optional<V> want;
  } cases[] = {
      {"1,3", V{1, 3}},
      {"1 3", V{1, 3}},
      {"+2", V{2}},
      {"3,,1  1", V{3, 1, 1}},
      {"", V{}},
      {"0", std::nullopt},
      {"4", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"a", std::nullopt},
      {"+", std::nullopt},
      {"1,99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(choice_numbers(c.text, 3), c.want) << c.text;
}

class DeviceServer : public testing::Test {
 protected:
  TempDir dir;
  testing_support::TestServer server;
  // Uses dir, so it must stay declared after it: members are initialized in declaration order.
  std::string path = dir.file("device.key");

  client::Client client() { return *client::new_client(server.url(), std::nullopt, 30); }
};

TEST_F(DeviceServer, ProofCarriesAVerifiableSignature) {
  server.on("POST", "/api/login/challenge",
            testing_support::json_answer(R"({"server_id":")" + kServerId + R"(","nonce":")" +
                                         kNonce + R"(","extra":1})"));
  os::test_support::ScopedEnv env(os::test_support::ScopedEnv::Values{{"ORVO_HOST_NAME", "my-pc"}});
  // The padded login id must be trimmed before signing, since the signature is checked against
  // plain "kim" below.
  const auto outcome = request_proof(client(), "  kim \n", path, "vscode");
  ASSERT_TRUE(outcome) << outcome.error().render();
  ASSERT_EQ(outcome->kind, ProofOutcome::Kind::Proof);
  EXPECT_EQ(outcome->proof.label, "my-pc · VS Code");
  EXPECT_EQ(outcome->proof.nonce, kNonce);
  EXPECT_TRUE(verifies(outcome->proof.public_key,
                       remote::device::challenge_text(kServerId, "kim", kNonce),
                       outcome->proof.signature));
  // The challenge request carries an empty object; the login id is not sent with it.
  EXPECT_EQ(server.requests("POST", "/api/login/challenge").at(0).json(),
            remote::json::Value(remote::json::Object()));
  EXPECT_EQ(remote::json::to_compact_text(*proof_to_json(*outcome)),
            R"({"label":"my-pc · VS Code","nonce":")" + kNonce + R"(","public_key":")" +
                outcome->proof.public_key + R"(","signature":")" + outcome->proof.signature +
                R"("})");
}

TEST_F(DeviceServer, ChallengeAnswersWithoutAProof) {
  // Refusals with 404, 401 or 405, and answers without a text server_id, count as a server without
  // the device API. A 500 is passed on as an error with the server's message, and so is a
  // server_id of 31 digits, which is text but cannot be signed.
  const struct {
    testing_support::Answer answer;
    std::optional<ProofOutcome::Kind> kind;  // none: an error
    std::string error;
  } cases[] = {
      {testing_support::error_answer(404, ""), ProofOutcome::Kind::NoDeviceApi, ""},
      {testing_support::error_answer(401, "login"), ProofOutcome::Kind::NoDeviceApi, ""},
      {testing_support::error_answer(405, ""), ProofOutcome::Kind::NoDeviceApi, ""},
      {testing_support::json_answer(R"({"nonce":"ab"})"), ProofOutcome::Kind::NoDeviceApi, ""},
      {testing_support::json_answer(R"({"server_id":1,"nonce":"ab"})"),
       ProofOutcome::Kind::NoDeviceApi, ""},
      {testing_support::error_answer(500, "점검 중"), std::nullopt, "점검 중"},
      {testing_support::json_answer(R"({"server_id":")" + kServerId.substr(1) + R"(","nonce":")" +
                                    kNonce + R"("})"),
       std::nullopt, "단말 등록에 쓸 값(서버 식별값, 아이디)의 형식이 올바르지 않습니다"},
  };
  for (const auto& c : cases) {
    server.on("POST", "/api/login/challenge", c.answer);
    const auto outcome = request_proof(client(), "kim", path, "");
    if (c.kind) {
      ASSERT_TRUE(outcome) << outcome.error().render();
      EXPECT_EQ(outcome->kind, *c.kind) << c.answer.body;
      EXPECT_FALSE(proof_to_json(*outcome));
      EXPECT_FALSE(no_key_note(*outcome));
    } else {
      ASSERT_FALSE(outcome) << c.answer.body;
      EXPECT_EQ(outcome.error().render(), c.error);
    }
  }
}

TEST_F(DeviceServer, UnusableKeyIsANoKeyOutcome) {
  server.on("POST", "/api/login/challenge",
            testing_support::json_answer(R"({"server_id":")" + kServerId + R"(","nonce":")" +
                                         kNonce + R"("})"));
  // A folder in place of the key file makes the key unusable. The result is still a success of
  // kind NoKey, so the caller can go on and show the note.
  fs::create_directory(path);
  const auto outcome = request_proof(client(), "kim", path, "");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, ProofOutcome::Kind::NoKey);
  EXPECT_EQ(no_key_note(*outcome), "단말 등록 없이 로그인했습니다. 단말 인증키 파일(" + path +
                                       ")을 사용할 수 없습니다: 일반 파일이 아님");
}

TEST(NeedsRegistration, OnlyADevicelessSessionWithAUsableKey) {
  TempDir dir;
  os::test_support::ScopedEnv env(
      os::test_support::ScopedEnv::Values{{"ORVO_CONFIG_DIR", dir.path()}});
  const auto reply = [](uint16_t status, const char* body) {
    client::ServerReply r;
    r.status = status;
    r.json = *remote::json::parse(body);
    return r;
  };
  EXPECT_FALSE(needs_registration(reply(200, R"({"device":"pc-1"})")));
  EXPECT_FALSE(needs_registration(reply(200, R"({"login_id":"kim"})")));
  EXPECT_FALSE(needs_registration(reply(401, R"({"device":null})")));
  // The three refused replies must not have created a key: the reply is judged before the key is
  // touched.
  EXPECT_FALSE(fs::exists(dir.file("device.key")));
  EXPECT_TRUE(needs_registration(reply(200, R"({"device":null})")));
  EXPECT_TRUE(fs::exists(dir.file("device.key")));
}

}  // namespace
}  // namespace orvo::device

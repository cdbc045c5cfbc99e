#include "remote/texts/secret_names.h"

#include <gtest/gtest.h>

namespace remote {
namespace {

TEST(IsSecretEnvName, Cases) {
  const struct {
    const char* name;
    bool secret;
  } cases[] = {
      {"GITHUB_TOKEN", true},
      {"github_token", true},
      {"DB_PASSWORD", true},
      {"MYSQL_PASSWD", true},
      {"GPG_PASSPHRASE", true},
      {"OPENAI_API_KEY", true},
      {"STRIPE_APIKEY", true},
      {"SSH_PRIVATE_KEY", true},
      {"MY_ACCESS_KEY_ID", true},
      {"GOOGLE_CREDENTIALS", true},
      {"SESSIONNAME", true},
      {"XDG_SESSION_ID", true},
      {"COOKIE_JAR", true},
      {"AUTHOR", true},
      {"OAUTH_URL", true},
      {"SSH_AUTH_SOCK", true},
      {"SECRETS", true},
      {"AWS_REGION", true},
      {"Azure_Tenant", true},
      {"GCP_PROJECT", true},
      {"GOOGLE_APPLICATION_CREDENTIALS", true},
      {"ORVO_CONFIG_DIR", true},
      {"orvo_out", true},
      {"SIGNING_KEY", true},
      {"_KEY", true},
      {"PATH", false},
      {"HOME", false},
      {"KEY", false},
      {"MONKEY", false},
      {"KEYS_DIR", false},
      {"AWS", false},
      {"ORVO", false},
      {"LANG", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_secret_env_name(c.name), c.secret) << c.name;
}

// is_secret_file guards writes and uploads; is_secret_path guards reads and
// snapshots, and never holds for .git paths or source code.
TEST(SecretFiles, FileAndPathTests) {
  const struct {
    const char* path;
    bool file;
    bool path_test;
  } cases[] = {
      // Folder parts, any case, the file name included.
      {".ssh/config", true, true},
      {".SSH/known_hosts", true, true},
      {"a/.aws/x", true, true},
      {"k/.kube/config", true, true},
      {"home\\u\\.gnupg\\pubring", true, true},
      {"secrets/app.yaml", true, true},
      {"a/secrets", true, true},
      {"a/.docker", true, true},
      // Written and normalised forms: either one matching is enough.
      {"a/../.ssh/id", true, true},
      {".ssh/../readme.md", true, false},
      {"./.ssh//x", true, true},
      // Key and credential file names, with or without the loose words.
      {".env", true, true},
      {"app/.ENV.local", true, true},
      {"app.pem", true, true},
      {".key", true, true},
      {"store.keystore", true, true},
      {"db.kdbx", true, true},
      {"id_rsa.pub", true, true},
      {"id_ed25519", true, true},
      {"m2/settings.xml", true, true},
      {"prod.tfvars", true, true},
      {"terraform.tfstate", true, true},
      {".git-credentials", true, true},
      {".environment", false, false},
      {"env.txt", false, false},
      {"keys.txt", false, false},
      // Loose words.
      {"credentials.json", true, true},
      {"credentials", true, true},
      {"my-secret.md", true, false},
      {"db_password.txt", true, true},
      {"비밀번호.csv", true, true},
      {"계정목록.json", true, true},
      {"account.txt", true, true},
      {"account.json", false, false},
      {"password", false, false},
      {"password.log", false, false},
      {"secrets.txt", true, true},
      // Source code that matched only through a loose word.
      {"src/SecretStore.java", true, false},
      {"src/secret_test.PY", true, false},
      {"certs/server.key.ts", false, false},
      // Anything inside .git is a secret file but never a secret path.
      {".git/HEAD", true, false},
      {"x/.GIT/objects/ab/cd", true, false},
      {".git/config", true, false},
      {"foo.git/HEAD", false, false},
      {".github/workflows/ci.yml", false, false},
      {"", false, false},
      {"src/main.rs", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_secret_file(c.path), c.file) << c.path;
    EXPECT_EQ(is_secret_path(c.path), c.path_test) << c.path;
  }
}

TEST(SecretFiles, PatternOptions) {
  const SecretOptions strict{.git_folder = false, .loose = false};
  const SecretOptions no_git{.git_folder = false, .loose = true};
  const struct {
    const char* path;
    SecretOptions options;
    bool secret;
  } cases[] = {
      // The git config and credential files count whatever the git folder option.
      {".git/config", strict, true},
      {"x/.git/hooks/credentials", strict, true},
      {".git/config.worktree", strict, true},
      {"a\\.Git\\CONFIG", strict, true},
      // Only the first .git part is looked at, and it must not be the last part.
      {"repo/.git", strict, false},
      {".git/HEAD", no_git, false},
      {".git/HEAD", {.git_folder = true, .loose = false}, true},
      // The loose words need loose on.
      {"secrets.txt", strict, false},
      {"secrets.txt", no_git, true},
      {"credentials.json", strict, false},
      {"db_password.txt", strict, false},
      {".env.local", strict, true},
      {"prod.tfvars", strict, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matches_secret_pattern(c.path, c.options), c.secret)
        << c.path << " git=" << c.options.git_folder << " loose=" << c.options.loose;
}

TEST(SecretFiles, SourceCodeAndGitParts) {
  EXPECT_TRUE(is_source_code_file("a/b/Main.JAVA"));
  EXPECT_TRUE(is_source_code_file("C:\\src\\x.md"));
  EXPECT_FALSE(is_source_code_file(".md"));
  EXPECT_FALSE(is_source_code_file("Makefile"));
  EXPECT_FALSE(is_source_code_file("x.json"));
  EXPECT_TRUE(has_git_component("a\\.git\\x"));
  EXPECT_TRUE(has_git_component(".GIT"));
  EXPECT_FALSE(has_git_component("a/b.git/c"));
}

TEST(CommandSecretReason, Cases) {
  const std::string file = "자격 증명이 들 수 있는 파일(";
  const std::string file_end = ")을 다룹니다";
  const std::string var = "비밀값 환경 변수(";
  const std::string var_end = ")를 읽습니다";
  const struct {
    const char* command;
    std::optional<std::string> reason;
  } cases[] = {
      {"cat .env", file + ".env" + file_end},
      {"echo $GITHUB_TOKEN", var + "GITHUB_TOKEN" + var_end},
      {"echo ${#API_KEY}", var + "API_KEY" + var_end},
      {"Write-Output $env:API_TOKEN", var + "API_TOKEN" + var_end},
      {"Write-Output ${env:DB_PASSWORD}", var + "DB_PASSWORD" + var_end},
      // The file test comes first, and the word holds "secret".
      {"Write-Output $env:MY_SECRET", file + "$env:MY_SECRET" + file_end},
      {"echo %DB_PASSWORD%", var + "DB_PASSWORD" + var_end},
      {"echo %PATH% %TOKEN%", var + "TOKEN" + var_end},
      {"echo 100% %TOKEN%", std::nullopt},
      {"echo $ORVO_OUT", std::nullopt},
      {"echo $HOME $1", std::nullopt},
      {"printenv GITHUB_TOKEN", var + "GITHUB_TOKEN" + var_end},
      {"printenv HOME", std::nullopt},
      {"ls -la", std::nullopt},
      // A source file named with a loose word passes when it stands alone.
      {"cat SecretStore.java", std::nullopt},
      {"cat \"SecretStore.java\"", std::nullopt},
      {"cat 'SecretStore.java'|wc -l", std::nullopt},
      {"cat --file=SecretStore.java", file + "SecretStore.java" + file_end},
      {"cat $HOME/SecretStore.java", file + "$HOME/SecretStore.java" + file_end},
      {"cat Secret*.java", file + "Secret*.java" + file_end},
      {"cat my-secret.md x/my-secret.md", file + "my-secret.md" + file_end},
      // The word split happens at quotes and '='; the reason shows the word cleaned.
      {"type \"C:\\app\\.env\"", file + "C:\\app\\.env" + file_end},
      {"cat id_rsa\x1b", file + "id_rsa\\u{001B}" + file_end},
  };
  for (const auto& c : cases)
    EXPECT_EQ(command_secret_reason(c.command, false), c.reason) << c.command;
}

TEST(CommandSecretReason, GitFolderOptionAndWrappers) {
  EXPECT_EQ(secret_reason("cat .git/HEAD"), std::nullopt);
  EXPECT_TRUE(touches_secret("cat .git/HEAD"));
  EXPECT_FALSE(touches_secret("git status"));
  EXPECT_EQ(secret_file_reason("  prod.tfvars "),
            "자격 증명이 들 수 있는 파일(prod.tfvars)을 다룹니다");
  EXPECT_EQ(secret_file_reason("SecretStore.java"), std::nullopt);
  EXPECT_EQ(secret_file_reason(".git/HEAD"), std::nullopt);
}

TEST(CommandSecretReason, Helpers) {
  EXPECT_EQ(take_identifier_chars("API_KEY}rest"), "API_KEY");
  EXPECT_EQ(take_identifier_chars("-x"), "");
  EXPECT_EQ(split_command_words("a  b\u3000c;d|e=f\"g\"(h),i`j`<k>l&m'n'"),
            (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l",
                                      "m", "n"}));
  EXPECT_EQ(split_command_words(" \t"), std::vector<std::string>{});
  EXPECT_EQ(find_secret_percent_var("%%MY_TOKEN%"), std::nullopt);
  EXPECT_EQ(find_secret_percent_var("x %MY-TOKEN% %AUTH%"), "AUTH");
}

}  // namespace
}  // namespace remote

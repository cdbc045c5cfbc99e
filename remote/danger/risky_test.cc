#include "remote/danger/risky.h"

#include <gtest/gtest.h>

namespace remote {
namespace {

constexpr const char* kWholeFolder = "폴더 안 전체를 지우는 명령";
constexpr const char* kPermissions = "폴더 안 전체의 권한 바꾸기";
constexpr const char* kHistory = "원격 이력을 바꾸거나 지우는 명령";
constexpr const char* kUncommitted = "커밋하지 않은 작업이나 브랜치를 지우는 명령";
constexpr const char* kDatabase = "데이터베이스를 지우는 명령";
constexpr const char* kContainers = "컨테이너·볼륨·이미지를 지우는 명령";
constexpr const char* kOutsideSystems = "바깥 시스템의 자원을 지우는 명령";
constexpr const char* kPublish = "패키지를 밖으로 내보내는 명령";
constexpr const char* kSendFiles = "파일을 다른 컴퓨터로 보내는 명령";
constexpr const char* kDeleteOutside = "폴더 밖이나 홈을 통째로 지우는 명령";
constexpr const char* kHomeWrite = "홈 설정 파일이나 시스템 폴더에 쓰는 명령";
constexpr const char* kRuntime = "실행할 프로그램 이름을 실행할 때 정하는 명령";
constexpr const char* kCode = "코드를 글로 넘겨 실행하는 명령";
constexpr const char* kInstall = "설치 스크립트 실행";

// command_risk_reason reaches every per-program rule through the splitter, so
// the whole-line function carries the table.
TEST(CommandRiskReason, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"truncate -s 0 app.log", "파일 내용을 비우는 명령"},
      {"rm -rf ./", kWholeFolder},
      {"rm -r *", kWholeFolder},
      {"rm -R .", kWholeFolder},
      {"rm -rf build", nullptr},
      {"rm .", nullptr},
      {"chmod -R 777 .", kPermissions},
      {"chmod -r file", nullptr},
      {"chown -R me ./", kPermissions},
      {"find . -delete", "찾은 파일을 모두 지우는 명령"},
      {"find . -name '*.o' -delete", nullptr},
      {"find /tmp/x -delete", kDeleteOutside},
      {"find ~ -exec rm {} ;", kDeleteOutside},
      {"git push", nullptr},
      {"git push --force", kHistory},
      {"git push -f origin main", kHistory},
      {"git push --force-with-lease=main", kHistory},
      {"git push origin +main", kHistory},
      {"git push origin :old", kHistory},
      {"git checkout .", nullptr},
      {"git checkout -- .", kUncommitted},
      {"git checkout -f .", kUncommitted},
      {"git restore .", kUncommitted},
      {"git restore --staged .", nullptr},
      {"git stash", nullptr},
      {"git stash drop", kUncommitted},
      {"git branch -d x", nullptr},
      {"git branch -D x", kUncommitted},
      {"git clean -fdx", kUncommitted},
      {"git reset --hard HEAD~1", kUncommitted},
      {"ssh host", nullptr},
      {"ssh host uptime", "다른 컴퓨터에서 명령을 실행하는 명령"},
      {"ssh -i key.pem host", nullptr},
      {"nc -l 8080", nullptr},
      {"nc localhost 8080", nullptr},
      {"nc example.com 80", "다른 컴퓨터로 보내는 명령"},
      {"scp build.tar user@prod:/srv", kSendFiles},
      {"scp build.tar localhost:/tmp", nullptr},
      {"scp C:x D:y", nullptr},
      {"curl -d @data.json https://api.example.com", kSendFiles},
      {"curl -d @data.json http://localhost:8080/x", nullptr},
      {"curl -d @data.json http://127.0.0.1/x", nullptr},
      {"curl -T f.zip ftp://example.com/", kSendFiles},
      {"curl -F file=@a.txt https://x.example", kSendFiles},
      {"curl -o out.html https://example.com", nullptr},
      {"wget --post-file=a.txt https://example.com", kSendFiles},
      {"npm publish", kPublish},
      {"npm install", nullptr},
      {"gradle publishToMavenLocal", nullptr},
      {"gradle publishToSonatype", kPublish},
      {"mvn deploy", kPublish},
      {"kubectl delete pod x", kOutsideSystems},
      {"kubectl get pods", nullptr},
      {"helm uninstall app", kOutsideSystems},
      {"terraform destroy -auto-approve", kOutsideSystems},
      {"terraform plan", nullptr},
      {"redis-cli FLUSHALL", kDatabase},
      {"psql -c 'DROP TABLE users'", kDatabase},
      {"mysql -e \"delete from t\"", kDatabase},
      {"psql -f migrate.sql", "파일의 SQL 을 데이터베이스에 돌리는 명령"},
      {"sqlplus @run.sql", "파일의 SQL 을 데이터베이스에 돌리는 명령"},
      {"psql -c 'select 1'", nullptr},
      {"docker compose down", nullptr},
      {"docker compose down -v", kContainers},
      {"docker rm x", nullptr},
      {"docker rm -f x", kContainers},
      {"docker volume rm v", kContainers},
      {"docker rmi img", kContainers},
      {"docker system prune", kContainers},
      {"docker push registry/img", kPublish},
      {"echo x >> ~/.bashrc", kHomeWrite},
      {"cp x ~/.ssh/config", kHomeWrite},
      {"cp ~/.bashrc .", nullptr},
      {"sed -i s/a/b/ /etc/hosts", kHomeWrite},
      {"sed s/a/b/ /etc/hosts", nullptr},
      {"rm -rf /tmp/build", kDeleteOutside},
      {"rm /tmp/x", nullptr},
      {"$JAVA_HOME/bin/java -version", nullptr},
      {"$TOOL run", kRuntime},
      {"${TOOL} run", kRuntime},
      {"$ x", kRuntime},
      {"python -c 'print(1)'", kCode},
      {"node -e 'x'", kCode},
      {"perl -E 'say 1'", kCode},
      {"perl -V", nullptr},
      {"bash install.sh", kInstall},
      {"sh ./get_helm.sh", kInstall},
      {"./setup.sh", kInstall},
      {"bash build.sh", nullptr},
      {"git config --global user.name x", "전역 git 설정 바꾸기"},
      {"git config --global --list", "전역 git 설정 바꾸기"},
      {"git config user.name x", nullptr},
      {"ls -la", nullptr},
  };
  for (const auto& [text, want] : cases) {
    const auto got = command_risk_reason(text);
    if (want == nullptr) {
      EXPECT_FALSE(got) << text << " -> " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("(none)"), want) << text;
    }
  }
}

TEST(RiskyCommandReason, FindOutsideIsTheFindClassWhenAskedDirectly) {
  const std::vector<std::string> words = {"/tmp/x", "-delete"};
  EXPECT_EQ(risky_command_reason("find", words, words).value_or(""),
            "찾은 파일을 모두 지우는 명령");
  EXPECT_FALSE(risky_command_reason("unknown", words, words));
}

TEST(IsLocalHost, Table) {
  for (const char* yes : {"localhost", "'LOCALHOST'", "http://localhost:8080/x", "127.0.0.1",
                          "user@127.0.0.1:/tmp", "[::1]", "http://[::1]:3000/", "a@localhost"})
    EXPECT_TRUE(is_local_host(yes)) << yes;
  for (const char* no : {"example.com", "127.0.0.2", "0.0.0.0", "::1", "localhost.evil.com", ""})
    EXPECT_FALSE(is_local_host(no)) << no;
}

TEST(PositionalWords, SkipsOptionsAndTheirValues) {
  const std::vector<std::string> words = {"-i", "key", "-v", "host", "-", "", "--url", "x"};
  EXPECT_EQ(positional_words(words, {"-i"}, "--url"),
            (std::vector<std::string>{"host", "-", "", "x"}));
  EXPECT_EQ(positional_words({"-ikey", "h"}, {"-i"}, std::nullopt),
            (std::vector<std::string>{"h"}));
}

TEST(IsHomeOrSystemPath, Table) {
  for (const char* yes : {"~/.bashrc", "~", "$HOME", "$home/.profile", "/usr", "/etc/hosts",
                          "C:\\Windows\\x", "c:/windows", "%APPDATA%\\x", "$PROFILE", "/usr/"})
    EXPECT_TRUE(is_home_or_system_path(yes)) << yes;
  for (const char* no : {"./x", "src/etc/x", "~/work", "/tmp/x", "/usrx", ""})
    EXPECT_FALSE(is_home_or_system_path(no)) << no;
}

}  // namespace
}  // namespace remote

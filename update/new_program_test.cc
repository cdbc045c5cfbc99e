#include "update/new_program.h"

#include <elf.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "testing/process.h"

namespace orvo::update {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

const std::string kNotAProgram = "받은 파일이 이 컴퓨터에서 실행할 수 있는 프로그램이 아닙니다: ";
const std::string kDoesNotStart = "받은 프로그램이 제대로 실행되지 않습니다: ";

// The first bytes of a 64-bit little-endian ELF executable for `machine`,
// and nothing after them that could run.
std::string elf_header(uint16_t machine) {
  Elf64_Ehdr h{};
  std::memcpy(h.e_ident, ELFMAG, SELFMAG);
  h.e_ident[EI_CLASS] = ELFCLASS64;
  h.e_ident[EI_DATA] = ELFDATA2LSB;
  h.e_ident[EI_VERSION] = EV_CURRENT;
  h.e_type = ET_DYN;
  h.e_machine = machine;
  h.e_version = EV_CURRENT;
  h.e_ehsize = sizeof h;
  return std::string(reinterpret_cast<const char*>(&h), sizeof h) + std::string(4096, '\0');
}

#if defined(__x86_64__)
constexpr uint16_t kThisMachine = EM_X86_64, kOtherMachine = EM_AARCH64;
#else
constexpr uint16_t kThisMachine = EM_AARCH64, kOtherMachine = EM_X86_64;
#endif

std::string copy_of(const TempDir& dir, const std::string& from, const std::string& name) {
  fs::create_directories(dir.file("bin"));
  fs::copy_file(from, dir.file("bin/" + name));
  return dir.file("bin/" + name);
}

TEST(NewProgram, OnlyAnOrvoBuiltForThisComputerPasses) {
  TempDir dir;
  const struct {
    std::string path;
    std::string error;  // empty: passes
  } cases[] = {
      {dir.write_program("empty", ""), kNotAProgram + "ELF 실행 파일이 아닙니다"},
      {dir.write_program("zeros", std::string(65536, '\0')),
       kNotAProgram + "ELF 실행 파일이 아닙니다"},
      {dir.write_program("script", "#!/bin/sh\necho orvo 9.9.9\n"),
       kNotAProgram + "ELF 실행 파일이 아닙니다"},
      {dir.write_program("other-cpu", elf_header(kOtherMachine)),
       kNotAProgram + "다른 종류의 CPU 용입니다"},
      // The right header over nothing that runs: the system refuses to start it.
      {dir.write_program("header-only", elf_header(kThisMachine)),
       kDoesNotStart + std::strerror(ENOEXEC)},
      // Programs of this computer that are not orvo.
      {copy_of(dir, "/bin/false", "false"), kDoesNotStart + "종료 코드 1"},
      {copy_of(dir, "/bin/true", "true"), kDoesNotStart + "버전을 알리지 않았습니다"},
      {copy_of(dir, testing_support::release_stand_in_path(), "orvo"), ""},
  };
  for (const auto& c : cases) {
    const auto r = check_new_program(c.path);
    EXPECT_EQ(r ? "" : r.error().render(), c.error) << c.path;
  }
}

TEST(NewProgram, SizeAboveWhatAReleaseMayBeIsRefusedUnread) {
  TempDir dir;
  const std::string big = dir.write_program("big", elf_header(kThisMachine));
  // Sparse: the size is what counts, not the bytes on the disk.
  fs::resize_file(big, 209715201);
  const auto r = check_program_file(big);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(),
            "받은 실행 파일의 크기(209715201 바이트)가 받을 수 있는 범위 밖입니다");
  fs::resize_file(big, 209715200);
  EXPECT_TRUE(check_program_file(big).has_value());

  fs::create_directory(dir.file("folder"));
  fs::create_symlink(testing_support::release_stand_in_path(), dir.file("link"));
  for (const char* name : {"folder", "link"})
    EXPECT_FALSE(check_program_file(dir.file(name)).has_value()) << name;
}

TEST(NewProgram, AProgramThatDoesNotEndIsStoppedAtTheLimit) {
  TempDir dir;
  // Ends only when it is stopped: a check that waited for its end would
  // never return.
  const std::string hangs = dir.write_program("hangs", "#!/bin/sh\nexec sleep 600\n");
  const auto r = check_program_starts(hangs, std::chrono::milliseconds(200));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), kDoesNotStart + "1초 안에 끝나지 않았습니다");
}

}  // namespace
}  // namespace orvo::update

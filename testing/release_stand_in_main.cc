// A small program that stands in for a release of orvo in the update's
// tests (the test build of orvo itself is far larger than a release may be):
// "--version" answers "orvo 9.9.9"; any other arguments are echoed back.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("orvo 9.9.9");
    return 0;
  }
  std::fputs("stand-in orvo", stdout);
  for (int i = 1; i < argc; ++i) std::printf(" %s", argv[i]);
  std::puts("");
  return 0;
}

// Process entry: hands the arguments to the program's main function.
#include <string>
#include <vector>

#include "app/main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return orvo::exit_on_error(args);
}

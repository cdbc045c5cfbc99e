// Process entry: hands the arguments to the program's main function, once
// no closed standard descriptor is left for a file or socket to take.
#include <string>
#include <vector>

#include "app/main.h"
#include "os/standard_descriptors.h"

int main(int argc, char** argv) {
  orvo::os::hold_standard_descriptors();
  std::vector<std::string> args(argv, argv + argc);
  return orvo::exit_on_error(args);
}

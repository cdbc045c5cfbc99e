// `orvo device proof`: the signed device proof an IDE extension asks for, as one JSON line.
#include <unistd.h>

#include <iostream>

#include "app/main.h"
#include "base/json/json.h"
#include "client/device/device.h"
#include "os/first_line.h"
#include "os/interrupt.h"
#include "remote/texts/display.h"

namespace orvo {

namespace json = remote::json;

Result<void> run_device_proof_command() {
  const std::string line = ORVO_TRY(os::read_first_line(STDIN_FILENO));
  auto answer = device::run_device_proof(line);
  if (answer) {
    std::cout << json::to_compact_text(*answer) << "\n";
    std::cout.flush();
    return {};
  }
  json::Object error;
  error.put("error", remote::clean_display_text(answer.error().render()));
  std::cout << json::to_compact_text(json::Value(std::move(error))) << "\n";
  os::exit_now(1);
}

}  // namespace orvo

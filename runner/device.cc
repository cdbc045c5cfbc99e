/*
 * Answers every request for the key with a fixed KeyError.
 */
#include "runner/device.h"

namespace orvo::device {

std::expected<DeviceKey, KeyError> load_device_key() {
  return std::unexpected(KeyError{"단말 인증키는 아직 이 빌드에 들어 있지 않습니다"});
}

}  // namespace orvo::device

// The device key of this computer, whose signature registers it at login.
// Not part of this build yet: load_device_key reports that as its key error.
#pragma once

#include <array>
#include <expected>
#include <string>

namespace orvo::device {

// Why the device key cannot be used, as one text.
struct KeyError {
  std::string text;
};

struct DeviceKey {
  std::array<unsigned char, 32> seed{};
  std::array<unsigned char, 32> public_key{};
};

std::expected<DeviceKey, KeyError> load_device_key();

}  // namespace orvo::device

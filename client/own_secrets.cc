/*
 * Builds the list of strings to withhold from outgoing text, the client's cookie first and the
 * device key's spellings after it.
 */
#include "client/own_secrets.h"

#include "client/device/device.h"

namespace orvo::client {

std::vector<std::string> cookie_secrets(const Client& c) {
  std::vector<std::string> secrets;
  if (!c.cookie) return secrets;
  const std::string& cookie = *c.cookie;
  secrets.push_back(cookie);
  // Splits at the first '=', so "orvo_session=a=b" also adds "a=b"; a cookie without '=' is listed
  // only whole.
  if (const size_t eq = cookie.find('='); eq != std::string::npos)
    secrets.push_back(cookie.substr(eq + 1));
  return secrets;
}

std::vector<std::string> device_secrets() {
  if (auto key = device::read_key_file(device::key_path()); key && *key)
    return device::secret_spellings(**key);
  return {};
}

std::vector<std::string> own_secrets(const Client& c) {
  std::vector<std::string> secrets = cookie_secrets(c);
  for (std::string& s : device_secrets()) secrets.push_back(std::move(s));
  return secrets;
}

}  // namespace orvo::client

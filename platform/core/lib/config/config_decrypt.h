#pragma once

#include <string>

namespace ovplat::core {

// "config.decrypt": the plain text of the age-encrypted configuration at `path` for the
// identity `secretKey` ("AGE-SECRET-KEY-1…"). A wrong key or a damaged file is a MethodError
// ("config_rejected") whose message never holds the key.
std::string decryptConfigFile(const std::string& path, const std::string& secretKey);

}  // namespace ovplat::core

/*
 * The file is read before the try, so readTextFile's ConfigError passes through as it is, while an
 * AgeError from parsing the key or decrypting becomes a config_rejected MethodError.
 */
#include "platform/core/lib/config/config_decrypt.h"

#include "platform/age/age_file.h"
#include "platform/core/lib/config/config.h"
#include "platform/core/lib/control/methods.h"

namespace ovplat::core {

std::string decryptConfigFile(const std::string& path, const std::string& secretKey) {
  const std::string file = readTextFile(path);
  try {
    return ovage::decrypt(file, ovage::Identity::parse(secretKey));
  } catch (const ovage::AgeError& e) {
    throw MethodError{std::string(kConfigRejected), std::string("cannot decrypt the configuration: ") + e.what(), nullptr};
  }
}

}  // namespace ovplat::core

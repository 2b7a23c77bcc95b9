#pragma once

// The protection key kept by the desktop's secret service through QtKeychain. A job that finds no
// service (no session bus, no secret service, a locked collection the user declines) counts as
// not answering, and the key stays in its file.

#include "app/common/data_protection.h"

namespace ov {

class QtKeychainKeyStore final : public ProtectionKeyStore {
 public:
  static constexpr const char* kService = "OstrelVeltra";
  static constexpr const char* kEntry = "protection.key";
  Read readKey() override;
  bool writeKey(const QByteArray& key) override;
};

}  // namespace ov

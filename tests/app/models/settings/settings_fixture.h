#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/common/data_protection.h"
#include "app/common/json.h"

namespace ov::testing {

inline Json parse(const char* text) { return Json::parse(text); }

inline std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Secrets sealed for "alice"; `foreign` seals as another account would.
class ProtectedTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeDataProtection> own =
      std::make_shared<FakeDataProtection>(QStringLiteral("alice"));
  FakeDataProtection foreign{QStringLiteral("bob")};
  ScopedDataProtection guard{own};

  std::string sealedFor(const FakeDataProtection& who, const QString& plain) const {
    return toUtf8(who.protect(plain.toUtf8()));
  }
};

}  // namespace ov::testing

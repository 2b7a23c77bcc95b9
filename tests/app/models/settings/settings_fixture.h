#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/common/data_protection.h"
#include "app/common/json.h"
#include "app/common/print.h"

namespace ov::testing {

inline Json parse(const char* text) { return Json::parse(text); }

inline std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Collects this thread's log lines while it lives.
class LogCapture {
 public:
  LogCapture() {
    commonPrint().attach([this](const CommonPrint::Entry& e) { lines.push_back(e.payload); });
  }
  ~LogCapture() { commonPrint().detach(); }
  std::vector<QString> lines;

  // The warning lines that name a discarded value of the kind.
  std::vector<QString> discarded(const QString& kind) const {
    std::vector<QString> out;
    for (const auto& line : lines)
      if (line.contains(QStringLiteral("Discarded damaged ") + kind + QStringLiteral(" values ")))
        out.push_back(line);
    return out;
  }
};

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

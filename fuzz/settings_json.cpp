// The readers of stored and downloaded JSON texts: the settings text (whole, cut short or
// damaged), icon sets, stored profiles, and the shared parser under them. Besides never failing
// with anything but their own errors, the settings and a profile read back equal after a write.
#include <QtGlobal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/common/data_protection.h"
#include "app/common/json_text.h"
#include "app/models/common/format_exception.h"
#include "app/models/common/icon_set.h"
#include "app/models/config.h"
#include "app/models/profile.h"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "settings_json: %s\n", what);
  std::abort();
}

void setUp() {
  static const bool done = [] {
    // Damaged inputs log a line each; the console would slow the run down.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    ov::installDataProtection(std::make_shared<ov::FakeDataProtection>());
    return true;
  }();
  (void)done;
}

void readSettings(std::string_view bytes) {
  // The start-up reader takes any text.
  const ov::Config config = ov::Config::fromStoredText(ov::fromUtf8(bytes));
  const ov::Config again = ov::Config::fromStoredText(ov::fromUtf8(config.toJson().dump()));
  if (!(again == config)) fault("the settings differ after a write and a read");
}

void readProfile(const ov::Json& json) {
  try {
    const ov::Profile profile = ov::Profile::fromJson(json);
    const ov::Profile again = ov::Profile::fromJson(ov::parseJsonText(profile.toJson().dump()));
    if (!(again == profile)) fault("the profile differs after a write and a read");
  } catch (const ov::JsonReadError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUp();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  readSettings(bytes);
  (void)ov::completeJsonPrefix(bytes);
  try {
    (void)ov::parseIconSet(ov::fromUtf8(bytes));
  } catch (const ov::FormatException&) {
  }
  try {
    const ov::Json json = ov::parseJsonText(bytes);
    try {
      (void)ov::Config::strictFromJson(json);
    } catch (const ov::JsonReadError&) {
    }
    readProfile(json);
  } catch (const ov::JsonTextError&) {
  }
  return 0;
}

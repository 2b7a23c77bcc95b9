// The core's YAML reading on arbitrary bytes: the checked load, its JSON conversion and the
// configuration reader either give a value or refuse with ConfigError, never crash, recurse
// without end or copy without bound; whatever they give, and every refusal's text, can be
// written as strict JSON (valid UTF-8).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/config/yaml_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ovplat::core;
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    (void)yamlToJson(loadYaml(text)).dump();
  } catch (const ConfigError& e) {
    (void)Json(e.what()).dump();
  }
  try {
    (void)parseConfig(text);
  } catch (const ConfigError& e) {
    (void)Json(e.what()).dump();
  }
  return 0;
}

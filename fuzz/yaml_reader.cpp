// The plain YAML reader on arbitrary bytes: it gives a value or a YamlFormatException, nothing
// else, and whatever it gives is a valid JSON value (its texts valid UTF-8), its error texts too. Where the fast path
// reads a text, the full reader must read it to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/common/yaml_fast_reader.h"
#include "app/common/yaml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ov::Json value;
  try {
    value = ov::loadPlainYamlUtf8(text);
    // dump throws on invalid UTF-8: a text the reader made that no JSON writer can carry.
    (void)value.dump();
  } catch (const ov::YamlFormatException& e) {
    // Error texts travel in JSON and QStrings too.
    (void)ov::Json(e.what()).dump();
    return 0;
  }
  const auto fast = ov::detail::readPlainYamlFast(text);
  if (!fast) return 0;
  ov::Json full;
  try {
    full = ov::detail::readPlainYamlFull(text);
  } catch (const ov::YamlFormatException& e) {
    std::fprintf(stderr, "the fast path read a text the full reader refuses: %s\n", e.what());
    std::abort();
  }
  // NaN never equals itself; the dumps write it as null on both sides.
  if (*fast != full && fast->dump() != full.dump()) {
    std::fprintf(stderr, "the readers differ:\nfast %s\nfull %s\n", fast->dump().c_str(), full.dump().c_str());
    std::abort();
  }
  return 0;
}

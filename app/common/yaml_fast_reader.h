#pragma once

// The fast path of loadPlainYaml. Internal to the reader.

#include <optional>
#include <string_view>

#include "app/common/json.h"

namespace ov::detail {

// Reads the common shapes of YAML straight into plain values: block maps and lists, one-line
// flow collections, plain and quoted one-line scalars, comments, CRLF line ends. Gives nothing
// for any text that goes beyond them (anchors, tags, block scalars, multi-line scalars, tabs,
// several documents, ...) and for every text with an error, so that the full reader reads it
// and names its error. What it gives equals what the full reader gives for the same text.
// The text is valid UTF-8 without NUL bytes.
std::optional<Json> readPlainYamlFast(std::string_view text);

// The full reader alone (yaml-cpp's events under the same resolver), with the same checks of the
// text as loadPlainYamlUtf8; tests compare the two readers with it.
Json readPlainYamlFull(std::string_view text);

}  // namespace ov::detail

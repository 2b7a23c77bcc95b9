/*
 * Readers for single arguments: each checks the JSON kind and throws invalid's error otherwise,
 * and text and list first require an object, where flag falls back.
 */
#include "platform/core/lib/control/call_args.h"

namespace ovplat::core::call_args {

MethodError invalid(const std::string& message) { return {std::string(kInvalidArguments), message, nullptr}; }

const Json& object(const Json& args) {
  if (!args.is_object()) throw invalid("the arguments must be an object");
  return args;
}

std::string text(const Json& args, const char* key) {
  const auto it = object(args).find(key);
  if (it == args.end() || !it->is_string()) throw invalid(std::string("\"") + key + "\" must be a text");
  return it->get<std::string>();
}

// The reference points into args and is good only as long as args lives.
const Json& list(const Json& args, const char* key, const char* what) {
  const auto it = object(args).find(key);
  if (it == args.end() || !it->is_array()) throw invalid(std::string("\"") + key + "\" must be " + what);
  return *it;
}

bool flag(const Json& args, const char* key, bool fallback) {
  if (!args.is_object()) return fallback;
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return fallback;
  // A 0 or a text "true" is refused, not converted.
  if (!it->is_boolean()) throw invalid(std::string("\"") + key + "\" must be a boolean");
  return it->get<bool>();
}

}  // namespace ovplat::core::call_args

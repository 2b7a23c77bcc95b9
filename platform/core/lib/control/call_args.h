#pragma once

// A call's arguments as the methods read them: a wrong or missing one is the call's
// "invalid_arguments" error, naming the key.

#include <string>

#include "platform/core/lib/control/methods.h"

namespace ovplat::core::call_args {

MethodError invalid(const std::string& message);
// The arguments, which must be an object.
const Json& object(const Json& args);
std::string text(const Json& args, const char* key);
// The list at `key`; `what` says what it must be ("a list of texts").
const Json& list(const Json& args, const char* key, const char* what);
// A boolean at `key`; `fallback` when absent or null (or when there are no arguments).
bool flag(const Json& args, const char* key, bool fallback);

}  // namespace ovplat::core::call_args

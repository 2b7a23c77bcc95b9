#pragma once

// The editor's text-buffer operations of the library: the objects behind RopeBridge and
// RopeUpload handles and their dispatch. Each object is locked for the length of a call, so a
// handle lent to one call has it to itself; addresses handed out are kept in a live set, and
// a stale or foreign address is refused with a panic.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/native/wire.h"

namespace ovplat::native {

// The errors of the operations that build a rope from outside data, by wire index.
enum class EditorOpenErrorKind : int32_t { notFound = 0, notUtf8 = 1, unreadable = 2 };

std::vector<uint8_t> editorOpenErrorReply(EditorOpenErrorKind kind, std::string_view message);

// The reply of a rope operation; none when the id is not one.
std::optional<std::vector<uint8_t>> dispatchRopeSync(int32_t id, WireIn& in);
std::optional<std::vector<uint8_t>> runRopeAsync(int32_t id, WireIn& in);

void retainRopeBridge(const void* object);
void releaseRopeBridge(const void* object);
void retainRopeUpload(const void* object);
void releaseRopeUpload(const void* object);

}  // namespace ovplat::native

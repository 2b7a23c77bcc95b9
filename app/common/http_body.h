#pragma once

// Bodies that a server sent compressed without saying so: gzip and zlib streams recognised by
// their first bytes.

#include <QByteArray>
#include <QString>

#include "app/common/exception.h"

namespace ov {

// Largest body that decompression produces: a profile or resource never needs more, and a small
// stream that expands past it (a "zip bomb") must not exhaust memory.
inline constexpr qint64 kMaxDecompressedBodyBytes = 64LL * 1024 * 1024;

// A compressed body that cannot be delivered: it expands beyond the limit, or its stream ends
// before the compressed data does. The message is shown to the user as it stands.
class BodyDecompressionException : public MessageException {
 public:
  enum class Reason { tooLarge, truncated };
  BodyDecompressionException(Reason reason, QString message);
  Reason reason() const noexcept { return _reason; }

 private:
  Reason _reason;
};

// The body expanded when it starts like gzip (1F 8B) or like zlib (78 xx with 0x7800 + xx a
// multiple of 31); any other body, one of fewer than two bytes, and one whose compressed data is
// malformed come back unchanged (the next consumer rejects them if they are not what it wants).
// Concatenated gzip members are expanded one after another; bytes after the last member that do
// not start another are left unread. Throws BodyDecompressionException when the output would
// exceed `maxBytes` or any member, the first byte of a next one included, is cut short;
// std::bad_alloc when zlib runs out of memory.
QByteArray decompressUnlabeled(const QByteArray& bytes, qint64 maxBytes = kMaxDecompressedBodyBytes);

}  // namespace ov

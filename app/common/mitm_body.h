#pragma once

// Captured HTTP bodies made readable: text (JSON indented), images, schema-less dumps of Protobuf
// and gRPC messages, or plain binary; the strict text forms that copies and exports use; and the
// lines of the hex view. Pure functions of their inputs, meant to run in background workers:
//
//   MitmBodyContent c = readMitmBody(body, contentType, note);          // stage 1
//   if (!c.charset.isEmpty()) c = readMitmCharsetText(c, utf8, contentType);  // after transcoding
//
// Every step that does not apply falls back to a plainer form (text, then Base64 or hex); only
// data that is not Base64 fails (MitmBodyFormatError).

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/common/ordered_map.h"
#include "app/models/capture_records.h"
#include "app/enum/editor.h"

namespace ov {

enum class MitmBodyKind { text, image, binary };
// How a text was obtained: `protobuf` for a dump of Protobuf or gRPC data read without a schema.
enum class MitmBodyFormat { plain, protobuf };

// One side's body as read for display.
struct MitmBodyContent {
  MitmBodyKind kind = MitmBodyKind::binary;
  QByteArray bytes;  // the decoded data, always kept (hex and image views show it)
  QString text;      // empty for images and binary
  QString preview;   // the start of `text` shown inline: 3000 code units and 29 lines at most
  Language language = Language::text;
  bool truncated = false;  // only the start of the body was recorded
  QString encoding;        // a content coding still applied to `bytes`
  MitmBodyFormat format = MitmBodyFormat::plain;
  QString charset;  // a declared character set still to transcode (lower case)

  bool operator==(const MitmBodyContent&) const = default;
};

// Bytes that inflating the compressed gRPC frames of one body may produce in total (8 MiB).
inline constexpr qint64 kMitmGrpcInflateBudget = 8LL * 1024 * 1024;

// A body whose data is not Base64: the core's answer is damaged.
class MitmBodyFormatError final : public std::exception {
 public:
  const char* what() const noexcept override { return "body data is not valid Base64"; }
};

// The decoded data of a body. Throws MitmBodyFormatError.
QByteArray mitmBodyBytes(const MitmBody& body);

// Stage 1: the body with the raw Content-Type value of its message (empty when absent);
// `grpcOverLimitNote` is the line written for a gRPC frame that inflates past the budget.
MitmBodyContent readMitmBody(const MitmBody& body, const QString& contentType, const QString& grpcOverLimitNote);
// Stage 2: `transcoded` is the UTF-8 form of `content.bytes` read in `content.charset`. The
// content unchanged when that text is not readable; otherwise text content with no charset left.
MitmBodyContent readMitmCharsetText(const MitmBodyContent& content, const QByteArray& transcoded,
                                    const QString& contentType);

// Converts bytes from a named charset to UTF-8; none when the charset is not supported.
using MitmCharsetTranscoder =
    std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray bytes, QString label, bool lossy)>;
// Both stages around the transcoder, each stage in a background worker: a body without a charset
// to convert, a charset the transcoder does not know, and a failing transcoder (logged) all give
// the stage-1 content. By default the native library's transcoder.
QCoro::Task<MitmBodyContent> decodeMitmBody(MitmBody body, QString contentType, QString grpcOverLimitNote,
                                            MitmCharsetTranscoder transcoder = {});

// The schema-less dump of Protobuf data: one line per field, nested messages as indented blocks;
// none when the bytes do not parse. `cut`: a cut last field ends the dump instead of failing it.
// `guessed`: the bytes are only guessed to be Protobuf, so a field number above 65536 fails it.
std::optional<QString> mitmProtobufText(const QByteArray& bytes, bool cut = false, bool guessed = false);
// The dump of gRPC frames ("# 1" and the frame's message, per frame); none when the bytes are not
// gRPC framing. `note`: the line for a frame that inflates past the budget; `cut`: the body was
// truncated, so a cut last frame is left out instead of failing the read.
std::optional<QString> mitmGrpcText(const QByteArray& bytes, const QString& note, bool cut);

// The strict text form for copies and exports: UTF-8 without control characters (tab, line feed
// and carriage return allowed); malformed UTF-8 only when `truncated` (its end may cut a
// character). None otherwise.
std::optional<QString> mitmBodyText(const QByteArray& bytes, bool truncated = false);
// What copying a body puts on the clipboard: its strict text, else its Base64 data (which also
// stands for a body that still carries a content coding). Throws MitmBodyFormatError.
QString mitmBodyCopyText(const MitmBody& body);

// Appends a text as a JSON string literal: quotes, backslashes and control characters escaped,
// every other character as it is.
void appendJsonQuoted(QString& out, QStringView text);

// The first value of a header, the name compared without case; empty when absent.
QString mitmHeaderValue(const OrderedMap<QString, QList<QString>>& headers, const QString& name);

// Hex digits of the offsets of a body of `length` bytes: those of `length`, at least 6.
int mitmHexOffsetDigits(qint64 length);
// One hex-dump line of `count` positions from `start`: offset, two spaces, "hh " per byte (three
// spaces past the end), one space, the printable characters ("." for the others).
QString mitmHexLine(const QByteArray& bytes, qint64 start, int count);

}  // namespace ov

#pragma once

// The one reader of JSON texts that come from storage or from outside (the settings text, icon
// sets, stored records). Every JSON text in the app is read through it, so that each gets the
// same limits and the same failures:
//
//   Json document = parseJsonText(text);       // throws JsonTextError
//   JsonPrefix p = completeJsonPrefix(utf8);   // a text cut short: the values that completed
//
// Containers nested deeper than kMaxJsonDepth fail the read: every later walk over a document
// (copies, comparisons, the record readers, the salvage walk, dump) recurses once per level, so
// an unbounded depth would let a stored or downloaded text overflow the stack. A number beyond
// the range of a double fails too ("1e400"); integers beyond 64 bits read as doubles, and the
// record readers clamp them to their field's range.
//
// A failure names what is wrong and where (line and column), never the text itself: stored texts
// hold secrets, and failures reach the log.

#include <QString>
#include <optional>
#include <string_view>

#include "app/common/json.h"
#include "app/common/record.h"

namespace ov {

inline constexpr std::size_t kMaxJsonDepth = 512;

// A JSON text that does not read. `problem()` is the reason and the place; the path is empty.
class JsonTextError : public JsonReadError {
 public:
  // `offset`: bytes read when the failure was seen, when known.
  JsonTextError(QString reason, std::optional<std::size_t> offset, std::string_view text);

  const QString& reason() const { return _reason; }
  std::optional<std::size_t> offset() const { return _offset; }

 private:
  static QString describe(const QString& reason, std::optional<std::size_t> offset,
                          std::string_view text);
  QString _reason;
  std::optional<std::size_t> _offset;
};

// The document of a UTF-8 JSON text: exactly one value, white space around it. Throws
// JsonTextError.
Json parseJsonText(std::string_view utf8);
Json parseJsonText(const QString& text);

// What a text cut short still holds: the containers opened so far, closed over their complete
// entries (a number at the very end is dropped, as the cut may have shortened it). `value` is
// none when not even the outermost value began; `error` is none when the text read whole.
struct JsonPrefix {
  std::optional<Json> value;
  std::optional<JsonTextError> error;
};
JsonPrefix completeJsonPrefix(std::string_view utf8);

}  // namespace ov

#pragma once

// The module reader: one sectioned module text (Surge-style sections with "#!" declarations),
// the user's argument values and the module's stored resources, into one MitmModuleContent.
//
// A reading is pure and never fails on the module's own content: a line it cannot use counts
// as one skipped line and reading goes on. Only a text beyond kMitmModuleMaxChars, or an update
// interval that no 64-bit number holds, is refused as a whole (MessageException).

#include <QString>

#include "app/common/exception.h"
#include "app/common/ordered_map.h"
#include "app/models/mitm_modules/content.h"
#include "app/models/mitm_modules/requirement.h"

namespace ov {

// Module texts come from outside; larger ones are refused before they are read.
inline constexpr qsizetype kMitmModuleMaxChars = 4 * 1024 * 1024;

// A module text beyond kMitmModuleMaxChars; the user reads the catalogue's message for it.
class MitmModuleTooLargeException final : public MessageException {
 public:
  explicit MitmModuleTooLargeException(qsizetype chars);
};

// `argumentValues`: argument name to the user's value (absent: the default). `resources`: a
// reference as the module writes it (URL, "inline:" name, plain file name) to its stored file.
MitmModuleContent parseMitmModule(const QString& text, const OrderedMap<QString, QString>& argumentValues,
                                  const OrderedMap<QString, QString>& resources = {});
MitmModuleContent parseMitmModule(const QString& text, const OrderedMap<QString, QString>& argumentValues,
                                  const OrderedMap<QString, QString>& resources,
                                  const MitmRequirementEnvironment& environment);

// "http://" or "https://" in any letter case.
bool isMitmResourceUrl(const QString& text);

// The text with each carriage return and line feed as a blank: a captured value (a header, a
// URL) written into a module never adds a line of its own.
QString mitmOneLine(const QString& text);

// A field of a line in the core's MITM lists: bare when non-empty without white space or a
// double quote, else double-quoted with inner quotes escaped; line breaks as blanks.
QString mitmField(const QString& text);

// A YAML override: no line is a section header alone, and the text reads as a YAML map with at
// least one of "http", "script-providers", "cron", "rules", "tiles", "dns", "hosts".
bool isMitmStashOverride(const QString& text);

}  // namespace ov

#pragma once

// The release notes of an update offer: the tag as the heading, then the structured changelog's
// visible groups (a heading per group, a bullet per change), or the body's "- " lines when the
// body has no readable changelog.

#include <QString>
#include <QList>

#include <optional>

#include "app/common/app_localizations.h"
#include "toolkit/painting/inline_span.h"
#include "toolkit/widgets/component.h"

namespace ov {

struct ReleaseNoteLine {
  enum class Kind { tag, heading, breakingHeading, entry, plainEntry };
  Kind kind;
  QString text;  // as shown, line breaks included
  bool operator==(const ReleaseNoteLine&) const = default;
};

QList<ReleaseNoteLine> releaseNoteLines(const AppLocalizations& t, const QString& tag, const std::optional<QString>& body);

// The lines as one text block in the page's styles: the tag in title 2, headings emphasised
// in the primary colour (the error colour for breaking changes), entries in the subheadline.
tk::TextSpan releaseNotesSpan(tk::BuildContext& context, const QString& tag, const std::optional<QString>& body);

}  // namespace ov

#pragma once

// The disclaimer's content: its six numbered terms in their fixed order and how a term's content
// falls into paragraphs.

#include <QList>
#include <QString>
#include <QStringList>

#include "app/l10n/l10n.h"

namespace ov {

struct DisclaimerTerm {
  QString title;
  QString content;
  friend bool operator==(const DisclaimerTerm&, const DisclaimerTerm&) = default;
};

// Software, use, privacy, license, warranty, then the relation to the license.
QList<DisclaimerTerm> disclaimerTerms(const AppLocalizations& t);

// The content cut at every blank line ("\n\n"); a content without one is one paragraph.
QStringList termParagraphs(const QString& content);

}  // namespace ov

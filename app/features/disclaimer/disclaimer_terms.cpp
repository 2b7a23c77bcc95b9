/*
 * Supplies the disclaimer's text: pairs of localized title and content in a set order, and the
 * split of a content into paragraphs.
 */
#include "app/features/disclaimer/disclaimer_terms.h"

namespace ov {

QList<DisclaimerTerm> disclaimerTerms(const AppLocalizations& t) {
  return {
      {t.disclaimerSoftwareTitle(), t.ostrelServiceNotice()},
      {t.disclaimerUsageTitle(), t.ostrelUsageNotice()},
      {t.disclaimerPrivacyTitle(), t.ostrelPrivacyNotice()},
      {t.disclaimerLicenseTitle(), t.disclaimerLicenseContent()},
      {t.disclaimerWarrantyTitle(), t.disclaimerWarrantyContent()},
      {t.disclaimerAcceptTitle(), t.disclaimerAcceptContent()},
  };
}

// "a\n\nb" gives "a" and "b". Empty parts are kept, so an empty content still gives one empty
// paragraph.
QStringList termParagraphs(const QString& content) { return content.split(QStringLiteral("\n\n")); }

}  // namespace ov

#pragma once

// What the dashboard's profile card opens: the details of the current profile (the counts of
// its applied configuration, its subscription, when it was last updated, its extend script),
// the profiles page as a sheet, and a field-by-field profile's own page.

#include "app/models/glyph.h"
#include "toolkit/widgets/component.h"

namespace ov {

class ProfileDetailSheet final : public tk::StatefulWidget {
 public:
  explicit ProfileDetailSheet(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

void showProfileDetailSheet(tk::BuildContext& context);
void showProfilesSheet(tk::BuildContext& context);

// The glyph of a subscription's update, on the card and in the sheet.
const Glyph& profileSyncGlyph();

}  // namespace ov

#pragma once

// The editor page of one field-by-field profile: an overview of its sections with counts and
// statuses, its proxy groups below, the import of a whole configuration, rename and the runtime
// configuration. Leaving it deletes a new profile the user left untouched and re-applies a
// changed one.

#include <QtGlobal>

#include <memory>

#include "toolkit/widgets/component.h"

namespace ov {

class CustomProfileView final : public tk::StatefulWidget {
 public:
  CustomProfileView(qint64 profileId, bool isNew, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), profileId(profileId), isNew(isNew) {}
  qint64 profileId;
  bool isNew;  // created just before the page opened
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Opens the page of an existing profile in a nested sheet (through the profiles ports, so that
// tests can stand in for the page).
void showCustomProfileSheet(tk::BuildContext& context, qint64 profileId);

}  // namespace ov

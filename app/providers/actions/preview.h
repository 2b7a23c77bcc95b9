#pragma once

// The preview of a profile: the configuration an apply of it would hand to the core, for any
// profile, current or not. Read-only: it offers search and never writes anything.

#include <QString>

#include <QCoro/QCoroTask>

#include "app/models/profile.h"
#include "app/providers/state/container.h"

namespace ov {

class PreviewProfile final {
 public:
  explicit PreviewProfile(Profile profile) : _profile(std::move(profile)) {}

  // The page's title: the profile's display label (label, else the address's host, else the id).
  QString title() const { return _profile.realLabel(); }
  static constexpr bool readOnly = true;
  // The text, built when the page opens. A failed build shows its text as an error banner and
  // leaves the page empty.
  QCoro::Task<QString> load(ProviderContainer& container) const;

 private:
  Profile _profile;
};

}  // namespace ov

#pragma once

// Where an override section lives and how it is read and written: the app-wide settings patch
// (`PatchOverrideTarget`) or one stored profile's overrides (`ProfileOverrideTarget`). A section
// record is the set of overridden keys and the section's whole model; the model holds a value
// for every key, overridden or not.

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/common/ordered_map.h"
#include "app/enum/override_key.h"
#include "app/l10n/l10n.h"
#include "app/models/custom_issue.h"
#include "app/models/custom_profile_data.h"
#include "app/models/patch_clash_config.h"
#include "app/models/profile.h"
#include "app/models/profile_overrides.h"
#include "app/providers/state/container.h"

namespace ov {

template <OverrideKey K, class M>
struct OverrideRecord {
  OrderedSet<K> keys;  // in insertion order; a key is overridden exactly when it is here
  M model;
  friend bool operator==(const OverrideRecord&, const OverrideRecord&) = default;
};

// What a field needs of the place it edits: the model, read from either container value, and a
// write of a new model under the same keys. Views watch through `selectModel` (ui/).
template <class M>
class OverrideModel {
 public:
  virtual ~OverrideModel() = default;
  // The profile the section lives in; none: the settings patch.
  virtual std::optional<qint64> profileId() const = 0;
  virtual M modelOfPatch(const PatchClashConfig& patch) const = 0;
  // A missing profile reads as the default overrides.
  virtual M modelOfProfile(const std::optional<Profile>& profile) const = 0;
  virtual M readModel(ProviderContainer& container) const = 0;
  virtual void updateModel(ProviderContainer& container, const std::function<M(const M&)>& change) const = 0;
};

// `write(model, value)` stored under the same keys; an equal result stores nothing.
template <class M, class V>
std::function<void(ProviderContainer&, const V&)> modelWriter(std::shared_ptr<const OverrideModel<M>> model,
                                                              std::function<M(const M&, const V&)> write) {
  return [model = std::move(model), write = std::move(write)](ProviderContainer& container, const V& value) {
    model->updateModel(container, [&](const M& m) { return write(m, value); });
  };
}

namespace detail {
// Value-initialised records in a template's body trip GCC 12; these are the same defaults.
const PatchClashConfig& defaultOverridePatch();
const ProfileOverrides& defaultProfileOverrides();
// The patch notifier's read-modify-write; an equal result keeps the old patch.
void updateOverridePatch(ProviderContainer& container,
                         const std::function<PatchClashConfig(const PatchClashConfig&)>& change);
// The stored profile's overrides replaced at once, its write queued; nothing for a missing
// profile or an equal result.
void updateProfileOverrides(ProviderContainer& container, qint64 profileId,
                            const std::function<ProfileOverrides(const ProfileOverrides&)>& change);
}  // namespace detail

template <OverrideKey K, class M>
class OverrideTarget : public OverrideModel<M> {
 public:
  using Record = OverrideRecord<K, M>;
  using Change = std::function<Record(const Record&)>;
  using Text = std::function<QString(const AppLocalizations&)>;

  virtual Record recordOfPatch(const PatchClashConfig& patch) const = 0;
  virtual Record recordOfProfile(const std::optional<Profile>& profile) const = 0;
  // One-off actions read the record once; views watch it.
  virtual Record read(ProviderContainer& container) const = 0;
  virtual void update(ProviderContainer& container, const Change& change) const = 0;
  // The page's explanation.
  virtual QString description(const AppLocalizations& messages) const = 0;
  // The noun of the empty state ("No … yet") and the label of adding.
  virtual QString entries(const AppLocalizations& messages) const = 0;
  virtual QString addEntry(const AppLocalizations& messages) const = 0;
  // The section's issues of a field-by-field profile, selected from its issues; null: none.
  virtual std::function<QList<CustomIssue>(const CustomProfileIssues&)> issues() const { return {}; }

  M modelOfPatch(const PatchClashConfig& patch) const override { return recordOfPatch(patch).model; }
  M modelOfProfile(const std::optional<Profile>& profile) const override { return recordOfProfile(profile).model; }
  M readModel(ProviderContainer& container) const override { return read(container).model; }
  void updateModel(ProviderContainer& container, const std::function<M(const M&)>& change) const override {
    update(container, [&](const Record& r) { return Record{r.keys, change(r.model)}; });
  }
};

template <OverrideKey K, class M>
class PatchOverrideTarget final : public OverrideTarget<K, M> {
 public:
  using Record = OverrideRecord<K, M>;
  using Getter = std::function<Record(const PatchClashConfig&)>;
  using Setter = std::function<PatchClashConfig(const PatchClashConfig&, const Record&)>;

  PatchOverrideTarget(Getter getter, Setter setter, typename OverrideTarget<K, M>::Text description)
      : getter(std::move(getter)), setter(std::move(setter)), descriptionOf(std::move(description)) {}
  Getter getter;
  Setter setter;
  typename OverrideTarget<K, M>::Text descriptionOf;

  std::optional<qint64> profileId() const override { return std::nullopt; }
  Record recordOfPatch(const PatchClashConfig& patch) const override { return getter(patch); }
  Record recordOfProfile(const std::optional<Profile>&) const override { return getter(detail::defaultOverridePatch()); }
  Record read(ProviderContainer& container) const override;
  void update(ProviderContainer& container, const typename OverrideTarget<K, M>::Change& change) const override {
    detail::updateOverridePatch(container, [&](const PatchClashConfig& p) { return setter(p, change(getter(p))); });
  }
  QString description(const AppLocalizations& messages) const override { return descriptionOf(messages); }
  QString entries(const AppLocalizations& messages) const override { return messages.overrideEntries(); }
  QString addEntry(const AppLocalizations& messages) const override { return messages.addOverrideEntry(); }
};

template <OverrideKey K, class M>
class ProfileOverrideTarget final : public OverrideTarget<K, M> {
 public:
  using Record = OverrideRecord<K, M>;
  using Getter = std::function<Record(const ProfileOverrides&)>;
  using Setter = std::function<ProfileOverrides(const ProfileOverrides&, const Record&)>;
  using Issues = std::function<QList<CustomIssue>(const CustomProfileIssues&)>;

  ProfileOverrideTarget(qint64 profileId, Getter getter, Setter setter, Issues issues = {},
                        typename OverrideTarget<K, M>::Text description = {})
      : id(profileId), getter(std::move(getter)), setter(std::move(setter)), issuesOf(std::move(issues)),
        descriptionOf(std::move(description)) {}
  qint64 id;
  Getter getter;
  Setter setter;
  Issues issuesOf;                                   // null: the page shows no issues
  typename OverrideTarget<K, M>::Text descriptionOf;  // null: "Applies to this profile only; …"

  std::optional<qint64> profileId() const override { return id; }
  Record recordOfPatch(const PatchClashConfig&) const override { return getter(detail::defaultProfileOverrides()); }
  Record recordOfProfile(const std::optional<Profile>& profile) const override {
    return getter(profile ? profile->overrides : detail::defaultProfileOverrides());
  }
  Record read(ProviderContainer& container) const override;
  void update(ProviderContainer& container, const typename OverrideTarget<K, M>::Change& change) const override {
    detail::updateProfileOverrides(container, id,
                                   [&](const ProfileOverrides& o) { return setter(o, change(getter(o))); });
  }
  QString description(const AppLocalizations& messages) const override {
    return descriptionOf ? descriptionOf(messages) : messages.profileSettingsDesc();
  }
  QString entries(const AppLocalizations& messages) const override { return messages.settingEntries(); }
  QString addEntry(const AppLocalizations& messages) const override { return messages.addSettingEntry(); }
  Issues issues() const override { return issuesOf; }
};

namespace detail {
PatchClashConfig readOverridePatch(ProviderContainer& container);
std::optional<Profile> readOverrideProfile(ProviderContainer& container, qint64 profileId);
}  // namespace detail

template <OverrideKey K, class M>
OverrideRecord<K, M> PatchOverrideTarget<K, M>::read(ProviderContainer& container) const {
  return getter(detail::readOverridePatch(container));
}

template <OverrideKey K, class M>
OverrideRecord<K, M> ProfileOverrideTarget<K, M>::read(ProviderContainer& container) const {
  return recordOfProfile(detail::readOverrideProfile(container, id));
}

}  // namespace ov

/*
 * Describes a stored profile's sniffer section to the override framework: which keys can be
 * overridden, how each is edited, labelled and grouped, and how the section turns into YAML and
 * back. profileSnifferOverrideSpec ties this description to a target made from a profile id and
 * two functions, one taking the section out of the profile's overrides and one putting it back.
 * What travels between them is a record of the overridden keys and the Sniffer holding their
 * values. fieldOf picks the editor for a key, and the three protocol keys share SniffField, which
 * opens a page.
 */
#include "app/features/sniffer/ui/sniffer_override_spec.h"

#include "app/common/validators/validators.h"
#include "app/common/overrides/override_members.h"
#include "app/common/ui/overrides/override_fields.h"
#include "app/features/sniffer/sniffer_keys.h"
#include "app/models/override_yaml.h"

namespace ov {

namespace {

using S = SnifferOverrideKey;
using SnifferField = std::shared_ptr<const OverrideField<Sniffer>>;
using SnifferRecord = OverrideRecord<SnifferOverrideKey, Sniffer>;

// The member pointer yields both the reader and the writer, so a toggle cannot show one setting
// and store another.
SnifferField snifferToggle(bool Sniffer::*member) {
  return std::make_shared<ToggleOverrideField<Sniffer>>(memberRead(member), memberWrite(member));
}
// An empty `check` is the default, for lists whose entries get no validator here, such as the
// domains.
SnifferField snifferList(QList<QString> Sniffer::*member, int itemLength,
                         ListOverrideField<Sniffer>::ItemValidator check = {}) {
  return std::make_shared<ListOverrideField<Sniffer>>(memberRead(member), memberWrite(member), itemLength,
                                                      std::move(check));
}
std::optional<QString> snifferIpMatcherEntry(const QString& entry, const AppLocalizations& messages) {
  return validateIpMatcher(entry, messages);
}

// The record's order is keys first, then model; applyOverrideYaml below fills it in the same
// order.
SnifferRecord profileSniffer(const ProfileOverrides& overrides) {
  return {overrides.snifferOverrideKeys, overrides.sniffer};
}
// Counterpart of profileSniffer and bound to the same two fields. Keys and values are replaced
// together, and the copy keeps the profile's other overrides.
ProfileOverrides setProfileSniffer(const ProfileOverrides& overrides, const SnifferRecord& record) {
  ProfileOverrides out = overrides;
  out.sniffer = record.model;
  out.snifferOverrideKeys = record.keys;
  return out;
}

class ProfileSnifferOverrideSpec final : public SnifferOverrideSpec,
                                         public OverrideQuickEdit<SnifferOverrideKey, Sniffer> {
 public:
  explicit ProfileSnifferOverrideSpec(std::shared_ptr<const Target> target) : _target(std::move(target)) {}

  std::shared_ptr<const Target> target() const override { return _target; }
  QList<SnifferOverrideKey> values() const override {
    const auto all = enumValues<SnifferOverrideKey>();
    return QList<SnifferOverrideKey>(all.begin(), all.end());
  }
  // One default Sniffer shared by every spec; being static, the returned reference stays valid
  // after the call.
  const Sniffer& defaults() const override {
    static const Sniffer sniffer;
    return sniffer;
  }
  // Each enumerator returns from the switch, and there is no default case, so a compiler that
  // warns about unhandled enumerators can point out a new key. The null result is left for a value
  // that matches no enumerator.
  SnifferField fieldOf(SnifferOverrideKey key) const override {
    switch (key) {
      case S::enable: return snifferToggle(&Sniffer::enable);
      case S::overrideDest: return snifferToggle(&Sniffer::overrideDest);
      case S::forceDnsMapping: return snifferToggle(&Sniffer::forceDnsMapping);
      case S::parsePureIp: return snifferToggle(&Sniffer::parsePureIp);
      case S::forceDomain: return snifferList(&Sniffer::forceDomain, 512);
      case S::skipDomain: return snifferList(&Sniffer::skipDomain, 512);
      case S::skipSrcAddress: return snifferList(&Sniffer::skipSrcAddress, 64, &snifferIpMatcherEntry);
      case S::skipDstAddress: return snifferList(&Sniffer::skipDstAddress, 64, &snifferIpMatcherEntry);
      case S::sniffHttp:
      case S::sniffTls:
      case S::sniffQuic: return std::make_shared<SniffField>(key);
    }
    return nullptr;
  }
  QString label(SnifferOverrideKey key, const AppLocalizations& messages) const override {
    return snifferKeyLabel(key, messages);
  }
  QString title(const AppLocalizations& messages) const override { return messages.sniffer(); }
  OverrideText description(SnifferOverrideKey key) const override {
    // No language is known at this point, so the English messages only decide whether the key has
    // a description. The text itself is looked up when the returned function is called, in the
    // language it is given, with an empty string if that lookup has none.
    if (!snifferKeyDescription(key, AppLocalizationsEn())) return {};
    return [key](const AppLocalizations& messages) { return snifferKeyDescription(key, messages).value_or(QString()); };
  }
  NullStatusIllustration illustration() const override { return NullStatusIllustration::sniffer; }
  QString sectionOf(SnifferOverrideKey key, const AppLocalizations& messages) const override {
    return snifferKeyGroup(key, messages);
  }

  QString overrideYaml(const Sniffer& model, const OrderedSet<SnifferOverrideKey>& keys) const override {
    // The ov:: prefix is required: inside the class the plain name finds this member, which hides
    // the free function.
    return ov::overrideYaml(model, keys);
  }
  SnifferRecord applyOverrideYaml(const Sniffer& model, const QString& text) const override {
    SnifferOverrideApplied applied = ov::applyOverrideYaml(model, text);
    return {applied.keys, applied.sniffer};
  }
  EditorSchema schema() const override { return EditorSchema::sniffer; }

 private:
  std::shared_ptr<const Target> _target;
};

}  // namespace

std::shared_ptr<const SnifferOverrideSpec> profileSnifferOverrideSpec(qint64 profileId) {
  return std::make_shared<ProfileSnifferOverrideSpec>(
      std::make_shared<ProfileOverrideTarget<SnifferOverrideKey, Sniffer>>(profileId, &profileSniffer,
                                                                           &setProfileSniffer));
}

}  // namespace ov

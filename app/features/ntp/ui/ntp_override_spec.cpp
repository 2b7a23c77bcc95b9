#include "app/features/ntp/ui/ntp_override_spec.h"

#include "app/common/validators/validators.h"
#include "app/common/overrides/override_members.h"
#include "app/features/ntp/ntp_keys.h"
#include "app/common/ui/overrides/override_fields.h"
#include "app/models/override_yaml.h"

namespace ov {

namespace {

using N = NtpOverrideKey;
using NtpField = std::shared_ptr<const OverrideField<Ntp>>;
using NtpRecord = OverrideRecord<NtpOverrideKey, Ntp>;

NtpField ntpToggle(bool Ntp::*member) {
  return std::make_shared<ToggleOverrideField<Ntp>>(memberRead(member), memberWrite(member));
}
NtpField ntpNumber(qint64 Ntp::*member, qint64 min, qint64 max, int maxLength) {
  return std::make_shared<NumberOverrideField<Ntp>>(memberRead(member), memberWrite(member), min, max, maxLength);
}
// Both NTP texts may be emptied.
NtpField ntpText(QString Ntp::*member, int maxLength, ConfigTextItem::Validator validator = {}) {
  return std::make_shared<TextOverrideField<Ntp>>(memberRead(member), memberWrite(member), maxLength,
                                                  std::move(validator), true);
}

NtpRecord profileNtp(const ProfileOverrides& overrides) { return {overrides.ntpOverrideKeys, overrides.ntp}; }
ProfileOverrides setProfileNtp(const ProfileOverrides& overrides, const NtpRecord& record) {
  ProfileOverrides out = overrides;
  out.ntp = record.model;
  out.ntpOverrideKeys = record.keys;
  return out;
}

class ProfileNtpOverrideSpec final : public NtpOverrideSpec, public OverrideQuickEdit<NtpOverrideKey, Ntp> {
 public:
  explicit ProfileNtpOverrideSpec(std::shared_ptr<const Target> target) : _target(std::move(target)) {}

  std::shared_ptr<const Target> target() const override { return _target; }
  QList<NtpOverrideKey> values() const override {
    const auto all = enumValues<NtpOverrideKey>();
    return QList<NtpOverrideKey>(all.begin(), all.end());
  }
  const Ntp& defaults() const override {
    static const Ntp ntp;
    return ntp;
  }
  NtpField fieldOf(NtpOverrideKey key) const override {
    switch (key) {
      case N::enable: return ntpToggle(&Ntp::enable);
      case N::server: return ntpText(&Ntp::server, 512, &validateHost);
      case N::port: return ntpNumber(&Ntp::port, 1, 65535, 5);
      case N::interval: return ntpNumber(&Ntp::interval, 1, kOverrideNumberMax, 10);
      case N::dialerProxy: return ntpText(&Ntp::dialerProxy, 64);
      case N::writeToSystem: return ntpToggle(&Ntp::writeToSystem);
    }
    return nullptr;
  }
  QString label(NtpOverrideKey key, const AppLocalizations& messages) const override { return ntpKeyLabel(key, messages); }
  QString title(const AppLocalizations&) const override { return QStringLiteral("NTP"); }
  OverrideText description(NtpOverrideKey key) const override {
    if (!ntpKeyDescription(key, AppLocalizationsEn())) return {};
    return [key](const AppLocalizations& messages) { return ntpKeyDescription(key, messages).value_or(QString()); };
  }
  NullStatusIllustration illustration() const override { return NullStatusIllustration::ntp; }
  QList<QString> notesOf(StateWatches&, const tk::BuildContext&, const QList<NtpOverrideKey>& keys,
                         const AppLocalizations& messages) const override {
    return ntpCoreNotes(keys, messages);
  }

  QString overrideYaml(const Ntp& model, const OrderedSet<NtpOverrideKey>& keys) const override {
    return ov::overrideYaml(model, keys);
  }
  NtpRecord applyOverrideYaml(const Ntp& model, const QString& text) const override {
    NtpOverrideApplied applied = ov::applyOverrideYaml(model, text);
    return {applied.keys, applied.ntp};
  }
  EditorSchema schema() const override { return EditorSchema::ntp; }

 private:
  std::shared_ptr<const Target> _target;
};

}  // namespace

std::shared_ptr<const NtpOverrideSpec> profileNtpOverrideSpec(qint64 profileId) {
  return std::make_shared<ProfileNtpOverrideSpec>(std::make_shared<ProfileOverrideTarget<NtpOverrideKey, Ntp>>(
      profileId, &profileNtp, &setProfileNtp, [](const CustomProfileIssues& issues) { return issues.ntp; }));
}

}  // namespace ov

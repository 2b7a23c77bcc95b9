/*
 * Describes to the override pages how each TUN key is edited, and where the result is kept. One
 * implementation serves both the app-wide patch and a single profile; they differ only in the
 * target passed in. A target moves a record, the set keys together with the TUN model, in and out
 * of its owner, while a field reads and writes one member of that model. Writers return changed
 * copies, so the value passed in stays as it was.
 */
#include "app/features/tun/ui/tun_override_spec.h"

#include "app/common/validators/validators.h"
#include "app/common/overrides/override_members.h"
#include "app/common/ui/overrides/override_fields.h"
#include "app/features/tun/tun_keys.h"
#include "app/providers/app_state.h"
#include "app/providers/mitm.h"

namespace ov {

namespace {

using T = TunOverrideKey;
using TunField = std::shared_ptr<const OverrideField<ProfileTun>>;
using TunRecord = OverrideRecord<TunOverrideKey, ProfileTun>;

// Takes a pointer to member, so one template covers the toggle, number, list and option members;
// the value type follows from the member.
template <class V>
std::function<V(const ProfileTun&)> tunRead(V ProfileTun::*member) {
  return memberRead(member);
}
template <class V>
std::function<ProfileTun(const ProfileTun&, const V&)> tunWrite(V ProfileTun::*member) {
  return memberWrite(member);
}

TunField tunToggle(bool ProfileTun::*member) {
  return std::make_shared<ToggleOverrideField<ProfileTun>>(tunRead(member), tunWrite(member));
}
TunField tunNumber(qint64 ProfileTun::*member, qint64 min, qint64 max) {
  return std::make_shared<NumberOverrideField<ProfileTun>>(tunRead(member), tunWrite(member), min, max);
}
// `itemLength` limits the length of one entry. Without a `check` the validator is an empty
// function, so no rule for an entry's content is supplied here.
TunField tunList(QList<QString> ProfileTun::*member, int itemLength, ListOverrideField<ProfileTun>::ItemValidator check = {}) {
  return std::make_shared<ListOverrideField<ProfileTun>>(tunRead(member), tunWrite(member), itemLength, std::move(check));
}
// A list of integers edited as texts; an entry's length limit is the digits of `max`.
TunField tunNumbers(T key, QList<qint64> ProfileTun::*member, qint64 min, qint64 max) {
  // Cannot use the plain member accessors, because the model holds integers and the field edits
  // texts; the first two functions convert in each direction. The length limit works out as 5 for
  // a maximum of 65535 and 10 for 4294967295.
  return std::make_shared<ListOverrideField<ProfileTun>>(
      [member](const ProfileTun& tun) { return tunNumberTexts(tun.*member); },
      [member](const ProfileTun& tun, const QList<QString>& entries) {
        ProfileTun out = tun;
        out.*member = tunNumbersOf(entries);
        return out;
      },
      int(QString::number(max).size()),
      [key, min, max](const QString& entry, const AppLocalizations& messages) {
        // The key is captured rather than its label, so the label in the message is looked up in
        // the language of the `messages` given at the time of the check.
        return validateTunNumberEntry(entry, tunKeyLabel(key, messages), min, max, messages);
      });
}
std::optional<QString> tunCidrEntry(const QString& entry, const AppLocalizations& messages) {
  return validateCidr(entry, messages);
}

// The options row offers the controllers the core's capabilities accept, and the current one.
std::function<bool(const QString&)> tunCongestionAvailable(StateWatches& watches, const tk::BuildContext& context) {
  // Watched rather than read once, so that a change in the core's capabilities reaches the row.
  // The returned function outlives this call and therefore holds its own copy.
  const CoreCapabilities capabilities = watches.watch(context, coreCapabilitiesStateProvider);
  return [capabilities](const QString& name) { return capabilities.supportsTunCongestionController(name); };
}

// The record is filled by position: the keys come first, then the model.
TunRecord patchTun(const PatchClashConfig& patch) { return {patch.tunOverrideKeys, patch.tunOverride}; }
PatchClashConfig setPatchTun(const PatchClashConfig& patch, const TunRecord& record) {
  // Starts from a full copy, so the rest of the patch survives. Model and keys are replaced
  // together, as the keys tell which of the model's values are set.
  PatchClashConfig out = patch;
  out.tunOverride = record.model;
  out.tunOverrideKeys = record.keys;
  return out;
}
TunRecord profileTun(const ProfileOverrides& overrides) { return {overrides.tunOverrideKeys, overrides.tun}; }
// The same exchange for a profile, whose model member is called `tun` instead of `tunOverride`.
ProfileOverrides setProfileTun(const ProfileOverrides& overrides, const TunRecord& record) {
  ProfileOverrides out = overrides;
  out.tun = record.model;
  out.tunOverrideKeys = record.keys;
  return out;
}

// Holds no editing state, just the target, so the choice of constructor argument is all that
// separates the two specs.
class TunOverrideSpecImpl final : public TunOverrideSpec {
 public:
  explicit TunOverrideSpecImpl(std::shared_ptr<const Target> target) : _target(std::move(target)) {}

  std::shared_ptr<const Target> target() const override { return _target; }
  // Fewer keys than `fieldOf` handles: this list limits what can be added, while entries already
  // in a record still need a field to edit them.
  QList<TunOverrideKey> values() const override { return offeredTunOverrideKeys(); }
  const ProfileTun& defaults() const override {
    // Static because a reference is returned; it is a `ProfileTun` with its initial values.
    static const ProfileTun tun;
    return tun;
  }
  // Makes a new field on each call. A new key needs a case here as well as a label, or it ends at
  // the null return below.
  TunField fieldOf(TunOverrideKey key) const override {
    switch (key) {
      case T::mtu: return tunNumber(&ProfileTun::mtu, 1280, 65535);
      case T::congestionController:
        // The four names are the full set of options; `tunCongestionAvailable` then narrows them
        // to what the core supports.
        return std::make_shared<OptionsOverrideField<ProfileTun, QString>>(
            tunRead(&ProfileTun::congestionController), tunWrite(&ProfileTun::congestionController),
            std::vector<QString>{QStringLiteral("cubic"), QStringLiteral("reno"), QStringLiteral("bbr"),
                                 QStringLiteral("bbr3")},
            overrideOptionName<QString>, &tunCongestionAvailable);
      case T::strictRoute: return tunToggle(&ProfileTun::strictRoute);
      case T::routeAddress: return tunList(&ProfileTun::routeAddress, 64, &tunCidrEntry);
      case T::routeExcludeAddress: return tunList(&ProfileTun::routeExcludeAddress, 64, &tunCidrEntry);
      // Unlike the route lists, entries here need not be in CIDR form, so only the length limit of
      // 255 is given.
      case T::dnsHijack: return tunList(&ProfileTun::dnsHijack, 255);
      case T::udpTimeout: return tunNumber(&ProfileTun::udpTimeout, 1, kTunUdpTimeoutMax);
      case T::disableIcmpForwarding: return tunToggle(&ProfileTun::disableIcmpForwarding);
      case T::gso: return tunToggle(&ProfileTun::gso);
      case T::includeInterface: return tunList(&ProfileTun::includeInterface, 64);
      case T::excludeInterface: return tunList(&ProfileTun::excludeInterface, 64);
      // The upper bound is the largest unsigned 32-bit value, which is why these lists use 64-bit
      // integers. User IDs may be 0, whereas the port lists start at 1.
      case T::includeUid: return tunNumbers(key, &ProfileTun::includeUid, 0, 4294967295);
      case T::excludeUid: return tunNumbers(key, &ProfileTun::excludeUid, 0, 4294967295);
      case T::excludeSrcPort: return tunNumbers(key, &ProfileTun::excludeSrcPort, 1, 65535);
      case T::excludeDstPort: return tunNumbers(key, &ProfileTun::excludeDstPort, 1, 65535);
    }
    return nullptr;
  }
  QString label(TunOverrideKey key, const AppLocalizations& messages) const override { return tunKeyLabel(key, messages); }
  QString title(const AppLocalizations& messages) const override { return messages.tun(); }
  OverrideText description(TunOverrideKey key) const override {
    // No localizations are at hand here, so the English ones serve to find out whether the key has
    // a description. That depends on the key alone: the MTU yields an empty function,
    // "udp-timeout" one that looks its text up in the language shown.
    if (!tunKeyDescription(key, AppLocalizationsEn())) return {};
    return [key](const AppLocalizations& messages) { return tunKeyDescription(key, messages).value_or(QString()); };
  }
  NullStatusIllustration illustration() const override { return NullStatusIllustration::tun; }
  QList<QString> notesOf(StateWatches& watches, const tk::BuildContext& context, const QList<TunOverrideKey>& keys,
                         const AppLocalizations& messages) const override {
    // Returns before the watch, so a section without the route-exclude list does not depend on the
    // takeover state.
    if (!keys.contains(T::routeExcludeAddress)) return {};
    const AsyncValue<MitmTakeover> takeover = watches.watch(context, mitmTakeoverProvider);
    // Until the provider has a value there is no note, rather than a placeholder.
    return takeover.hasValue() ? tunTakeoverNotes(keys, takeover.value(), messages) : QList<QString>{};
  }

 private:
  std::shared_ptr<const Target> _target;
};

}  // namespace

// The spec for the app-wide patch: the two functions passed in let the generic target find the TUN
// part of the patch configuration.
std::shared_ptr<const TunOverrideSpec> appTunOverrideSpec() {
  return std::make_shared<TunOverrideSpecImpl>(std::make_shared<PatchOverrideTarget<TunOverrideKey, ProfileTun>>(
      &patchTun, &setPatchTun, [](const AppLocalizations& messages) { return messages.tunOverrideDesc(); }));
}

// The spec for one profile, whose ID goes to the target. The fields, labels and notes are the same
// as in the app-wide spec; the storage and the description text differ.
std::shared_ptr<const TunOverrideSpec> profileTunOverrideSpec(qint64 profileId) {
  return std::make_shared<TunOverrideSpecImpl>(std::make_shared<ProfileOverrideTarget<TunOverrideKey, ProfileTun>>(
      profileId, &profileTun, &setProfileTun, ProfileOverrideTarget<TunOverrideKey, ProfileTun>::Issues{},
      [](const AppLocalizations& messages) { return messages.profileTunSettingsDesc(); }));
}

}  // namespace ov

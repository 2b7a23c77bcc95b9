/*
 * Describes the DNS section to the generic override pages: which keys to show, which field edits
 * each, and how a record of model and keys is read from its store and written back. Small builder
 * functions pair a member pointer with a reader and a writer, and fieldOf picks one of them by
 * key. Both specs share DnsOverrideSpecImpl and differ in the target and the keys they get; the
 * profile's adds the YAML quick edit. Writers take a const value and return a new one.
 */
#include "app/features/dns/ui/dns_override_spec.h"

#include "app/common/validators/validators.h"
#include "app/features/dns/dns_keys.h"
#include "app/features/dns/ui/dns_policy_item.h"
#include "app/common/overrides/override_members.h"
#include "app/common/ui/overrides/override_fields.h"
#include "app/models/override_yaml.h"
#include "app/providers/mitm.h"

namespace ov {

namespace {

using K = DnsOverrideKey;
using DnsField = std::shared_ptr<const OverrideField<Dns>>;
using DnsRecord = OverrideRecord<DnsOverrideKey, Dns>;

template <class V>
std::function<V(const Dns&)> dnsRead(V Dns::*member) {
  return memberRead(member);
}
template <class V>
std::function<Dns(const Dns&, const V&)> dnsWrite(V Dns::*member) {
  return memberWrite(member);
}
// A member of the fallback filter; its other members stay.
template <class V>
std::function<V(const Dns&)> filterRead(V FallbackFilter::*member) {
  return [member](const Dns& dns) { return dns.fallbackFilter.*member; };
}
// Copies the whole Dns and replaces one nested member, so a change of geoipCode leaves geosite,
// ipcidr and the rest of the section untouched.
template <class V>
std::function<Dns(const Dns&, const V&)> filterWrite(V FallbackFilter::*member) {
  return [member](const Dns& dns, const V& value) {
    Dns out = dns;
    out.fallbackFilter.*member = value;
    return out;
  };
}

// Takes a bool member of Dns or of FallbackFilter. The if constexpr drops the branch that does not
// fit: dnsRead cannot take a FallbackFilter member, so a plain if would not compile.
template <class V>
DnsField dnsToggle(V member) {
  if constexpr (std::is_same_v<V, bool Dns::*>)
    return std::make_shared<ToggleOverrideField<Dns>>(dnsRead(member), dnsWrite(member));
  else
    return std::make_shared<ToggleOverrideField<Dns>>(filterRead(member), filterWrite(member));
}
DnsField dnsNumber(qint64 Dns::*member) {
  return std::make_shared<NumberOverrideField<Dns>>(dnsRead(member), dnsWrite(member));
}
// Every DNS text field accepts the empty text.
DnsField dnsText(std::function<QString(const Dns&)> read, std::function<Dns(const Dns&, const QString&)> write,
                 int maxLength, ConfigTextItem::Validator validator = {}) {
  return std::make_shared<TextOverrideField<Dns>>(std::move(read), std::move(write), maxLength, std::move(validator), true);
}
DnsField dnsList(DnsOverrideKey key, std::function<QList<QString>(const Dns&)> read,
                 std::function<Dns(const Dns&, const QList<QString>&)> write, int itemLength,
                 ListOverrideField<Dns>::ItemValidator itemValidator = {}) {
  // The description is a function of the messages, so its text follows the language passed when it
  // is called. A key without an editor text would give an empty string.
  return std::make_shared<ListOverrideField<Dns>>(
      std::move(read), std::move(write), itemLength, std::move(itemValidator),
      [key](const AppLocalizations& messages) { return dnsEditorDescription(key, messages).value_or(QString()); });
}
DnsField dnsPolicy(DnsOverrideKey key, DnsPolicy Dns::*member) {
  return std::make_shared<DnsPolicyField>(dnsRead(member), dnsWrite(member), [key](const AppLocalizations& messages) {
    return dnsEditorDescription(key, messages).value_or(QString());
  });
}
template <class T>
DnsField dnsOptions(T Dns::*member, std::vector<T> options, std::function<QString(const T&)> nameOf = overrideOptionName<T>) {
  return std::make_shared<OptionsOverrideField<Dns, T>>(dnsRead(member), dnsWrite(member), std::move(options),
                                                        std::move(nameOf));
}

std::optional<QString> dnsCidrItem(const QString& item, const AppLocalizations& messages) {
  return validateCidr(item, messages);
}

DnsRecord patchDns(const PatchClashConfig& patch) { return {patch.dnsOverrideKeys, patch.dns}; }
PatchClashConfig setPatchDns(const PatchClashConfig& patch, const DnsRecord& record) {
  // Starting from a copy keeps the patch's other settings. Model and keys go back together, as
  // patchDns reads them; writing the model alone would leave it beside the old key set.
  PatchClashConfig out = patch;
  out.dns = record.model;
  out.dnsOverrideKeys = record.keys;
  return out;
}
DnsRecord profileDns(const ProfileOverrides& overrides) { return {overrides.dnsOverrideKeys, overrides.dns}; }
ProfileOverrides setProfileDns(const ProfileOverrides& overrides, const DnsRecord& record) {
  ProfileOverrides out = overrides;
  out.dns = record.model;
  out.dnsOverrideKeys = record.keys;
  return out;
}

// The spec behind both DNS sections. The target decides where the record lives and _shownKeys
// which keys appear, while labels, help texts and fields depend on the key alone.
class DnsOverrideSpecImpl : public DnsOverrideSpec {
 public:
  DnsOverrideSpecImpl(std::shared_ptr<const Target> target, std::optional<QList<DnsOverrideKey>> shownKeys)
      : _target(std::move(target)), _shownKeys(std::move(shownKeys)) {}

  std::shared_ptr<const Target> target() const override { return _target; }
  QList<DnsOverrideKey> values() const override {
    // nullopt means every enumerator; a list, even an empty one, is taken as it is.
    if (_shownKeys) return *_shownKeys;
    const auto all = enumValues<DnsOverrideKey>();
    return QList<DnsOverrideKey>(all.begin(), all.end());
  }
  const Dns& defaults() const override {
    static const Dns dns;
    return dns;
  }
  // Builds a new field on each call, so callers cannot count on getting the same pointer twice.
  DnsField fieldOf(DnsOverrideKey key) const override {
    switch (key) {
      case K::enable: return dnsToggle(&Dns::enable);
      case K::listen: return dnsText(dnsRead(&Dns::listen), dnsWrite(&Dns::listen), 255, &validateListenAddress);
      case K::listenRoutingMark: return dnsNumber(&Dns::listenRoutingMark);
      case K::useHosts: return dnsToggle(&Dns::useHosts);
      case K::useSystemHosts: return dnsToggle(&Dns::useSystemHosts);
      case K::ipv6: return dnsToggle(&Dns::ipv6);
      case K::ipv6Timeout: return dnsNumber(&Dns::ipv6Timeout);
      case K::respectRules: return dnsToggle(&Dns::respectRules);
      case K::preferH3: return dnsToggle(&Dns::preferH3);
      case K::cacheAlgorithm:
        return dnsOptions(&Dns::cacheAlgorithm, {DnsCacheAlgorithm::lru, DnsCacheAlgorithm::arc});
      case K::cacheMaxSize: return dnsNumber(&Dns::cacheMaxSize);
      // The type is spelled out since T cannot be deduced from a lambda passed for
      // std::function<QString(const T&)>. The lambda shows the wire name instead of what
      // overrideOptionName would give.
      case K::enhancedMode:
        // "hosts" is no choice here.
        return dnsOptions<DnsMode>(&Dns::enhancedMode, {DnsMode::normal, DnsMode::fakeIp, DnsMode::redirHost},
                                   [](const DnsMode& mode) { return enumWire(mode); });
      case K::fakeIpRange:
        return dnsText(dnsRead(&Dns::fakeIpRange), dnsWrite(&Dns::fakeIpRange), 64, &validateCidr);
      case K::fakeIpRange6:
        return dnsText(dnsRead(&Dns::fakeIpRange6), dnsWrite(&Dns::fakeIpRange6), 64, &validateCidr);
      case K::fakeIpFilter: return dnsList(key, dnsRead(&Dns::fakeIpFilter), dnsWrite(&Dns::fakeIpFilter), 512);
      case K::fakeIpFilterMode:
        return dnsOptions(&Dns::fakeIpFilterMode,
                          {FakeIpFilterMode::blacklist, FakeIpFilterMode::whitelist, FakeIpFilterMode::rule});
      case K::fakeIpTtl: return dnsNumber(&Dns::fakeIpTtl);
      case K::defaultNameserver:
        return dnsList(key, dnsRead(&Dns::defaultNameserver), dnsWrite(&Dns::defaultNameserver), 2048);
      case K::nameserverPolicy: return dnsPolicy(key, &Dns::nameserverPolicy);
      case K::nameserver: return dnsList(key, dnsRead(&Dns::nameserver), dnsWrite(&Dns::nameserver), 2048);
      case K::fallback: return dnsList(key, dnsRead(&Dns::fallback), dnsWrite(&Dns::fallback), 2048);
      case K::fallbackLazyQuery: return dnsToggle(&Dns::fallbackLazyQuery);
      case K::proxyServerNameserver:
        return dnsList(key, dnsRead(&Dns::proxyServerNameserver), dnsWrite(&Dns::proxyServerNameserver), 2048);
      case K::proxyServerNameserverPolicy: return dnsPolicy(key, &Dns::proxyServerNameserverPolicy);
      case K::directNameserver:
        return dnsList(key, dnsRead(&Dns::directNameserver), dnsWrite(&Dns::directNameserver), 2048);
      case K::directNameserverFollowPolicy: return dnsToggle(&Dns::directNameserverFollowPolicy);
      case K::fallbackFilterGeoip: return dnsToggle(&FallbackFilter::geoip);
      case K::fallbackFilterGeoipCode:
        return dnsText(filterRead(&FallbackFilter::geoipCode), filterWrite(&FallbackFilter::geoipCode), 16);
      case K::fallbackFilterGeosite:
        return dnsList(key, filterRead(&FallbackFilter::geosite), filterWrite(&FallbackFilter::geosite), 128);
      // The one list here whose entries go through a validator; the others pass only a length.
      case K::fallbackFilterIpcidr:
        return dnsList(key, filterRead(&FallbackFilter::ipcidr), filterWrite(&FallbackFilter::ipcidr), 64, &dnsCidrItem);
      case K::fallbackFilterDomain:
        return dnsList(key, filterRead(&FallbackFilter::domain), filterWrite(&FallbackFilter::domain), 512);
    }
    // Reached only for a key without a case above. An enumerator added to DnsOverrideKey needs
    // one, or its field is null.
    return nullptr;
  }
  QString label(DnsOverrideKey key, const AppLocalizations& messages) const override { return dnsKeyLabel(key, messages); }
  QString title(const AppLocalizations&) const override { return QStringLiteral("DNS"); }
  OverrideText description(DnsOverrideKey key) const override {
    // Probes with the English texts just to learn whether help exists. The answer holds for every
    // language, since dnsKeyDescription decides by key: K::ipv6 gives an empty function here,
    // K::respectRules one that looks its text up in the messages passed later.
    if (!dnsKeyDescription(key, AppLocalizationsEn())) return {};
    return [key](const AppLocalizations& messages) { return dnsKeyDescription(key, messages).value_or(QString()); };
  }
  NullStatusIllustration illustration() const override { return NullStatusIllustration::dns; }
  QString sectionOf(DnsOverrideKey key, const AppLocalizations& messages) const override {
    return dnsKeyGroup(key, messages);
  }
  QList<QString> notesOf(StateWatches& watches, const tk::BuildContext& context, const QList<DnsOverrideKey>& keys,
                         const AppLocalizations& messages) const override {
    QList<QString> notes = dnsCoreNotes(keys, messages);
    const AsyncValue<MitmTakeover> takeover = watches.watch(context, mitmTakeoverProvider);
    // The core notes do not depend on the takeover, so they stand alone while the provider has no
    // value.
    if (!takeover.hasValue()) return notes;
    // Stays empty unless the group shows the nameserver policy; dnsTakeoverNotes then finds no
    // pattern in it and adds no policy lines, so these appear only under the group that holds the
    // map.
    DnsPolicy policy;
    if (keys.contains(K::nameserverPolicy))
      policy = selectModel(watches, context, std::static_pointer_cast<const OverrideModel<Dns>>(_target),
                           [](const Dns& dns) { return dns.nameserverPolicy; });
    return notes + dnsTakeoverNotes(keys, takeover.value(), policy, messages);
  }

 private:
  std::shared_ptr<const Target> _target;
  std::optional<QList<DnsOverrideKey>> _shownKeys;
};

// Has two bases: the spec shared with the app-wide section, and the quick edit that turns the
// record into YAML text and back.
class ProfileDnsOverrideSpec final : public DnsOverrideSpecImpl, public OverrideQuickEdit<DnsOverrideKey, Dns> {
 public:
  using DnsOverrideSpecImpl::DnsOverrideSpecImpl;
  QString overrideYaml(const Dns& model, const OrderedSet<DnsOverrideKey>& keys) const override {
    // The ov:: is needed: an unqualified call would find this member function first and recurse
    // without end.
    return ov::overrideYaml(model, keys);
  }
  DnsRecord applyOverrideYaml(const Dns& model, const QString& text) const override {
    DnsOverrideApplied applied = ov::applyOverrideYaml(model, text);
    return {applied.keys, applied.dns};
  }
  EditorSchema schema() const override { return EditorSchema::dns; }
};

}  // namespace

std::shared_ptr<const DnsOverrideSpec> appDnsOverrideSpec() {
  // Made once and shared by every caller, which works since the app-wide section has a single
  // target and the spec's own members do not change.
  static const std::shared_ptr<const DnsOverrideSpec> spec = std::make_shared<DnsOverrideSpecImpl>(
      std::make_shared<PatchOverrideTarget<DnsOverrideKey, Dns>>(
          &patchDns, &setPatchDns, [](const AppLocalizations& messages) { return messages.dnsOverrideDesc(); }),
      appDnsOverrideKeys());
  return spec;
}

std::shared_ptr<const DnsOverrideSpec> profileDnsOverrideSpec(qint64 profileId) {
  // Made anew per call because the profile id sits in the target. nullopt shows all keys, and the
  // last function picks the DNS part out of the profile's issues.
  return std::make_shared<ProfileDnsOverrideSpec>(
      std::make_shared<ProfileOverrideTarget<DnsOverrideKey, Dns>>(
          profileId, &profileDns, &setProfileDns,
          [](const CustomProfileIssues& issues) { return issues.dns; }),
      std::nullopt);
}

}  // namespace ov

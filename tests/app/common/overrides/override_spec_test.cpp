// The override framework's rules on a small DNS-like section kept in the settings patch: key
// names, groups, footers, adding, removing, writing and the quick-edit merge.

#include <gtest/gtest.h>

#include "app/common/exception.h"
#include "app/common/overrides/override_spec.h"
#include "app/models/override_yaml.h"
#include "tests/app/common/overrides/dns_quick_edit.h"
#include "app/providers/config.h"

namespace ov {
namespace {

using K = DnsOverrideKey;
using Record = OverrideRecord<K, Dns>;

// A value field that supplies only the inherited read and write pair. The tests here compare
// stored records and never mount a page, which is why build can hand back no row.
template <class V>
class MiniDnsField final : public ValueOverrideField<Dns, V> {
 public:
  using ValueOverrideField<Dns, V>::ValueOverrideField;
  OverrideRow build(std::shared_ptr<const OverrideModel<Dns>>, OverrideRow, OverrideText) const override {
    return nullptr;
  }
};

// Offers six keys; "enable" is a DNS key it does not offer.
class MiniDnsSpec final : public OverrideSpec<K, Dns>, public testing::DnsQuickEditOf {
 public:
  using Record = OverrideRecord<K, Dns>;
  // One static target serves every instance of this spec. It holds no record of its own: the
  // container passed to each read or write does, so tests with separate containers do not see each
  // other's entries.
  std::shared_ptr<const Target> target() const override {
    static const auto t = std::make_shared<PatchOverrideTarget<K, Dns>>(
        [](const PatchClashConfig& p) { return Record{p.dnsOverrideKeys, p.dns}; },
        [](const PatchClashConfig& p, const Record& r) {
          // Starts from a copy of the whole patch, so the settings outside this section survive
          // the write. Model and keys are replaced together, which keeps a key from being stored
          // without the value that belongs to it.
          PatchClashConfig out = p;
          out.dns = r.model;
          out.dnsOverrideKeys = r.keys;
          return out;
        },
        [](const AppLocalizations& m) { return m.dnsOverrideDesc(); });
    return t;
  }
  // The order here is the order in which the spec offers its keys. Its length also counts: with
  // one of the six already stored, addableKeys must return five.
  QList<K> values() const override {
    return {K::listen, K::ipv6, K::cacheMaxSize, K::nameserver, K::fallbackFilterGeoip, K::fallbackFilterDomain};
  }
  // Static because the method returns a reference, which must outlive the call. A key that is
  // added or removed takes its value from this object, for example 4096 for cacheMaxSize.
  const Dns& defaults() const override {
    static const Dns d;
    return d;
  }
  std::shared_ptr<const OverrideField<Dns>> fieldOf(K key) const override {
    // Every branch returns a field, so the result is never null. A key outside the six cases, such
    // as K::enable, lands in the default branch and gets the switch for enable.
    switch (key) {
      case K::listen: return textField(&Dns::listen);
      case K::ipv6: return flag([](const Dns& d) { return d.ipv6; }, [](Dns d, bool v) { d.ipv6 = v; return d; });
      case K::cacheMaxSize:
        return std::make_shared<MiniDnsField<qint64>>([](const Dns& d) { return d.cacheMaxSize; },
                                                      [](const Dns& d, const qint64& v) {
                                                        // The model arrives as a const reference, so the new
                                                        // value goes into a copy and the caller's model
                                                        // stays as it was.
                                                        Dns out = d;
                                                        out.cacheMaxSize = v;
                                                        return out;
                                                      });
      case K::nameserver:
        return std::make_shared<MiniDnsField<QList<QString>>>([](const Dns& d) { return d.nameserver; },
                                                              [](const Dns& d, const QList<QString>& v) {
                                                                Dns out = d;
                                                                out.nameserver = v;
                                                                return out;
                                                              });
      case K::fallbackFilterGeoip:
        return flag([](const Dns& d) { return d.fallbackFilter.geoip; },
                    [](Dns d, bool v) { d.fallbackFilter.geoip = v; return d; });
      case K::fallbackFilterDomain:
        return std::make_shared<MiniDnsField<QList<QString>>>([](const Dns& d) { return d.fallbackFilter.domain; },
                                                              [](const Dns& d, const QList<QString>& v) {
                                                                // The whole model is copied before the nested list
                                                                // is replaced, so the other members of
                                                                // fallbackFilter, geoip among them, are carried
                                                                // over.
                                                                Dns out = d;
                                                                out.fallbackFilter.domain = v;
                                                                return out;
                                                              });
      default:
        return flag([](const Dns& d) { return d.enable; }, [](Dns d, bool v) { d.enable = v; return d; });
    }
  }
  QString label(K key, const AppLocalizations&) const override { return enumWire(key); }
  QString title(const AppLocalizations&) const override { return QStringLiteral("DNS"); }
  OverrideText description(K key) const override {
    if (key == K::ipv6) return [](const AppLocalizations&) { return QStringLiteral("IPv6 help"); };
    if (key == K::nameserver) return [](const AppLocalizations&) { return QStringLiteral("Nameserver help"); };
    // An empty text stands for a key without help. The footer test relies on it: listen and
    // cacheMaxSize together must give no footer at all, not an empty one.
    return {};
  }
  NullStatusIllustration illustration() const override { return NullStatusIllustration::dns; }
  // Groups a key by whether its name has a parent. fallbackFilterGeoip has the parent
  // "fallback-filter" and goes under "Fallback filter"; listen has none and goes under the general
  // options header.
  QString sectionOf(K key, const AppLocalizations& m) const override {
    return keyParent(key) ? QStringLiteral("Fallback filter") : m.options();
  }


 private:
  static std::shared_ptr<const OverrideField<Dns>> flag(std::function<bool(const Dns&)> read,
                                                        std::function<Dns(Dns, bool)> write) {
    // Adapts a writer that takes the model by value to the field's signature with const
    // references; the by-value parameter is the copy that gets changed. The writer is captured by
    // copy because the field lives on after this function returns.
    return std::make_shared<MiniDnsField<bool>>(std::move(read),
                                                [write](const Dns& d, const bool& v) { return write(d, v); });
  }
  // Takes a pointer to member, so one function can serve any direct QString member of Dns. A
  // nested value such as fallbackFilter.domain cannot be reached this way and needs its own pair
  // of functions.
  static std::shared_ptr<const OverrideField<Dns>> textField(QString Dns::*member) {
    return std::make_shared<MiniDnsField<QString>>([member](const Dns& d) { return d.*member; },
                                                   [member](const Dns& d, const QString& v) {
                                                     Dns out = d;
                                                     out.*member = v;
                                                     return out;
                                                   });
  }
};

const AppLocalizationsEn kMessages;

TEST(OverrideKeyNames, ParentAndField) {
  struct Case {
    K key;
    std::optional<QString> parent;
    QString field;
  };
  // A hyphen alone does not split a name: "proxy-server-nameserver-policy" has no parent and stays
  // whole, while the geoip-code key splits into "fallback-filter" and "geoip-code" with the
  // hyphens kept in both halves.
  const Case cases[] = {
      {K::fallbackFilterGeoip, QStringLiteral("fallback-filter"), QStringLiteral("geoip")},
      {K::fallbackFilterGeoipCode, QStringLiteral("fallback-filter"), QStringLiteral("geoip-code")},
      {K::nameserver, std::nullopt, QStringLiteral("nameserver")},
      {K::proxyServerNameserverPolicy, std::nullopt, QStringLiteral("proxy-server-nameserver-policy")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(enumWire(c.key).toStdString());
    EXPECT_EQ(keyParent(c.key), c.parent);
    EXPECT_EQ(keyField(c.key), c.field);
  }
  // A second key type goes through the same two functions. The field part keeps its capitals,
  // "TLS", as the written name has them.
  EXPECT_EQ(keyParent(SnifferOverrideKey::sniffTls), QStringLiteral("sniff"));
  EXPECT_EQ(keyField(SnifferOverrideKey::sniffTls), QStringLiteral("TLS"));
}

TEST(OverrideGroups, SectionsOfKeepsTheOrderOfFirstKeys) {
  const MiniDnsSpec spec;
  const QString options = kMessages.options();
  const QString fallback = QStringLiteral("Fallback filter");
  struct Case {
    QList<K> keys;
    QList<OverrideGroup<K>> groups;
  };
  // A group is placed where its first key stands, and later keys join it even when another group's
  // key lies between. In the third case geoip opens the fallback group, listen opens the options,
  // and then domain and ipv6 each go back to the group already open.
  const Case cases[] = {
      {{}, {}},
      {{K::listen, K::ipv6}, {{options, {K::listen, K::ipv6}}}},
      {{K::fallbackFilterGeoip, K::listen, K::fallbackFilterDomain, K::ipv6},
       {{fallback, {K::fallbackFilterGeoip, K::fallbackFilterDomain}}, {options, {K::listen, K::ipv6}}}},
      {{K::listen, K::fallbackFilterDomain, K::nameserver},
       {{options, {K::listen, K::nameserver}}, {fallback, {K::fallbackFilterDomain}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(spec.sectionsOf(kMessages, c.keys), c.groups);
}

TEST(OverrideGroups, FooterJoinsTheKeysHelpTexts) {
  const MiniDnsSpec spec;
  struct Case {
    QList<K> keys;
    std::optional<QString> footer;
  };
  // The help texts follow the order of the given keys, not that of values(): nameserver comes
  // before ipv6 in the last case, so its help comes first. listen stands between them without help
  // and leaves no blank line.
  const Case cases[] = {
      {{}, std::nullopt},
      {{K::listen, K::cacheMaxSize}, std::nullopt},
      {{K::ipv6}, QStringLiteral("IPv6 help")},
      {{K::nameserver, K::listen, K::ipv6}, QStringLiteral("Nameserver help\nIPv6 help")},
  };
  for (const Case& c : cases) EXPECT_EQ(spec.footerOf(c.keys, kMessages), c.footer);
}

// The section as the patch stores it.
class OverridePatchTest : public ::testing::Test {
 protected:
  Record stored() { return spec.target()->read(container); }
  // Writes the provider directly, past the spec, so a test can start from a state that adding keys
  // would not produce, such as changed values with an empty key set.
  void store(const Record& r) {
    container.notifier(patchClashConfigProvider).update([&](PatchClashConfig p) {
      p.dns = r.model;
      p.dnsOverrideKeys = r.keys;
      return p;
    });
  }
  // googletest builds a new fixture for each test, so entries stored in this container by one test
  // do not reach the next.
  ProviderContainer container;
  MiniDnsSpec spec;
};

TEST_F(OverridePatchTest, AddedKeyStartsAtItsDefaultWhateverWasStored) {
  Dns dns;
  dns.cacheMaxSize = 1;
  dns.ipv6 = true;
  // The model holds 1 and true while no key is stored. Adding cacheMaxSize must replace the 1 with
  // 4096, and the leftover true of ipv6 must last only until ipv6 is added itself.
  store({{}, dns});
  spec.addKey(container, K::cacheMaxSize);
  EXPECT_EQ(stored().keys, OrderedSet<K>({K::cacheMaxSize}));
  EXPECT_EQ(stored().model.cacheMaxSize, 4096);
  EXPECT_TRUE(stored().model.ipv6);  // a key not added keeps what the model held
  spec.addKey(container, K::ipv6);
  EXPECT_EQ(stored().keys.items(), QList<K>({K::cacheMaxSize, K::ipv6}));
  EXPECT_FALSE(stored().model.ipv6);
}

TEST_F(OverridePatchTest, RemovedKeyGoesBackToItsDefault) {
  spec.addKey(container, K::listen);
  spec.addKey(container, K::nameserver);
  spec.addKey(container, K::fallbackFilterDomain);
  const auto target = spec.target();
  // modelWriter joins a target with a function that makes the new model, and the result is then
  // called with the container and the value. Both keys get values other than their defaults here,
  // otherwise the reset below would prove nothing.
  modelWriter<Dns, QString>(target, [](const Dns& d, const QString& v) { Dns o = d; o.listen = v; return o; })(
      container, QStringLiteral("0.0.0.0:1053"));
  modelWriter<Dns, QList<QString>>(target, [](const Dns& d, const QList<QString>& v) {
    Dns o = d;
    o.fallbackFilter.domain = v;
    return o;
  })(container, {QStringLiteral("example.org")});
  EXPECT_EQ(stored().model.listen, QStringLiteral("0.0.0.0:1053"));

  // Removes a plain and a nested key in one call. Only these two may go back to their defaults;
  // nameserver, added between them, must keep both its key and its value.
  spec.removeKeys(container, {K::listen, K::fallbackFilterDomain});
  EXPECT_EQ(stored().keys.items(), QList<K>({K::nameserver}));
  EXPECT_EQ(stored().model.listen, QString());
  EXPECT_TRUE(stored().model.fallbackFilter.domain.isEmpty());
  EXPECT_EQ(stored().model.nameserver, Dns().nameserver);

  // Adding the key again must not bring back the address written before the removal.
  spec.addKey(container, K::listen);
  EXPECT_EQ(stored().model.listen, QString());
}

TEST_F(OverridePatchTest, WritingTheCurrentValueStoresNothing) {
  spec.addKey(container, K::ipv6);
  int changes = 0;
  // The listener is attached after addKey, so the change made by adding the key is not counted and
  // the count starts from zero.
  auto sub = container.listen(patchClashConfigProvider, [&](const auto&, const auto&) { ++changes; });
  const auto writeIpv6 =
      modelWriter<Dns, bool>(spec.target(), [](const Dns& d, const bool& v) { Dns o = d; o.ipv6 = v; return o; });
  // ipv6 is already false after being added, so this write leaves the record equal and the
  // listener must not run. Writing true next is a real change and brings the count to 1.
  writeIpv6(container, false);
  EXPECT_EQ(changes, 0);
  writeIpv6(container, true);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(stored().keys.items(), QList<K>({K::ipv6}));  // a write never touches the keys
}

TEST_F(OverridePatchTest, StoredKeyTheSpecDoesNotOfferIsKeptAndNotShown) {
  Dns dns;
  dns.enable = true;
  // K::enable is stored although values() does not list it, as a patch might hold a key this spec
  // knows nothing about.
  store({{K::enable, K::ipv6}, dns});
  const Record r = stored();
  EXPECT_EQ(spec.shownKeys(r.keys), QList<K>({K::ipv6}));
  EXPECT_FALSE(spec.addableKeys(r.keys).contains(K::enable));
  // Of the six offered keys only ipv6 is taken, so five remain. The stored enable key must not
  // lower the count, since it was never among the six.
  EXPECT_EQ(spec.addableKeys(r.keys).size(), spec.values().size() - 1);

  // Both operations rewrite the stored record, and neither may drop the key that is not offered.
  // enable keeps its first place, and listen is appended after it.
  spec.removeKeys(container, {K::ipv6});
  spec.addKey(container, K::listen);
  EXPECT_EQ(stored().keys.items(), QList<K>({K::enable, K::listen}));
  EXPECT_TRUE(stored().model.enable);
}

TEST(OverrideQuickEditMerge, Cases) {
  const MiniDnsSpec spec;
  // Shared starting model for most cases. It holds values for both ipv6 and listen, even in the
  // case where only ipv6 is a stored key.
  Dns ipv6On;
  ipv6On.ipv6 = true;
  ipv6On.listen = QStringLiteral(":53");
  struct Case {
    const char* name;
    Record current;
    QString opening;  // none: the spec's text of the current record
    QString edited;
    QList<K> keys;
    std::function<void(const Dns&)> check;
  };
  // The merge compares the keys of the opening text with those of the edited one: a key in the
  // first but not in the second is removed, and a key only in the second is added. The last case
  // needs the repair because YAML reads "ipv6:true" as a single string, not as a map.
  const Case cases[] = {
      {"a nested key alone",
       {{}, Dns()},
       {},
       QStringLiteral("fallback-filter:\n  geoip: false\n"),
       {K::fallbackFilterGeoip},
       [](const Dns& d) { EXPECT_FALSE(d.fallbackFilter.geoip); }},
      {"a deleted line resets its key",
       {{K::listen, K::ipv6}, ipv6On},
       {},
       QStringLiteral("listen: ':53'\n"),
       {K::listen},
       [](const Dns& d) {
         // The generated opening text showed both keys and the edit kept only listen, so ipv6
         // loses its key and falls from true back to its default.
         EXPECT_FALSE(d.ipv6);
         EXPECT_EQ(d.listen, QStringLiteral(":53"));
       }},
      {"a new line adds its key with the written value",
       {{K::ipv6}, ipv6On},
       {},
       QStringLiteral("ipv6: true\ncache-max-size: 10\n"),
       {K::ipv6, K::cacheMaxSize},
       [](const Dns& d) { EXPECT_EQ(d.cacheMaxSize, 10); }},
      {"keys the opening text did not show stay",
       {{K::listen, K::ipv6}, ipv6On},
       QStringLiteral("listen: ':53'\n"),
       QStringLiteral("listen: ':54'\n"),
       {K::listen, K::ipv6},
       [](const Dns& d) {
         // The opening text named only listen, so the absence of ipv6 from the edit does not count
         // as a deletion. Its key and its true value both stay.
         EXPECT_TRUE(d.ipv6);
         EXPECT_EQ(d.listen, QStringLiteral(":54"));
       }},
      {"an empty text removes every key it had shown",
       {{K::listen, K::ipv6}, ipv6On},
       {},
       QString(),
       {},
       [](const Dns& d) {
         // An empty text is accepted as a map without keys. Both keys had been shown, so both are
         // removed and their values reset.
         EXPECT_FALSE(d.ipv6);
         EXPECT_EQ(d.listen, QString());
       }},
      {"a relaxed repair reads a missing space after the colon",
       {{}, Dns()},
       {},
       QStringLiteral("ipv6:true\n"),
       {K::ipv6},
       [](const Dns& d) { EXPECT_TRUE(d.ipv6); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null opening, left by {} in the table, means the text is generated from the current
    // record. An empty string that is not null would be used as it stands, as an opening that
    // showed no keys.
    const QString opening = c.opening.isNull() ? spec.overrideYaml(c.current.model, c.current.keys) : c.opening;
    // The spec is passed twice because MiniDnsSpec plays both parts: it is the override spec and,
    // through DnsQuickEditOf, also the quick edit that reads the YAML.
    const Record merged = quickEditMerge<K, Dns>(spec, spec, c.current, opening, c.edited);
    EXPECT_EQ(merged.keys.items(), c.keys);
    c.check(merged.model);
  }
}

TEST(OverrideQuickEditMerge, RefusedTextsNameTheirFault) {
  const MiniDnsSpec spec;
  const Record current{{K::ipv6}, Dns()};
  const QString opening = spec.overrideYaml(current.model, current.keys);
  struct Case {
    QString edited;
    QString message;
  };
  // One fault for each level: a key with an unknown name, a known parent whose value is not a map,
  // and a document whose root is a list.
  const Case cases[] = {
      {QStringLiteral("foo: 1\n"), QStringLiteral("Unknown DNS key: foo")},
      {QStringLiteral("fallback-filter: true\n"), QStringLiteral("fallback-filter must be a map")},
      {QStringLiteral("- a\n- b\n"), QStringLiteral("The override must be a map of DNS keys")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edited.toStdString());
    try {
      // The merged record is dropped because only the exception matters. Reaching the next line
      // means that the text was accepted; an exception of another type is not caught here and
      // makes googletest fail the test.
      quickEditMerge<K, Dns>(spec, spec, current, opening, c.edited);
      ADD_FAILURE() << "accepted";
    } catch (const MessageException& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace ov

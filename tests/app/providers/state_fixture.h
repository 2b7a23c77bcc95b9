/*
 * Supplies one ready state for tests of derived providers. Builder functions make the groups and
 * the profile as plain values; the fixture's constructor writes them into a container, after which
 * a test reads derived providers and varies the input through the mode and delay helpers. The
 * fixture must be alive as long as its container is used, since it also keeps the fake clock
 * installed.
 */
#pragma once

// A running profile for the derived-state tests: the core's groups (a selector holding a
// URL-test group and a reject entry, a hidden group, one without the hidden flag, and two
// member-less selectors whose stored picks point at each other), the current profile with its
// picks, and the fake clock.

#include <QList>
#include <QString>

#include "app/common/clock.h"
#include "app/models/common/group.h"
#include "app/models/profile.h"
#include "app/models/test_url.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/delay.h"
#include "app/providers/profile_state.h"

namespace ov::testing {

inline Proxy member(const QString& name, const QString& type) { return Proxy{name, type, std::nullopt, std::nullopt}; }

// hidden is false unless given, so a test of the missing flag has to pass nullopt explicitly, as
// NoFlag does.
inline Group group(const QString& name, GroupType type, QList<Proxy> all, std::optional<bool> hidden = false,
                   std::optional<QString> now = std::nullopt, std::optional<QString> testUrl = std::nullopt) {
  Group g;
  g.name = name;
  g.type = type;
  g.all = std::move(all);
  g.hidden = hidden;
  g.now = std::move(now);
  g.testUrl = std::move(testUrl);
  return g;
}

inline const QString kAutoUrl = QStringLiteral("http://auto.test/204");

inline QList<Group> fixtureGroups() {
  Proxy autoMember = member(QStringLiteral("Auto"), QStringLiteral("URLTest"));
  autoMember.now = QStringLiteral("JP-2");  // the core reports nested picks; shown lists drop them
  return {
      group(QStringLiteral("Proxy"), GroupType::Selector,
            {member(QStringLiteral("HK-1"), QStringLiteral("Shadowsocks")),
             member(QStringLiteral("JP-2"), QStringLiteral("Vmess")), autoMember,
             member(QStringLiteral("REJECT"), QStringLiteral("Reject"))},
            false, QStringLiteral("HK-1")),
      group(QStringLiteral("Auto"), GroupType::URLTest,
            {member(QStringLiteral("HK-1"), QStringLiteral("Shadowsocks")),
             member(QStringLiteral("JP-2"), QStringLiteral("Vmess"))},
            false, QStringLiteral("JP-2"), kAutoUrl),
      group(QStringLiteral("Hidden"), GroupType::Selector, {member(QStringLiteral("HK-1"), QStringLiteral("Shadowsocks"))},
            true),
      group(QStringLiteral("NoFlag"), GroupType::Selector, {member(QStringLiteral("JP-2"), QStringLiteral("Vmess"))},
            std::nullopt),
      group(QStringLiteral("A"), GroupType::Selector, {}),
      group(QStringLiteral("B"), GroupType::Selector, {}),
  };
}

inline Profile fixtureProfile() {
  Profile p;
  p.id = 7;
  p.type = ProfileType::url;
  p.label = QStringLiteral("Main");
  p.url = QStringLiteral("https://sub.example.test/main");
  // This stored pick differs from the group's reported HK-1, so a test can tell which of the two a
  // selector uses.
  p.selectedMap.insert(QStringLiteral("Proxy"), QStringLiteral("Auto"));
  p.selectedMap.insert(QStringLiteral("Auto"), QStringLiteral("HK-1"));  // the core's own choice wins
  // A leads to B and B back to A, so code that follows picks has to end on a loop.
  p.selectedMap.insert(QStringLiteral("A"), QStringLiteral("B"));
  p.selectedMap.insert(QStringLiteral("B"), QStringLiteral("A"));
  p.unfoldSet.insert(QStringLiteral("Proxy"));
  p.currentGroupName = QStringLiteral("Proxy");
  return p;
}

class StateFixture {
 public:
  // Members are destroyed in reverse: the container first, while the fake clock is still
  // installed, and the clock itself last.
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  ProviderContainer container;

  StateFixture() {
    container.notifier(groupsProvider).setValue(fixtureGroups());
    container.notifier(profilesProvider).setValue({fixtureProfile()});
    // Must equal the id in fixtureProfile, or the current id would match no profile.
    container.notifier(currentProfileIdProvider).setValue(7);
  }
  // Changes only the mode; the rest of the config passes through unchanged.
  void setMode(Mode mode) {
    container.notifier(patchClashConfigProvider).update([mode](PatchClashConfig p) {
      p.mode = mode;
      return p;
    });
  }
  void setDelays(const QString& url, const QList<std::pair<QString, std::optional<qint64>>>& delays) {
    QList<Delay> list;
    // A delay of nullopt is passed on as an entry without a value, not left out.
    for (const auto& [name, value] : delays) list.append(Delay{name, url, value, {}});
    container.notifier(delayDataSourceProvider).setDelays(list);
  }
};

}  // namespace ov::testing

#pragma once

// The custom rules and dialers pages over the real tables of one custom profile: the container
// has the storage set, so rules, groups, proxies and dialers follow the database and every edit
// is written there. Pages are pushed over a root page so that back can leave them.

#include "app/common/indexing.h"
#include "app/common/snowflake.h"
#include "app/database/custom_proxies_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/copy_values.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/profile_state.h"
#include "tests/app/features/profiles_ui/profiles_view_fixture.h"
#include "tests/support/pending_page.h"

namespace ov::test {

class CustomRulesViewTest : public ProfilesViewTest {
 protected:
  CustomRulesViewTest() {
    // Ids come from the fake clock: it never starts behind where an earlier test left it.
    clock.setWallMicros(std::max(RealClock().nowMicros(), wallReached()));
    auto environment = container().read(profilesEnvironmentProvider);
    profilesBinding = ProviderSubscription();
    globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
        profilesEnvironmentProvider.overrideWithValue(environment),
        copyStorageProvider.overrideWithValue(CopyStorage{database.get(), profiles.get()})}));
    profilesBinding = bindProfilesCopy(container(), *profiles);
    // As the start-up does: the shared custom proxies reach the container from their copy.
    proxiesBinding = bindCopy(container(), customProxiesProvider, *customProxies, [](const auto& v) { return v; });
    providersBinding = bindCopy(container(), clashProvidersProvider, *providers, [](const auto& v) { return v; });
  }
  ~CustomRulesViewTest() override {
    wallReached() = clock.nowMicros();
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    settle();
    proxiesBinding = ProviderSubscription();
    providersBinding = ProviderSubscription();
  }
  static qint64& wallReached() {
    static qint64 micros = 0;
    return micros;
  }

  qint64 customProfile() {
    Profile p = Profile::custom(QStringLiteral("Mine"));
    action().putProfile(p);
    settle();
    return p.id;
  }
  // Stores the lines as the profile's rules, the first line first.
  void storeRules(qint64 id, const QList<QString>& lines) {
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
      const QList<Rule> all = storedRules(id);
      Rule rule = Rule::parse(lines[i]).autoOrder(all.isEmpty() ? std::nullopt : all[0].order);
      await(database->run([rule, id](SqliteConnection& c) { RulesDao::putRule(c, rule, id); }));
    }
  }
  QList<Rule> storedRules(qint64 id) {
    return await(database->readApart([id](SqliteConnection& c) { return RulesDao::queryProfileRules(c, id); }));
  }
  QList<QString> storedLines(qint64 id) {
    QList<QString> out;
    for (const Rule& r : storedRules(id)) out.append(r.rawValue());
    return out;
  }
  // Groups of the profile, in the given order, each a name, a type and its member names.
  void storeGroups(qint64 id, const QList<std::tuple<QString, GroupType, QList<QString>>>& groups) {
    QList<ProxyGroup> out;
    std::optional<QString> last;
    for (const auto& [name, type, members] : groups) {
      ProxyGroup g;
      g.profileId = id;
      g.id = Snowflake::buildId();
      g.name = name;
      g.type = type;
      g.proxies = members;
      g.order = indexing().generateKeyBetween(last, std::nullopt);
      last = g.order;
      out.append(g);
    }
    await(database->run([id, out](SqliteConnection& c) { ProxyGroupsDao::setProfileGroupsWithBatch(c, id, out); }));
  }
  // Custom proxies in the given order, each with its id, name and type.
  void storeProxies(const QList<std::tuple<qint64, QString, QString>>& proxies) {
    QList<CustomProxy> out;
    std::optional<QString> last;
    for (const auto& [pid, name, type] : proxies) {
      CustomProxy p = CustomProxy::fromDefinition(
          Json{{"name", name.toStdString()}, {"type", type.toStdString()}, {"server", "127.0.0.1"}, {"port", 1080}}, pid);
      p.order = indexing().generateKeyBetween(last, std::nullopt);
      last = p.order;
      out.append(p);
    }
    await(database->run([out](SqliteConnection& c) { CustomProxiesDao::putAllWithBatch(c, out); }));
    await(customProxies->refresh());
  }
  void storeDialer(qint64 id, qint64 proxyId, const QString& target) {
    await(database->run([=](SqliteConnection& c) { ProxyDialersDao::set(c, id, proxyId, target); }));
  }
  OrderedMap<qint64, QString> storedDialers(qint64 id) {
    const QList<ProxyDialer> rows =
        await(database->readApart([id](SqliteConnection& c) { return ProxyDialersDao::query(c, id); }));
    OrderedMap<qint64, QString> out;
    for (const ProxyDialer& d : rows) out.insert(d.proxyId, d.target);
    return out;
  }

  void push(tk::WidgetRef page, const QString& shownTitle, tk::Brightness brightness = tk::Brightness::light) {
    mount(pendingProfilePage(QStringLiteral("Hub")), brightness);
    tk::BuildContext* root = tavik::rootNavigatorKey()->currentContext();
    ASSERT_TRUE(root);
    tavik::BaseNavigator::push<bool>(*root, std::move(page));
    ASSERT_TRUE(pumpUntil([&] { return showsText(shownTitle); })) << probe.describe();
    step();
  }
  void step() {
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
    tester.render();
    tester.pumpAndSettle();
  }

  ProviderSubscription proxiesBinding, providersBinding;
};

}  // namespace ov::test

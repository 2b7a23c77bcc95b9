// What the custom proxies page derives from the stored list: matches, "Select all", the
// re-apply test on leaving, and the question before a delete.

#include "app/features/custom_profile/custom_proxies_list.h"

#include <gtest/gtest.h>

#include "app/l10n/locale.h"
#include "tests/app/common/task_runner.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// The order key is built from the id, so id 1 gets "a1" and lists written by rising id are also in
// key order. Tests that need another order change the key or the position themselves.
CustomProxy listed(qint64 id, const char* name, const char* type = "ss", const char* server = "s.example") {
  CustomProxy p = CustomProxy::fromDefinition(Json{{"name", name}, {"type", type}, {"server", server}, {"port", 1}}, id);
  p.order = QStringLiteral("a%1").arg(id);
  return p;
}

// Returns a set, so the search cases compare which proxies match and not their order.
QSet<qint64> idsIn(const QList<CustomProxy>& list) {
  QSet<qint64> out;
  for (const CustomProxy& p : list) out.insert(p.id);
  return out;
}

TEST(CustomProxiesList, SearchAndSelectAllGoByTheVisibleProxies) {
  const QList<CustomProxy> proxies{listed(1, "Tokyo"), listed(2, "Osaka", "vmess"), listed(3, "Nagoya", "ss", "n.jp")};
  // Each word must be found, but in any of name, type or server, ignoring case and outer spaces.
  // "o ss" finds all three, as every name has an "o" and "vmess" contains "ss"; "ky ss" leaves
  // only Tokyo.
  const struct {
    const char* query;
    QSet<qint64> visible;
  } cases[] = {{"", {1, 2, 3}}, {"  tokyo ", {1}}, {"VMESS", {2}}, {"n.jp", {3}}, {"o ss", {1, 2, 3}}, {"ky ss", {1}},
               {"none", {}}};
  for (const auto& c : cases)
    EXPECT_EQ(idsIn(visibleCustomProxies(proxies, SearchQuery(QString::fromUtf8(c.query)))), c.visible) << c.query;

  // Visible proxies 1 and 3 are not all selected, so both become selected and the hidden one goes.
  EXPECT_EQ(selectAllCustomProxies({2}, {proxies[0], proxies[2]}), (QSet<qint64>{1, 3})) << "hidden 2 is dropped";
  // When every visible proxy is already selected the action clears the selection, including the
  // hidden 2.
  EXPECT_EQ(selectAllCustomProxies({1, 3, 2}, {proxies[0], proxies[2]}), QSet<qint64>{}) << "all visible: none";
  EXPECT_EQ(selectedCustomProxies({1, 9}, proxies), QSet<qint64>{1}) << "a deleted id no longer counts";
}

TEST(CustomProxiesList, OnlyWhatTheCoreReadsCountsAsAChange) {
  const QList<CustomProxy> before{listed(1, "a"), listed(2, "b")};
  QList<CustomProxy> emptyRows = before;
  // The definition and order key stay the same, so this difference alone must not count as a
  // change.
  emptyRows[0].emptyOptions = {ProxyField::tfo};
  QList<CustomProxy> reordered{before[1], before[0]};
  QList<CustomProxy> rekeyed = before;
  // The key goes from "a2" to "z" while the position stays the same; a new key counts even then.
  rekeyed[1].order = u"z"_s;
  QList<CustomProxy> edited = before;
  edited[0].definition["port"] = 2;
  const struct {
    const char* what;
    QList<CustomProxy> after;
    bool changed;
  } cases[] = {{"the same", before, false},     {"empty option rows", emptyRows, false},
               {"reordered", reordered, true},   {"a new order key", rekeyed, true},
               {"an edited definition", edited, true}, {"one removed", {before[0]}, true},
               {"none left", {}, true}};
  for (const auto& c : cases) EXPECT_EQ(customProxiesChanged(before, c.after), c.changed) << c.what;
}

TEST(CustomProxiesList, TheDeleteQuestionNamesTheProfilesStillUsingTheProxies) {
  const AppLocalizations t = currentAppLocalizations();
  // Ids 1 and 3 share the name "a", so deleting both must ask about that name once.
  const QList<CustomProxy> proxies{listed(1, "a"), listed(2, "b"), listed(3, "a"), listed(4, "c")};
  QList<QSet<QString>> asked;
  // Builds a lookup that records the names it is asked for and answers with fixed profiles. The
  // inner lambda is a coroutine whose captures live in the lambda object, so that object must
  // outlive the running task.
  auto usersOf = [&asked](QList<Profile> answer) -> ProxyUsersLookup {
    return [&asked, answer](QSet<QString> names) -> QCoro::Task<QList<Profile>> {
      asked.append(names);
      co_return answer;
    };
  };
  // Runs the task on the event loop until it is done. A failed task yields "failed", which matches
  // no expected text.
  auto ask = [&](QSet<qint64> ids, QList<Profile> users) {
    Outcome<QString> out;
    watch(customProxiesDeleteMessage(proxies, std::move(ids), u"fallback"_s, usersOf(std::move(users)), t), &out);
    EXPECT_TRUE(turnLoopUntilDone(out));
    return out.value.value_or(u"failed"_s);
  };
  EXPECT_EQ(ask({1, 3, 2}, {}), u"fallback"_s);
  EXPECT_EQ(asked.last(), (QSet<QString>{u"a"_s, u"b"_s}));
  Profile home = Profile::normal(u"Home"_s), work = Profile::normal(u"Work"_s);
  EXPECT_EQ(ask({3, 2, 1}, {home, work}),
            u"a, b is still used by Home, Work, which will not work properly once it is deleted. Are you sure you want "
            u"to delete it?"_s);
  asked.clear();
  // The lookup would answer with Home, but id 9 is not in the list, so there is no name to ask
  // about and the lookup is not called.
  EXPECT_EQ(ask({9}, {home}), u"fallback"_s) << "a deleted id names nothing";
  EXPECT_TRUE(asked.isEmpty());
}

}  // namespace
}  // namespace ov::testing

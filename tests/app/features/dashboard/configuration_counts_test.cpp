// The counts of the applied configuration: reading the written file (its size cap and its
// failures), where the counts come from and how often the file is read, the stats with the
// external providers, and which of a view's overlapping loads wins.
#include "app/features/dashboard/configuration_counts.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>

#include "tests/app/providers/log_capture.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

class ConfigFileTest : public ::testing::Test {
 protected:
  QString write(const QByteArray& bytes, const QString& name = u"config.yaml"_s) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
  }
  // A small configuration padded with a comment to exactly `size` bytes.
  QString writeSized(qint64 size) {
    QByteArray bytes = "proxy-groups:\n  - {name: a}\n  - {name: b}\nproxies:\n  - {name: p}\nrules:\n  - MATCH,a\n  - MATCH,b\n  - MATCH,c\n#";
    bytes.append(QByteArray(size - bytes.size() - 1, 'x'));
    bytes.append('\n');
    EXPECT_EQ(bytes.size(), size);
    return write(bytes);
  }
  QTemporaryDir dir;
};

TEST_F(ConfigFileTest, CountsUpToEightMebibytesAndReadsNothingLarger) {
  EXPECT_EQ(countConfigFile(writeSized(kConfigCountsMaxFileBytes)), (AppliedConfigCounts{2, 1, 3}));
  EXPECT_EQ(kConfigCountsMaxFileBytes, 8'388'608);
  EXPECT_EQ(countConfigFile(writeSized(kConfigCountsMaxFileBytes + 1)), std::nullopt);
  // Past the cap nothing is parsed: invalid text there is no failure either.
  QByteArray broken(kConfigCountsMaxFileBytes + 1, '\xff');
  EXPECT_EQ(countConfigFile(write(broken)), std::nullopt);
}

TEST_F(ConfigFileTest, ListsOnlyCount) {
  const struct {
    const char* yaml;
    AppliedConfigCounts counts;
  } cases[] = {
      {"proxy-groups: [{name: g}]\nproxies: [{name: a}, {name: b}]\nrules: ['MATCH,g']\n", {1, 2, 1}},
      {"rules:\n  a: MATCH,g\n", {0, 0, 0}},  // a map of rules is no list
      {"- proxy-groups\n- proxies\n", {0, 0, 0}},  // a bare list is counted as an empty map
      {"just text\n", {0, 0, 0}},
      {"", {0, 0, 0}},
      {"proxies: 3\nproxy-groups: null\n", {0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(countConfigFile(write(c.yaml)), c.counts) << c.yaml;
}

TEST_F(ConfigFileTest, AMissingFileTextNotUtf8OrBrokenYamlFail) {
  EXPECT_ANY_THROW(countConfigFile(dir.filePath(u"absent.yaml"_s)));
  EXPECT_ANY_THROW(countConfigFile(write("proxies: [\xff\xfe]\n")));
  EXPECT_ANY_THROW(countConfigFile(write("proxies: [a, b\nrules: }\n")));
}

class ConfigCountsSourceTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    path = writeSized(4096);
    source.appliedMd5 = [this] { return md5; };
    source.appliedCounts = [this] { return applied; };
    source.configFilePath = [this] { return path; };
    source.countFile = [this](QString p) {
      ++reads;
      return countConfigFile(p);
    };
  }
  // waitFor does not return when the awaited task throws: the failure comes back as a flag.
  std::optional<AppliedConfigCounts> load() {
    bool failed = false;
    auto counts = QCoro::waitFor([](ConfigCountsSource& from, bool& failure) -> QCoro::Task<std::optional<AppliedConfigCounts>> {
      try {
        co_return co_await from.load();
      } catch (...) {
        failure = true;
      }
      co_return std::nullopt;
    }(source, failed));
    if (failed) throw std::runtime_error("load failed");
    return counts;
  }

  ConfigCountsSource source;
  QString path;
  std::optional<QString> md5;
  std::optional<AppliedConfigCounts> applied;
  std::atomic<int> reads = 0;
};

TEST_F(ConfigCountsSourceTest, AnApplyInThisProcessGivesTheCountsWithoutReadingTheFile) {
  applied = AppliedConfigCounts{7, 8, 9};
  md5 = u"a"_s;
  EXPECT_EQ(source.cached(), applied);
  EXPECT_EQ(load(), applied);
  EXPECT_EQ(reads, 0);
}

TEST_F(ConfigCountsSourceTest, AFileReadIsKeptWhileTheAppliedMd5StaysTheSame) {
  md5 = u"a"_s;  // a resumed core: the MD5 is known, the counts are not
  EXPECT_EQ(source.cached(), std::nullopt);
  EXPECT_EQ(load(), (AppliedConfigCounts{2, 1, 3}));
  EXPECT_EQ(reads, 1);
  // A second state and every rebuild take it from memory.
  EXPECT_EQ(source.cached(), (AppliedConfigCounts{2, 1, 3}));
  EXPECT_EQ(load(), (AppliedConfigCounts{2, 1, 3}));
  EXPECT_EQ(reads, 1);
  // Another configuration applied: the file is read again.
  md5 = u"b"_s;
  EXPECT_EQ(source.cached(), std::nullopt);
  load();
  EXPECT_EQ(reads, 2);
}

TEST_F(ConfigCountsSourceTest, AReadIsKeptOnlyWithAnMd5AndWithTheOneNotedBeforeIt) {
  load();
  load();
  EXPECT_EQ(reads, 2);  // no MD5 known: nothing to keep the read with

  // The configuration changes while the file is read: the read belongs to the earlier one.
  static const std::optional<QString> md5s[] = {u"a"_s, u"b"_s};
  std::atomic<int> current = 0;
  source.appliedMd5 = [&] { return md5s[current.load()]; };
  source.countFile = [&](QString p) {
    current.store(1);
    return countConfigFile(p);
  };
  EXPECT_EQ(load(), (AppliedConfigCounts{2, 1, 3}));
  EXPECT_EQ(source.cached(), std::nullopt);
  current.store(0);
  EXPECT_EQ(source.cached(), (AppliedConfigCounts{2, 1, 3}));
}

TEST_F(ConfigCountsSourceTest, AFailedReadReachesTheCallerAndAnOversizedFileGivesNone) {
  md5 = u"a"_s;
  path = dir.filePath(u"absent.yaml"_s);
  EXPECT_ANY_THROW(load());
  path = writeSized(kConfigCountsMaxFileBytes + 1);
  EXPECT_EQ(load(), std::nullopt);
  EXPECT_EQ(source.cached(), std::nullopt);
}

TEST_F(ConfigCountsSourceTest, AViewsLoadLogsAFailureButNotAnOversizedFile) {
  testing::LogCapture log;
  path = dir.filePath(u"absent.yaml"_s);
  ConfigCountsSource::ViewLoad failed = QCoro::waitFor(source.loadLogged());
  EXPECT_TRUE(failed.failed);
  EXPECT_EQ(failed.counts, std::nullopt);
  EXPECT_TRUE(log.contains(u"read applied config error: "_s));

  log.lines.clear();
  path = writeSized(kConfigCountsMaxFileBytes + 1);
  ConfigCountsSource::ViewLoad oversized = QCoro::waitFor(source.loadLogged());
  EXPECT_FALSE(oversized.failed);
  EXPECT_EQ(oversized.counts, std::nullopt);
  EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(u'\n').toStdString();
}

TEST(ProfileStats, ProxyProvidersAddTheirMembersAndEveryProviderCounts) {
  const QList<ExternalProvider> providers = {
      {u"a"_s, u"Proxy"_s, std::nullopt, 10, std::nullopt, {}, {}},
      {u"b"_s, u"Proxy"_s, std::nullopt, 5, std::nullopt, {}, {}},
      {u"r"_s, u"Rule"_s, std::nullopt, 400, std::nullopt, {}, {}},
  };
  EXPECT_EQ(profileStatsOf({4, 3, 12}, providers), (ProfileStats{4, 3, 18, 12}));
  EXPECT_EQ(profileStatsOf({4, 3, 12}, {}), (ProfileStats{4, 0, 3, 12}));
}

TEST(ConfigCountsTracker, TheLastLoadOrTakeOverStartedWins) {
  using Change = ConfigCountsTracker::GroupsChange;
  const AppliedConfigCounts one{1, 1, 1}, two{2, 2, 2}, three{3, 3, 3};

  ConfigCountsTracker overlapping(std::nullopt);
  const qint64 first = overlapping.beginLoad();
  const qint64 second = overlapping.beginLoad();
  EXPECT_TRUE(overlapping.finishLoad(second, two, false));
  EXPECT_FALSE(overlapping.finishLoad(first, one, false));  // ends late: dropped
  EXPECT_EQ(overlapping.counts(), two);

  ConfigCountsTracker takenOver(one);
  const qint64 pending = takenOver.beginLoad();
  EXPECT_EQ(takenOver.groupsChanged(three), Change::updated);
  EXPECT_FALSE(takenOver.finishLoad(pending, two, false));
  EXPECT_EQ(takenOver.counts(), three);
  EXPECT_EQ(takenOver.groupsChanged(three), Change::unchanged);
  EXPECT_EQ(takenOver.groupsChanged(std::nullopt), Change::reload);
}

TEST(ConfigCountsTracker, AFailedLoadKeepsTheEarlierCountsAndOnlyFlagsTheFailure) {
  const AppliedConfigCounts one{1, 1, 1}, two{2, 2, 2};
  ConfigCountsTracker tracker(one);
  EXPECT_TRUE(tracker.finishLoad(tracker.beginLoad(), std::nullopt, true));
  EXPECT_EQ(tracker.counts(), one);
  EXPECT_TRUE(tracker.failed());
  // A file too large gives none without failing: shown the same way.
  ConfigCountsTracker empty(std::nullopt);
  EXPECT_TRUE(empty.finishLoad(empty.beginLoad(), std::nullopt, false));
  EXPECT_TRUE(empty.failed());
  // Counts from memory clear the flag.
  EXPECT_EQ(tracker.groupsChanged(two), ConfigCountsTracker::GroupsChange::updated);
  EXPECT_FALSE(tracker.failed());
}

}  // namespace
}  // namespace ov

// Reading a copy once at start-up and following its table from that one read, against a real
// database whose readers count what they are asked: no second read, and the copies still show
// what a later restore writes.

#include "app/database/db_fixture.h"

#include "app/database/copies/copy_sources.h"
#include "app/database/profiles_dao.h"
#include "app/database/restore.h"

#include <QCoreApplication>

namespace ov::test {
namespace {

using ov::testing::turnLoopUntil;

Profile followedProfile(qint64 id) {
  Profile p = Profile::normal(QStringLiteral("p%1").arg(id));
  p.id = id;
  return p;
}

ClashProvider followedProvider(qint64 id) {
  ClashProvider provider;
  provider.id = id;
  provider.label = QStringLiteral("rules %1").arg(id);
  provider.url = QStringLiteral("https://rules.test/%1.yaml").arg(id);
  return provider;
}

// The copy's own reader, counted.
template <typename C>
std::shared_ptr<int> countReads(C& copy) {
  // The count is shared because the wrapped reader stays in the copy after this function returns
  // and goes on counting, while the test reads the same number through the returned pointer.
  auto reads = std::make_shared<int>(0);
  // The current reader is taken before the wrapper replaces it, so inner is the original and the
  // wrapper does not call itself. Do this before the copy is read or followed, or the first read
  // goes uncounted.
  copy.settled([inner = copy.reader(), reads] {
    ++*reads;
    return inner();
  });
  return reads;
}

// Lets every queued delivery run, so a read that should not happen would have happened.
void drainLoop() {
  // At most 30 turns of 5 ms each. This is a bound on the waiting, used where there is no
  // condition to wait for because the test expects nothing to happen.
  for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class ReadAndFollowTest : public DatabaseTest {};

TEST_F(ReadAndFollowTest, OneReadServesTheStartAndTheFollowingThatShowsALaterRestore) {
  inTransaction([](SqliteConnection& c) { ProfilesDao::put(c, followedProfile(1)); });
  Profiles profiles(db());
  ClashProviders providers(db(), profiles);
  const std::shared_ptr<int> profileReads = countReads(profiles);
  const std::shared_ptr<int> providerReads = countReads(providers);

  // The await ends once the copy has been read. The returned sources stay in local variables,
  // because dropping one would end the following before the restore.
  const CopySource followingProfiles = await(readAndFollow(db(), profiles));
  const CopySource followingProviders = await(readAndFollow(db(), providers));
  EXPECT_EQ(profiles.status(), CopyStatus::data) << "read by the time the start goes on";
  ASSERT_EQ(profiles.value().size(), 1);
  drainLoop();
  EXPECT_EQ(*profileReads, 1) << "the start's read is the only one";
  EXPECT_EQ(*providerReads, 1);

  // The restore takes the profiles from 1 to 2 and the providers from 0 to 1, so the list sizes
  // alone tell when both copies have caught up.
  RestoreData restored;
  restored.profiles = {followedProfile(1), followedProfile(2)};
  restored.clashProviders = {followedProvider(7)};
  await(restore(db(), restored, true));
  ASSERT_TRUE(turnLoopUntil([&] { return profiles.value().size() == 2 && providers.value().size() == 1; }))
      << profiles.value().size() << " profiles, " << providers.value().size() << " providers";
  EXPECT_EQ(providers.value()[0].label, QStringLiteral("rules 7"));
  // A lower bound, because the restore may be noticed as more than one change and each may cause a
  // read.
  EXPECT_GE(*profileReads, 2) << "the restore is read";
}

TEST_F(ReadAndFollowTest, AWatchThatStartsAfterAChangeReadsOnlyOnChanges) {
  Profiles profiles(db());
  const std::shared_ptr<int> reads = countReads(profiles);
  // The table is still empty here, so an empty list alone would prove nothing; the count of 0
  // shows that no first read took place.
  const CopySource source = followSource(db(), profiles, TableWatchStart::afterChange);
  drainLoop();
  EXPECT_EQ(*reads, 0);
  EXPECT_TRUE(profiles.value().isEmpty());
  inTransaction([](SqliteConnection& c) { ProfilesDao::put(c, followedProfile(3)); });
  ASSERT_TRUE(turnLoopUntil([&] { return profiles.value().size() == 1; }));
  EXPECT_EQ(*reads, 1);

  // Profile 3 is stored by now, so the first read of this second copy has a row to show without
  // any further change.
  Profiles other(db());
  const std::shared_ptr<int> otherReads = countReads(other);
  const CopySource readingNow = followSource(db(), other);
  ASSERT_TRUE(turnLoopUntil([&] { return other.value().size() == 1; })) << "the default reads at once";
  EXPECT_EQ(*otherReads, 1);
}

}  // namespace
}  // namespace ov::test

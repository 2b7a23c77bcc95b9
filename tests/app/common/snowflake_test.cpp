/*
 * Checks the bits of generated ids, the shape and spread of random texts, and a few constants.
 * Layout tests build their own generator around a lambda clock in microseconds, so time, worker id
 * and sequence are known in advance. Tests of snowflake() use the generator a thread gets for
 * itself, so they start real threads and join them before comparing ids.
 */
#include "app/common/snowflake.h"

#include "app/common/clock.h"
#include "app/common/constant.h"

#include <QRegularExpression>
#include <QSet>

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <thread>

namespace ov {
namespace {

constexpr qint64 kEpochMicros = Snowflake::kEpochMillis * 1000;

// An id is the milliseconds since the epoch shifted left by 22, the worker id shifted by 12, and a
// sequence in the low 12 bits. At the epoch worker 1 gives 0 | 1 << 12 | 0 = 4096, and a second
// call in the same millisecond adds one.
TEST(SnowflakeTest, IdAtTheEpochWithSequenceZeroIs4096) {
    Snowflake generator(1, [] { return kEpochMicros; });
    EXPECT_EQ(generator.id(), 4096);
    EXPECT_EQ(generator.id(), 4097);
}

TEST(SnowflakeTest, SequenceWrapWaitsForTheNextMillisecond) {
    int reads = 0;
    // The first 4097 reads stay in one millisecond; later ones show the next.
    Snowflake generator(1, [&reads] { return kEpochMicros + 7000 + (++reads > 4097 ? 1000 : 0); });
    qint64 last = 0;
    // Sequences 0 to 4095 use up millisecond 7 with one clock read each. The 4097th id still reads
    // 7, finds the sequence wrapped and must read again until the clock shows 8.
    for (int i = 0; i < 4096; ++i) last = generator.id();
    EXPECT_EQ(last, (qint64(7) << 22) | 4096 | 4095);
    const qint64 next = generator.id();
    EXPECT_EQ(next >> 22, 8);
    EXPECT_EQ(next & 0xfff, 0);
    EXPECT_GT(next, last);
}

TEST(SnowflakeTest, ClockGoingBackRefusesUntilItCatchesUp) {
    qint64 now = kEpochMicros + 10000;
    Snowflake generator(1, [&now] { return now; });
    const qint64 first = generator.id();
    // 5000 microseconds back is 5 whole milliseconds, the figure the message must give.
    now -= 5000;
    try {
        generator.id();
        FAIL() << "expected a failure";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Clock moved backwards. Refusing to generate id for 5 milliseconds");
    }
    now += 5000;
    EXPECT_EQ(generator.id(), first + 1);  // the refused call changed nothing
}

TEST(SnowflakeTest, BuildIdKeepsAGivenId) {
    EXPECT_EQ(Snowflake::buildId(42), 42);
    const qint64 made = Snowflake::buildId();
    EXPECT_GT(made, 0);
    EXPECT_EQ(made & 4096, 4096);
}

// Every thread used to mint with worker id 1, so two workers could make the same id in one
// millisecond. Each live thread now holds its own worker id.
TEST(SnowflakeTest, ThreadsNeverMintTheSameId) {
    constexpr int kThreads = 8;
    constexpr int kIdsEach = 20000;
    std::mutex mutex;
    QSet<qint64> ids;
    QSet<int> workers;
    std::vector<std::thread> threads;
    std::latch allMinted(kThreads);  // keeps every thread alive, and its worker id held, to the end
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            QList<qint64> mine;
            mine.reserve(kIdsEach);
            for (int i = 0; i < kIdsEach; ++i) mine.append(snowflake().id());
            {
                // Minting runs outside the lock so that the threads overlap. The lock must be
                // released before the latch: a thread waiting there with the mutex held would keep
                // the others from ever arriving.
                std::lock_guard lock(mutex);
                for (qint64 id : mine) ids.insert(id);
                workers.insert(snowflake().workerId());
            }
            allMinted.arrive_and_wait();
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(ids.size(), kThreads * kIdsEach);
    EXPECT_EQ(workers.size(), kThreads);
    // True for odd worker ids only: 3 << 12 is 12288, which contains the 4096 bit, while 2 << 12
    // is 8192, which does not.
    for (qint64 id : ids) ASSERT_EQ(id & 4096, 4096);
    EXPECT_EQ(snowflake().workerId(), 1);  // the main thread keeps worker id 1
    EXPECT_FALSE(workers.contains(1));
}

TEST(SnowflakeTest, ReusedWorkerIdContinuesAfterItsPreviousThread) {
    // Time stands still at the present (slots remember real times of earlier threads), so both
    // threads mint in one millisecond.
    FakeClock clock(RealClock().nowMicros());
    ScopedAppClock scope(clock);
    auto mint = [](int count, int* worker, QList<qint64>* out) {
        // Joining here ends the first thread before the second starts, so its worker id can be
        // handed out again and the lists can be read without a lock.
        std::thread([=] {
            for (int i = 0; i < count; ++i) out->append(snowflake().id());
            *worker = snowflake().workerId();
        }).join();
    };
    int firstWorker = 0, secondWorker = 0;
    QList<qint64> first, second;
    mint(3, &firstWorker, &first);
    mint(3, &secondWorker, &second);
    QSet<qint64> all(first.begin(), first.end());
    all.unite(QSet<qint64>(second.begin(), second.end()));
    EXPECT_EQ(all.size(), 6);
    // With different worker ids the order means nothing. With the same one the sequence must carry
    // on: if the first thread stopped at 2, a restart from 0 would repeat its ids.
    if (firstWorker == secondWorker) {
        EXPECT_GT(second.first(), first.last());
    }
}

TEST(RandomTextTest, UniqueIdIsTimeThenEightLetters) {
    FakeClock clock;
    ScopedAppClock scope(clock);
    const QString a = uniqueId();
    const QString b = uniqueId();  // same microsecond
    const QRegularExpression shape(QStringLiteral("^%1[a-z]{8}$").arg(clock.nowMicros()));
    EXPECT_TRUE(shape.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(shape.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
}

TEST(RandomTextTest, PipeIdsAreThirtyTwoLowerHexDigits) {
    const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = _randomPipeId();
        ASSERT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(RandomTextTest, SecretsUseAllSixtyTwoCharactersEvenly) {
    EXPECT_TRUE(generateRandomSecret(0).isEmpty());
    EXPECT_EQ(generateRandomSecret(17).size(), 17);
    const QString secret = generateRandomSecret(62000);
    QHash<QChar, int> counts;
    for (QChar c : secret) {
        // ASCII letters and digits are 26 + 26 + 10 = 62 characters, so 62 distinct keys below
        // mean none is missing; the loop over the counts would not notice an absent one.
        ASSERT_TRUE(c.isLetterOrNumber() && c.unicode() < 128) << int(c.unicode());
        ++counts[c];
    }
    EXPECT_EQ(counts.size(), 62);
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        EXPECT_GT(it.value(), 700) << QString(it.key()).toStdString();   // expected 1000
        EXPECT_LT(it.value(), 1300) << QString(it.key()).toStdString();
    }
}

TEST(ConstantTest, PipeNameIsFixedForTheProcess) {
    const QString& name = windowsPipeName();
    EXPECT_EQ(windowsPipeName(), name);
    ASSERT_TRUE(name.startsWith(QStringLiteral("\\\\.\\pipe\\HarbexCore_")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                    .match(name.mid(name.indexOf(QStringLiteral("HarbexCore_")) + 11))
                    .hasMatch());
}

// The guard is the budget times a factor, 2 when none is given, plus 5000 ms: 10000 * 2 + 5000 =
// 25000 and 3000 * 6 + 5000 = 23000.
TEST(ConstantTest, CoreGuardAddsFiveSecondsToTheScaledBudget) {
    using std::chrono::milliseconds;
    EXPECT_EQ(coreGuardFor(10000), milliseconds(25000));
    EXPECT_EQ(coreGuardFor(3000, 6), milliseconds(23000));
    EXPECT_EQ(kHeaderHeight, 32.0);
}

}  // namespace
}  // namespace ov

#include "app/common/indexing.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using Key = std::optional<QString>;

TEST(IndexingTest, WorkedValues) {
    struct Case {
        Key a, b;
        QString expected;
    };
    const QString largest = QStringLiteral("z") + QString(26, u'z');
    const Case cases[] = {
        {std::nullopt, std::nullopt, "a0"},
        {"a0", std::nullopt, "a1"},
        {std::nullopt, "a0", "Zz"},
        {"a0", "a1", "a0V"},
        {"az", std::nullopt, "b00"},
        {"Yzz", std::nullopt, "Z0"},
        {"Zz", std::nullopt, "a0"},
        {"a0V", "a1", "a0l"},
        {std::nullopt, "a0V", "a0"},
        {"a1", "a1V", "a1G"},
        // The largest integer cannot grow, so the fraction extends instead.
        {largest, std::nullopt, largest + "V"},
        // Below the smallest integer only fractions are left.
        {std::nullopt, "A00000000000000000000000000V", "A00000000000000000000000000G"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(indexing().generateKeyBetween(c.a, c.b), c.expected)
            << c.a.value_or("null").toStdString() << " .. " << c.b.value_or("null").toStdString();
    }
}

TEST(IndexingTest, SeveralKeys) {
    EXPECT_EQ(indexing().generateNKeys(3), (QList<QString>{"a0", "a1", "a2"}));
    EXPECT_TRUE(indexing().generateNKeys(0).isEmpty());
    EXPECT_TRUE(indexing().generateNKeys(-2).isEmpty());
    EXPECT_EQ(indexing().generateNKeysBetween("a0", "a1", 4), (QList<QString>{"a04", "a08", "a0G", "a0V"}));
    EXPECT_EQ(indexing().generateNKeysBetween("a0", "a1", 1), (QList<QString>{"a0V"}));
    const auto below = indexing().generateNKeysBetween(std::nullopt, "a0", 3);
    EXPECT_EQ(below, (QList<QString>{"Zx", "Zy", "Zz"}));
}

// A run of keys after a start is the chain of single keys, across digit carries, head-letter
// changes and the largest integer.
TEST(IndexingTest, ARunAfterAKeyIsTheChainOfSingleKeys) {
    const QString nearLargest = QStringLiteral("z") + QString(25, u'z') + u'x';
    for (const Key& start : {Key(), Key("a0V"), Key("ay"), Key("Yzx"), Key("Zz"), Key("bzy"), Key(nearLargest)}) {
        const QList<QString> run = indexing().generateNKeysBetween(start, std::nullopt, 300);
        ASSERT_EQ(run.size(), 300);
        Key previous = start;
        for (qsizetype i = 0; i < run.size(); ++i) {
            const QString single = indexing().generateKeyBetween(previous, std::nullopt);
            ASSERT_EQ(run[i], single) << start.value_or("null").toStdString() << " #" << i;
            previous = single;
        }
    }
}

TEST(IndexingTest, KeysStaySortedUnderRepeatedInsertion) {
    // Insert always between the first two keys, then at both ends: string order must hold.
    QList<QString> keys = indexing().generateNKeys(2);
    for (int i = 0; i < 300; ++i) {
        keys.insert(1, indexing().generateKeyBetween(keys[0], keys[1]));
        keys.prepend(indexing().generateKeyBetween(std::nullopt, keys.first()));
        keys.append(indexing().generateKeyBetween(keys.last(), std::nullopt));
    }
    for (int i = 1; i < keys.size(); ++i) ASSERT_LT(keys[i - 1], keys[i]) << i;
}

TEST(IndexingTest, InvalidInputFailsWithItsMessage) {
    struct Case {
        Key a, b;
        std::string message;
    };
    const Case cases[] = {
        {"a1", "a0", "Second order key must be greater than the first: a1, a0"},
        {"a1", "a1", "Second order key must be greater than the first: a1, a1"},
        {"a00", std::nullopt, "Invalid order key: a00"},
        {"b0", std::nullopt, "Invalid order key: b0"},
        {"a", std::nullopt, "Invalid order key: a"},
        {std::nullopt, "#0", "Invalid order key head: #"},
        {"", std::nullopt, "Invalid order key head: "},
        {"A00000000000000000000000000", std::nullopt, "Invalid order key: A00000000000000000000000000"},
        {"a!", std::nullopt, "Invalid order key: a!"},
        {"a0\xc3\xa9", std::nullopt, "Invalid order key: a0\xc3\xa9"},
        // A non-ASCII head is named whole: two, three and four UTF-8 bytes, and a leading U+FEFF.
        {std::nullopt, "\xc3\xa9" "0", "Invalid order key head: \xc3\xa9"},
        {"\xe2\x82\xac" "0", std::nullopt, "Invalid order key head: \xe2\x82\xac"},
        {"\xf0\x9f\x98\x80", std::nullopt, "Invalid order key head: \xf0\x9f\x98\x80"},
        {QString(QChar(0xFEFF)) + QStringLiteral("a0"), std::nullopt, "Invalid order key head: \xef\xbb\xbf"},
        {"a0", QString(QChar(0xFEFF)) + QStringLiteral("b0"), "Invalid order key head: \xef\xbb\xbf"},
        {QStringLiteral("a0") + QChar(0xFEFF), std::nullopt, "Invalid order key: a0\xef\xbb\xbf"},
    };
    for (const Case& c : cases) {
        try {
            indexing().generateKeyBetween(c.a, c.b);
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const OrderKeyException& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace ov

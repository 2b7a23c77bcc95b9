/*
 * Exercises the logger returned by commonPrint() and the two functions that turn a caught failure
 * into text. The fixture reroutes Qt's message output into a list, so a test can compare what
 * reached the console with what reached an attached sink. Sinks are lambdas writing to locals of
 * the test body, which is why each test's attachment has to end with that test. The error tests
 * need no fixture: they wrap exceptions in std::exception_ptr and compare the resulting strings.
 */
#include "app/common/print.h"

#include "app/common/clock.h"
#include "app/common/exception.h"

#include <QRegularExpression>
#include <QStringList>

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace ov {
namespace {

// Global because a Qt message handler is a plain function pointer and cannot carry the fixture
// along. Null outside a running test, and the handler then drops the message.
QStringList* capturedConsole = nullptr;

void captureHandler(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (capturedConsole) capturedConsole->append(message);
}

// Captures console lines and detaches the logger afterwards.
class CommonPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the handler goes in, so the first message already has a list to land in.
        capturedConsole = &console;
        previous = qInstallMessageHandler(captureHandler);
    }
    void TearDown() override {
        // Sinks refer to locals of the test body that no longer exist here, so the logger must let
        // go of them before anything logs again.
        commonPrint().detach();
        qInstallMessageHandler(previous);
        capturedConsole = nullptr;
    }
    QStringList console;
    QtMessageHandler previous = nullptr;
};

TEST_F(CommonPrintTest, BeforeAttachLinesReachTheConsoleOnly) {
    commonPrint().log(QStringLiteral("early"));
    EXPECT_FALSE(commonPrint().isAttached());
    EXPECT_EQ(console, QStringList{QStringLiteral("[APP] early")});
}

TEST_F(CommonPrintTest, AttachedLinesBecomeEntriesWithTheirLevelAndLocalTime) {
    FakeClock clock;
    // Declared after the clock it refers to, so it is destroyed first.
    ScopedAppClock scope(clock);
    QList<CommonPrint::Entry> entries;
    commonPrint().attach([&](const CommonPrint::Entry& entry) { entries.append(entry); });

    commonPrint().log(QStringLiteral("plain"));
    commonPrint().log(QStringLiteral("Core session lost: x"), LogLevel::warning);
    commonPrint().log(QStringLiteral("noisy"), LogLevel::debug);  // no filtering by level

    // ASSERT, since the indexing below needs three entries.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].level, LogLevel::info);
    EXPECT_EQ(entries[0].payload, QStringLiteral("[APP] plain"));
    EXPECT_EQ(entries[1].level, LogLevel::warning);
    EXPECT_EQ(entries[2].level, LogLevel::debug);
    const QString expectedTime =
        QDateTime::fromMSecsSinceEpoch(clock.nowMillis()).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(entries[0].dateTime, expectedTime);
    // Checks the shape by itself: the comparison above would also pass if both sides were
    // formatted wrongly in the same way.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(entries[0].dateTime)
                    .hasMatch());
    EXPECT_EQ(console.size(), 3);
}

TEST_F(CommonPrintTest, WorkerThreadLoggerIsNeverAttached) {
    int entries = 0;
    commonPrint().attach([&](const CommonPrint::Entry&) { ++entries; });
    // Joined at once: the handler appends to the list without a lock, so the worker must be done
    // before this thread reads it.
    std::thread([] { commonPrint().log(QStringLiteral("from a worker")); }).join();
    EXPECT_EQ(entries, 0);
    EXPECT_TRUE(console.contains(QStringLiteral("[APP] from a worker")));
}

TEST_F(CommonPrintTest, FailingSinkNeverReachesTheCaller) {
    commonPrint().attach([](const CommonPrint::Entry&) { throw std::runtime_error("disposed"); });
    EXPECT_NO_THROW(commonPrint().log(QStringLiteral("still fine"), LogLevel::error));
    // Comparing the whole list also shows that the line was printed once, with no extra line about
    // the failed sink.
    EXPECT_EQ(console, QStringList{QStringLiteral("[APP] still fine")});
}

// Has no std::exception base and so no what(), which leads to the "unknown error" text.
struct NotAnException {};

TEST(CompactErrorTest, RendersEachKindOfFailure) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString expected;
    };
    const Case cases[] = {
        {"http with status",
         std::make_exception_ptr(HttpClientException(QNetworkReply::ContentNotFoundError, 404, "Not Found")),
         "HttpClientException(ContentNotFoundError, HTTP 404)"},
        {"http without response",
         std::make_exception_ptr(HttpClientException(QNetworkReply::TimeoutError, std::nullopt, "timed out")),
         "HttpClientException(TimeoutError)"},
        {"message", std::make_exception_ptr(MessageException("line one\nline two")), "line one\nline two"},
        {"release", std::make_exception_ptr(ReleaseNotVerifiedException("setup.deb")),
         "ReleaseNotVerifiedException: setup.deb"},
        {"plain", std::make_exception_ptr(std::runtime_error("boom")), "boom"},
        {"not a std::exception", std::make_exception_ptr(NotAnException{}), "unknown error"},
    };
    for (const Case& c : cases) EXPECT_EQ(compactError(c.error), c.expected) << c.name;
}

TEST(CompactErrorTest, TraceNamesTheDynamicType) {
    // The type is given with its namespace, and the message "x" is not part of the trace.
    EXPECT_EQ(errorTrace(std::make_exception_ptr(MessageException("x"))), QStringLiteral("ov::MessageException"));
    EXPECT_EQ(errorTrace(std::make_exception_ptr(std::runtime_error("x"))), QStringLiteral("std::runtime_error"));
}

}  // namespace
}  // namespace ov

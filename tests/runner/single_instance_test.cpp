#include "runner/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace ovrunner {
namespace {

// Runs `handOff` off the loop (it blocks for the answer) while this thread turns the loop.
bool handOffWhileServing(const SingleInstance& client, const QStringList& arguments) {
  std::atomic<int> result{-1};
  std::thread worker([&] { result = client.handOff(arguments) ? 1 : 0; });
  QElapsedTimer t;
  t.start();
  while (result < 0 && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  return result == 1;
}

class SingleInstanceTest : public ::testing::Test {
protected:
  SingleInstance::Options options(uid_t uid = ::geteuid(), int timeoutMs = 10000) {
    return {dir.path() + "/instance", uid, timeoutMs};
  }
  QTemporaryDir dir;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsArgumentsToTheFirst) {
  SingleInstance first(options());
  ASSERT_TRUE(first.claim());
  QList<QStringList> received;
  ASSERT_TRUE(first.listen([&](const QStringList& a) { received.append(a); }));
  EXPECT_EQ(QFile::permissions(dir.path() + "/instance") & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);

  SingleInstance second(options());
  EXPECT_FALSE(second.claim());
  const QStringList arguments{"clash://install-config?url=https%3A%2F%2Fexample.test%2Fsub", "", "--x"};
  EXPECT_TRUE(handOffWhileServing(second, arguments));
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0], arguments);
  EXPECT_EQ(first.refusedCount(), 0);
}

TEST_F(SingleInstanceTest, AnotherUsersConnectionIsTurnedAway) {
  // The listener admits only uid+1, so this process counts as another user.
  SingleInstance first(options(::geteuid() + 1));
  ASSERT_TRUE(first.claim());
  bool called = false;
  ASSERT_TRUE(first.listen([&](const QStringList&) { called = true; }));
  SingleInstance second(options(::geteuid(), 2000));
  EXPECT_FALSE(handOffWhileServing(second, {"x"}));
  EXPECT_FALSE(called);
  EXPECT_EQ(first.refusedCount(), 1);
}

TEST_F(SingleInstanceTest, ArgumentsGoOnlyToTheSameUsersInstance) {
  QStringList received;
  SingleInstance first(options());
  ASSERT_TRUE(first.claim());
  ASSERT_TRUE(first.listen([&](const QStringList& a) { received = a; }));
  // The caller expects uid+1 at the other end: it sends nothing to this listener.
  SingleInstance second(options(::geteuid() + 1, 2000));
  EXPECT_FALSE(handOffWhileServing(second, {"secret"}));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(received.isEmpty());
}

TEST_F(SingleInstanceTest, MalformedAndOversizedFramesAreRefused) {
  SingleInstance first(options());
  ASSERT_TRUE(first.claim());
  bool called = false;
  ASSERT_TRUE(first.listen([&](const QStringList&) { called = true; }));
  const std::string path = first.socketPath().toStdString();
  const std::vector<QByteArray> frames = {
      QByteArray("\x05\x00\x00\x00{\"a\":", 9),                      // not an array
      QByteArray("\x05\x00\x00\x00[1,2]", 9),                        // not texts
      QByteArray("\xff\xff\xff\x7f", 4),                             // beyond the limit
  };
  for (const QByteArray& frame : frames) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL), frame.size());
    const int before = first.refusedCount();
    QElapsedTimer t;
    t.start();
    while (first.refusedCount() == before && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ::close(fd);
  }
  EXPECT_EQ(first.refusedCount(), 3);
  EXPECT_FALSE(called);
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedRunIsReplaced) {
  {
    QLocalServer leftover;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/instance"));
    QFile::setPermissions(dir.path() + "/instance", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    leftover.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(leftover.listen(dir.path() + "/instance/instance.sock"));
    leftover.close();
  }
  SingleInstance first(options());
  ASSERT_TRUE(first.claim());
  ASSERT_TRUE(first.listen([](const QStringList&) {}));
  SingleInstance second(options());
  EXPECT_FALSE(second.claim());
  EXPECT_TRUE(handOffWhileServing(second, {}));
}

TEST_F(SingleInstanceTest, NobodyAnsweringEndsTheHandOffAtItsTimeOut) {
  // The lock is held but nobody listens (the holder hangs before opening its socket).
  SingleInstance holder(options());
  ASSERT_TRUE(holder.claim());
  SingleInstance second(options(::geteuid(), 300));
  EXPECT_FALSE(second.claim());
  EXPECT_FALSE(second.handOff({"x"}));
}

TEST(SingleInstanceFrames, DecodeOnlyArraysOfTexts) {
  EXPECT_EQ(SingleInstance::decodeBody("[\"a\",\"\",\"\\u00e9\"]"), (QStringList{"a", "", QString::fromUtf8("\xc3\xa9")}));
  EXPECT_EQ(SingleInstance::decodeBody("[]"), QStringList{});
  EXPECT_FALSE(SingleInstance::decodeBody("{}"));
  EXPECT_FALSE(SingleInstance::decodeBody("[null]"));
  EXPECT_FALSE(SingleInstance::decodeBody("[\"a\""));
  const QByteArray frame = SingleInstance::encode({"a", "b"});
  EXPECT_EQ(SingleInstance::decodeBody(frame.mid(4)), (QStringList{"a", "b"}));
  EXPECT_EQ(quint8(frame[0]), frame.size() - 4);
}

}  // namespace
}  // namespace ovrunner

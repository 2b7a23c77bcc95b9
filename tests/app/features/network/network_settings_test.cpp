#include "app/features/network/network_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/models/network_props.h"
#include "tests/app/common/task_runner.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

// Linux sets at most 32767 s for TCP_KEEPIDLE and TCP_KEEPINTVL; the core refuses more.
TEST(NetworkKeepAlive, ChecksWholeSecondsFromZeroToTheKernelsLimit) {
  const AppLocalizationsEn en;
  const QString title = u"TCP keep-alive idle"_s;
  const QString range = u"TCP keep-alive idle must be between 0 and 32767"_s;
  const QString number = u"TCP keep-alive idle must be a number"_s;
  struct Case {
    const char* text;
    std::optional<QString> issue;
    qint64 value;  // when accepted
  };
  for (const Case& c : std::initializer_list<Case>{{"-1", range, 0},
                                                   {"0", std::nullopt, 0},
                                                   {" 15 ", std::nullopt, 15},
                                                   {"32767", std::nullopt, 32767},
                                                   {"32768", range, 0},
                                                   {"4294967295", range, 0},
                                                   {"1.5", number, 0},
                                                   {"12a", number, 0},
                                                   {"", number, 0},
                                                   {"   ", number, 0}}) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(keepAliveIssue(text, title, en), c.issue) << c.text;
    if (!c.issue) EXPECT_EQ(keepAliveValueOf(text), c.value) << c.text;
  }
  EXPECT_GT(kKeepAliveMaxLength, QString::number(kKeepAliveMax).size()) << "a value past the limit is typed and refused";
}

TEST(NetworkPacScript, ABlankEditStoresTheDefaultScriptAndAnyOtherTextStandsAsItIs) {
  struct Case {
    QString edited;
    QString stored;
  };
  for (const Case& c : std::initializer_list<Case>{{u""_s, defaultPacScript()},
                                                   {u"  \n\t \n"_s, defaultPacScript()},
                                                   {u"  function FindProxyForURL(u, h) { return \"DIRECT\"; }"_s,
                                                    u"  function FindProxyForURL(u, h) { return \"DIRECT\"; }"_s},
                                                   {u"x\n"_s, u"x\n"_s}})
    EXPECT_EQ(pacScriptToStore(c.edited), c.stored) << c.edited.toStdString();
  EXPECT_TRUE(defaultPacScript().startsWith(u"function FindProxyForURL(url, host) {\n"_s));
  EXPECT_TRUE(defaultPacScript().endsWith(u"}\n"_s));
  EXPECT_EQ(defaultPacScript().count(u'\n'), 6);
}

TEST(NetworkBypassDomains, SummaryAndTheWindowsOnlyNote) {
  const AppLocalizationsEn en;
  EXPECT_EQ(bypassDomainSummary({}, std::nullopt, en), u"None"_s);
  EXPECT_EQ(bypassDomainSummary({u"localhost"_s}, std::nullopt, en), u"1 item"_s);
  EXPECT_EQ(bypassDomainSummary({u"localhost"_s, u"<local>"_s}, std::nullopt, en), u"2 items"_s);
  EXPECT_EQ(bypassDomainSummary({u"localhost"_s}, u"Ad block"_s, en), u"Overridden by the module Ad block"_s);
  EXPECT_EQ(bypassDomainSummary({}, u"Ad block"_s, en), u"Overridden by the module Ad block"_s);

  EXPECT_EQ(bypassEntryNote(u"<local>"_s, en), u"Windows only: host names without a dot"_s);
  for (const QString& other : {u"localhost"_s, u" <local>"_s, u"<LOCAL>"_s, u"*.local"_s})
    EXPECT_EQ(bypassEntryNote(other, en), std::nullopt) << other.toStdString();
}

TEST(NetworkOptions, StacksAndInterfaceModesInTheirOrderWithTheirTexts) {
  const AppLocalizationsEn en;
  QStringList stacks;
  for (TunStack s : tunStackOptions()) stacks.append(tunStackText(s));
  EXPECT_EQ(stacks, (QStringList{u"gvisor"_s, u"system"_s, u"mixed"_s, u"mips"_s}));
  QStringList modes;
  for (InterfaceNameMode m : interfaceNameModeOptions()) modes.append(interfaceNameModeText(m, en));
  EXPECT_EQ(modes, (QStringList{u"Clear"_s, u"Follow config"_s, u"Custom"_s}));
}

class LoopbackStartTest : public ::testing::Test {
 protected:
  RunElevated recorder(bool starts) {
    return [this, starts](QString program, QStringList arguments) -> QCoro::Task<bool> {
      calls.append(QStringList{program} + arguments);
      co_return starts;
    };
  }
  void placeProgram(QFileDevice::Permissions permissions) {
    QFile file(loopbackProgramPath(dir.path()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
  }
  QTemporaryDir dir;
  QList<QStringList> calls;
};

TEST_F(LoopbackStartTest, AnExecutableBesideTheAppIsStartedElevatedWithoutArguments) {
  placeProgram(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(testing::await(startLoopbackExemption(dir.path(), recorder(true))), LoopbackStart::started);
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0], QStringList{dir.filePath(QString(kLoopbackProgram))}) << "the absolute path alone";
}

TEST_F(LoopbackStartTest, ARefusedPromptIsNotStarted) {
  placeProgram(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(testing::await(startLoopbackExemption(dir.path(), recorder(false))), LoopbackStart::notStarted);
  EXPECT_EQ(calls.size(), 1);
}

TEST_F(LoopbackStartTest, AMissingOrPlainFileIsNeverHandedToTheElevation) {
  EXPECT_EQ(testing::await(startLoopbackExemption(dir.path(), recorder(true))), LoopbackStart::missing);
  placeProgram(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_EQ(testing::await(startLoopbackExemption(dir.path(), recorder(true))), LoopbackStart::missing);
  EXPECT_TRUE(calls.isEmpty());
}

TEST(LoopbackMessages, EveryOutcomeButAStartIsTold) {
  const AppLocalizationsEn en;
  EXPECT_EQ(loopbackStartMessage(LoopbackStart::started, en), std::nullopt);
  const auto missing = loopbackStartMessage(LoopbackStart::missing, en);
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->contains(QString(kLoopbackProgram))) << missing->toStdString();
  EXPECT_EQ(loopbackStartMessage(LoopbackStart::notStarted, en), u"The loopback exemption program was not started."_s);
}

}  // namespace
}  // namespace ov

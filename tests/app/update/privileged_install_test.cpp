// The self-update's whole install: the program's own checks, then the privileged installer (run
// here in process, on a folder of the test's standing in for root's and a recorded apt-get),
// with the download swapped by another process of the user at the moments that matter.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sstream>

#include "app/common/exception.h"
#include "app/common/task_runner.h"
#include "helper/update/update_install.h"
#include "platform/os/release_trust.h"
#include "release_fixture.h"

namespace ov {
namespace {

using test::ReleaseFixture;
using testing::await;

std::vector<std::string> toStd(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& item : list) out.push_back(item.toStdString());
  return out;
}

// ASSERT_TRUE leaves only this helper, so after a failed open the failure is recorded and the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

// Joins both halves of an install in one process. The elevation callback calls the installer
// directly, and the installer's commands go through a fake runner that records apt-get and passes
// other commands to the real runner. Two hooks let a case change the user's files at a chosen
// moment.
class PrivilegedInstallTest : public ReleaseFixture {
 protected:
  // The lambda uses members declared after commands. That is sound because it only stores this
  // here and is first called when a test runs, with the whole object built.
  PrivilegedInstallTest()
      : commands([this](const std::vector<std::string>& argv) -> ovplat::CommandOutput {
          // apt-get is answered here and not started, so the machine's packages stay as they are.
          if (argv.front() == "/usr/bin/apt-get") {
            QFile file(QString::fromStdString(argv.back()));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            // The file is hashed during the call because the installer removes its copy
            // afterwards, and a later look would find nothing.
            installed.append({argv, test::sha256Hex(file.readAll())});
            return {0, "installed\n"};
          }
          // By the time the installer runs a command to check the package, it already holds its
          // own copy. A change made here therefore comes too late to matter.
          if (duringRootCheck) duringRootCheck();
          auto ran = real.run(argv);
          // A command that could not be started is reported with 127, the code a shell uses for a
          // command not found.
          return ran ? *ran : ovplat::CommandOutput{127, ran.error().text()};
        }) {}

  QString userFolder() { return dir.filePath("cache/update"); }
  QString rootFolder() { return dir.filePath("root-cache"); }
  VerifiedRelease download() {
    // Needed for each download, since the test below deletes the parent folder between cases.
    QDir().mkpath(userFolder());
    return await(downloadVerifiedRelease(std::make_shared<UpdateCancelToken>(), userFolder(), kDeb, {}, kTag));
  }
  // The elevation: what another process does while the prompt is open, then the installer as roo
  UpdateElevation elevation() {
    // The program path is ignored because the installer is called as a function. Its return value
    // plays the part of the elevated process's exit code.
    return [this](QString, QStringList arguments) -> QCoro::Task<std::optional<int>> {
      if (duringPrompt) duringPrompt();
      // The test's public key takes the place of the release key, so files signed by the fixture
      // pass the installer's own check.
      const ovupdate::UpdateInstallEnvironment env{rootFolder().toStdString(), key.publicKey().toStdString(), commands,
                                                   err};
      co_return ovupdate::runUpdateInstall(toStd(arguments), env);
    };
  }

  struct Installed {
    std::vector<std::string> argv;
    QByteArray digest;
  };
  ovplat::ForkExecCommandRunner real;
  ovplat::FakeCommandRunner commands;
  std::ostringstream err;
  QList<Installed> installed;
  std::function<void()> duringPrompt;
  std::function<void()> duringRootCheck;
};

// The program hashes the package once more before it asks for elevation, and the prompt hook runs
// after that. A swap made there can be caught only by the installer, so each refusal text must
// come from it.
TEST_F(PrivilegedInstallTest, RootInstallsOnlyItsOwnVerifiedCopy) {
  const test::TestSigningKey stranger;
  struct Case {
    const char* what;
    std::function<void()> duringPrompt;
    std::function<void()> duringRootCheck;
    const char* refusal;  // nullptr: installed
  };
  const auto swapPackage = [this] {
    writeFile(QDir(userFolder()).filePath(kDeb), foreignDeb());
  };
  const Case cases[] = {
      {"nothing changed", {}, {}, nullptr},
      {"the package swapped while the prompt is open", swapPackage, {},
       "the package changed after it was verified: its SHA-256 is not the signed one"},
      {"the folder swapped for a link to another folder",
       [this] {
         const QString other = dir.filePath("other");
         QDir().mkpath(other);
         // The genuine list and signature go along, so the signature check passes in the new
         // folder and only the package's digest is wrong.
         for (const char* name : {kList, kSignature}) QFile::copy(QDir(userFolder()).filePath(name), QDir(other).filePath(name));
         writeFile(QDir(other).filePath(kDeb), foreignDeb());
         // The folder must move away first, because a link cannot be made under a name that is
         // taken.
         ASSERT_TRUE(QDir().rename(userFolder(), dir.filePath("moved")));
         ASSERT_TRUE(QFile::link(other, userFolder()));
       },
       {}, "the package changed after it was verified: its SHA-256 is not the signed one"},
      {"the package and a list signed by another key",
       [this, &stranger] {
         // This list matches the foreign package exactly, so the signature is the only thing that
         // can give it away.
         const QByteArray list = test::sha256Hex(foreignDeb()) + "  " + kDeb + "\n";
         writeFile(QDir(userFolder()).filePath(kDeb), foreignDeb());
         writeFile(QDir(userFolder()).filePath(kList), list);
         writeFile(QDir(userFolder()).filePath(kSignature), stranger.sign(list));
       },
       {}, "the checksum list does not carry the release key's signature"},
      {"the package made a link to the real one elsewhere",
       [this] {
         // The link leads to the genuine bytes, whose digest would match. It is refused for being
         // a link, since its target could be changed later.
         const QString kept = dir.filePath("kept.deb");
         ASSERT_TRUE(QFile::rename(QDir(userFolder()).filePath(kDeb), kept));
         ASSERT_TRUE(QFile::link(kept, QDir(userFolder()).filePath(kDeb)));
       },
       {}, "is not a regular file"},
      // Once root holds its copy, the user's file no longer matters.
      {"the package swapped after root copied it", {}, swapPackage, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Leftovers would break the later cases: a link may still stand in place of the user's folder,
    // and a rename fails when its target exists. The root folder is left alone, so copies that the
    // installer forgot would show up.
    QDir(dir.filePath("cache")).removeRecursively();
    QDir(dir.filePath("other")).removeRecursively();
    QDir(dir.filePath("moved")).removeRecursively();
    installed.clear();
    err.str({});
    publish(deb());
    const VerifiedRelease verified = download();
    duringPrompt = c.duringPrompt;
    duringRootCheck = c.duringRootCheck;
    if (c.refusal) {
      EXPECT_THROW(await(installVerifiedRelease(elevation(), verified.path, verified.digest, kTag)),
                   ReleaseNotVerifiedException);
      EXPECT_TRUE(installed.isEmpty());
      EXPECT_TRUE(err.str().starts_with("The update was not installed: ")) << err.str();
      EXPECT_NE(err.str().find(c.refusal), std::string::npos) << err.str();
    } else {
      EXPECT_TRUE(await(installVerifiedRelease(elevation(), verified.path, verified.digest, kTag)));
      ASSERT_EQ(installed.size(), 1);
      // apt-get must be given the path in the root folder. The user's path could lead to other
      // bytes by the time it is opened.
      const std::string copy = QDir(rootFolder()).filePath(kDeb).toStdString();
      EXPECT_EQ(installed[0].argv, (std::vector<std::string>{"/usr/bin/apt-get", "install", "--yes", "--no-remove", copy}));
      EXPECT_EQ(installed[0].digest, test::sha256Hex(deb()));
      EXPECT_EQ(err.str(), "");
    }
    EXPECT_TRUE(QDir(rootFolder()).isEmpty()) << "root's copies are removed";
    // Group and others may not write to the folder, and others may not read it. Reading by the
    // group is not tested.
    EXPECT_EQ(QFileInfo(rootFolder()).permissions() & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadOther), 0);
  }
}

TEST_F(PrivilegedInstallTest, TheInstallerTakesOnlyItsOwnCommandAndFolder) {
  const ovupdate::UpdateInstallEnvironment env{rootFolder().toStdString(), key.publicKey().toStdString(), commands, err};
  // In turn: no arguments, a missing folder, a relative folder, a version with path parts, and an
  // unknown command. Each gives the usage exit code, which differs from that of a failed install.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{}, {"install", "1.2.3"}, {"install", "1.2.3", "relative/folder"},
        {"install", "1.2.3/../x", "/tmp"}, {"remove", "1.2.3", "/tmp"}})
    EXPECT_EQ(ovupdate::runUpdateInstall(argv, env), ovupdate::kUpdateUsageExit) << argv.size();
  // A folder for the copies that others can write is never used.
  QDir().mkpath(rootFolder());
  QFile::setPermissions(rootFolder(), QFile::permissions(rootFolder()) | QFile::WriteOther);
  publish(deb());
  download();
  // The download is genuine and complete, so the folder's permissions are the only reason left to
  // fail. No command has run by then, not even one that checks the package.
  EXPECT_EQ(ovupdate::runUpdateInstall({"install", "1.2.3", userFolder().toStdString()}, env),
            ovupdate::kUpdateInstallFailedExit);
  EXPECT_TRUE(installed.isEmpty());
  EXPECT_TRUE(commands.commands.empty());
}

}  // namespace
}  // namespace ov

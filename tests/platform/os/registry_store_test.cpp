#include "platform/os/registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/os/atomic_file.h"
#include "platform/os/helper_registration.h"
#include "temp_folder.h"

namespace ovplat {
namespace {

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class FileRegistryTest : public ::testing::Test {
protected:
  TempFolder temp;
  FileRegistry registry{temp.path / "run", temp.path / "lib"};
};

TEST_F(FileRegistryTest, PublishesTheHelperPortWhereClientsReadIt) {
  ASSERT_TRUE(registry.createKey(kHelperRuntimeKey, true).ok());
  ASSERT_TRUE(registry.setDword(kHelperRuntimeKey, kHelperPortValue, 47123).ok());
  const auto file = temp.path / "run/HKEY_LOCAL_MACHINE/SYSTEM/CurrentControlSet/Services/OstrelVeltraHelperService/Runtime/Port";
  EXPECT_EQ(readWholeFile(file).value(), "dword:47123\n");
  EXPECT_EQ(modeOf(file), 0644u);
  EXPECT_EQ(modeOf(file.parent_path()), 0755u);
  EXPECT_EQ(registry.readDword(kHelperRuntimeKey, kHelperPortValue).value(), 47123u);
  // Another reader of the same folders sees it too.
  FileRegistry reader(temp.path / "run", temp.path / "lib");
  EXPECT_EQ(reader.readDword(kHelperRuntimeKey, kHelperPortValue).value(), 47123u);

  ASSERT_TRUE(registry.setDword(kHelperRuntimeKey, kHelperPortValue, 1).ok());
  EXPECT_EQ(registry.readDword(kHelperRuntimeKey, kHelperPortValue).value(), 1u);
  ASSERT_TRUE(registry.deleteKey(kHelperRuntimeKey).ok());
  EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
  EXPECT_EQ(registry.readDword(kHelperRuntimeKey, kHelperPortValue).value(), std::nullopt);
  EXPECT_TRUE(registry.deleteKey(kHelperRuntimeKey).ok()) << "deleting an absent key succeeds";
}

TEST_F(FileRegistryTest, KeepsVolatileAndPersistentKeysApart) {
  ASSERT_TRUE(registry.createKey("SOFTWARE\\Vendor", false).ok());
  ASSERT_TRUE(registry.setDword("SOFTWARE\\Vendor", "Value", 7).ok());
  EXPECT_TRUE(std::filesystem::exists(temp.path / "lib/HKEY_LOCAL_MACHINE/SOFTWARE/Vendor/Value"));
  EXPECT_FALSE(std::filesystem::exists(temp.path / "run/HKEY_LOCAL_MACHINE/SOFTWARE"));
  // Creating it again as volatile keeps the existing key.
  ASSERT_TRUE(registry.createKey("SOFTWARE\\Vendor", true).ok());
  EXPECT_EQ(registry.readDword("SOFTWARE\\Vendor", "Value").value(), 7u);
}

TEST_F(FileRegistryTest, RefusesNamesThatWouldLeaveItsFolders) {
  for (const char* bad : {"SYSTEM\\..\\..\\etc", "..", "A\\\\B", "A/B", "", "A\\."}) {
    EXPECT_EQ(registry.createKey(bad, true).error().osCode(), EINVAL) << bad;
  }
  ASSERT_TRUE(registry.createKey("Key", true).ok());
  EXPECT_EQ(registry.setDword("Key", "../escape", 1).error().osCode(), EINVAL);
  EXPECT_EQ(registry.setDword("Missing", "Value", 1).error().osCode(), ENOENT);
}

TEST_F(FileRegistryTest, RefusesAValueThatIsNotADword) {
  ASSERT_TRUE(registry.createKey("Key", true).ok());
  ASSERT_TRUE(writeFileAtomically(temp.path / "run/HKEY_LOCAL_MACHINE/Key/Value", "text:abc\n").ok());
  EXPECT_EQ(registry.readDword("Key", "Value").error().osCode(), EINVAL);
  ASSERT_TRUE(writeFileAtomically(temp.path / "run/HKEY_LOCAL_MACHINE/Key/Value", "dword:99999999999\n").ok());
  EXPECT_EQ(registry.readDword("Key", "Value").error().osCode(), EINVAL);
}

TEST(FakeRegistry, FailsTheNextCallOnRequest) {
  FakeRegistry registry;
  registry.failCreate = EACCES;
  EXPECT_EQ(registry.createKey("K", true).error().text(), "Permission denied (os error 13)");
  ASSERT_TRUE(registry.createKey("K", true).ok());
  EXPECT_TRUE(registry.isVolatile("K"));
  registry.failSet = EIO;
  EXPECT_FALSE(registry.setDword("K", "V", 1).ok());
  ASSERT_TRUE(registry.setDword("K", "V", 2).ok());
  EXPECT_EQ(registry.readDword("K", "V").value(), 2u);
}

}  // namespace
}  // namespace ovplat

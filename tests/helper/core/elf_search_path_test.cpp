#include "helper/core/elf_search_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "elf_fixture.h"

namespace ovhelper {
namespace {

namespace fs = std::filesystem;

// A private folder standing for the core's, with an ELF file in it.
class ElfFolder {
public:
  ElfFolder() {
    std::string pattern = (fs::temp_directory_path() / "ov-elf-XXXXXX").string();
    origin = fs::canonical(::mkdtemp(pattern.data()));
  }
  ~ElfFolder() {
    if (fd >= 0) ::close(fd);
    fs::remove_all(origin);
  }
  int open(const std::string& bytes) {
    if (fd >= 0) ::close(fd);
    std::ofstream(origin / "core", std::ios::binary | std::ios::trunc) << bytes;
    fd = ::open((origin / "core").c_str(), O_RDONLY | O_CLOEXEC);
    return fd;
  }
  fs::path origin;
  int fd = -1;
};

TEST(ElfSearchPath, ReadsTheLibrariesAndSearchPathsAnExecutableNames) {
  ElfFolder folder;
  auto info = readElfDynamicInfo(folder.open(elfFile(
      {{DT_NEEDED, "libc.so.6"}, {DT_RPATH, "/old"}, {DT_RUNPATH, "$ORIGIN/lib::/opt/x"}, {DT_NEEDED, "libm.so.6"}})));
  ASSERT_TRUE(info.ok()) << info.error().text();
  EXPECT_EQ(info->needed, (std::vector<std::string>{"libc.so.6", "libm.so.6"}));
  EXPECT_EQ(info->searchPaths, (std::vector<std::string>{"$ORIGIN/lib", "", "/opt/x", "/old"}));
  EXPECT_EQ(::lseek(folder.fd, 0, SEEK_CUR), 0) << "read by position";

  auto none = readElfDynamicInfo(folder.open(elfFile({})));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->needed.empty() && none->searchPaths.empty()) << "a static executable";
}

TEST(ElfSearchPath, RefusesWhatIsNoElfFileOfThisMachine) {
  const std::string good = elfFile({{DT_RUNPATH, "/usr/lib"}});
  std::string otherOrder = good, otherClass = good, badTable = good;
  otherOrder[EI_DATA] = otherOrder[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB;
  otherClass[EI_CLASS] = 7;
  // The string table's size past its segment.
  const std::size_t dynamic = sizeof(Elf64_Ehdr) + 2 * sizeof(Elf64_Phdr);
  Elf64_Dyn size{DT_STRSZ, {1u << 16}};
  std::memcpy(badTable.data() + dynamic + 2 * sizeof(Elf64_Dyn), &size, sizeof size);
  struct Case {
    std::string what;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"empty", "", "Core executable is not an ELF executable of this machine"},
      {"a script", "#!/bin/sh\nexit 0\n", "Core executable is not an ELF executable of this machine"},
      {"the other byte order", otherOrder, "Core executable is not an ELF executable of this machine"},
      {"an unknown class", otherClass, "Core executable is not an ELF executable of this machine"},
      {"cut inside its dynamic section", good.substr(0, dynamic + 4), "Core executable has a malformed dynamic section"},
      {"a string table outside its segment", badTable, "Core executable has a malformed dynamic section"},
  };
  ElfFolder folder;
  for (const Case& c : cases) {
    auto info = readElfDynamicInfo(folder.open(c.bytes));
    ASSERT_FALSE(info.ok()) << c.what;
    EXPECT_EQ(info.error().text(), c.message) << c.what;
  }
}

// Each folder a core's libraries may come from must be as safe as the core's own: nothing
// another account can write, nothing another account could create.
TEST(ElfSearchPath, RefusesLibraryFoldersAnotherAccountCouldFill) {
  const uid_t me = ::geteuid();
  struct Case {
    std::string what;
    std::function<void(const fs::path& origin)> arrange;
    std::vector<std::pair<std::int64_t, std::string>> dynamic;
    std::string refusedFolder;  // below origin; empty: accepted
    bool needsRoot = false;
  };
  auto folderWith = [](const fs::path& path, int mode) {
    fs::create_directories(path);
    fs::permissions(path, fs::perms(mode));
  };
  const Case cases[] = {
      {"no search path", [](auto&) {}, {{DT_NEEDED, "libc.so.6"}}, ""},
      {"a private folder of the core's", [&](auto& o) { folderWith(o / "lib", 0755); }, {{DT_RUNPATH, "$ORIGIN/lib"}}, ""},
      {"a folder others can write", [&](auto& o) { folderWith(o / "lib", 0777); }, {{DT_RUNPATH, "$ORIGIN/lib"}}, "lib"},
      {"a group's folder", [&](auto& o) { folderWith(o / "lib", 0775); }, {{DT_RUNPATH, "${ORIGIN}/lib"}}, "lib"},
      {"an old-style search path", [&](auto& o) { folderWith(o / "lib", 0777); }, {{DT_RPATH, "$ORIGIN/lib"}}, "lib"},
      {"a relative one", [&](auto& o) { folderWith(o / "lib", 0777); }, {{DT_RUNPATH, "lib"}}, "lib"},
      {"the second of two", [&](auto& o) { folderWith(o / "a", 0755); folderWith(o / "b", 0777); },
       {{DT_RUNPATH, "$ORIGIN/a:$ORIGIN/b"}}, "b"},
      {"a missing folder only we could make", [](auto&) {}, {{DT_RUNPATH, "$ORIGIN/missing/lib"}}, ""},
      {"a missing folder anyone could make", [&](auto& o) { folderWith(o / "open", 0777); },
       {{DT_RUNPATH, "$ORIGIN/open/lib"}}, "open/lib"},
      {"a private folder inside a shared one", [&](auto& o) { folderWith(o / "shared", 01777); folderWith(o / "shared" / "lib", 0755); },
       {{DT_RUNPATH, "$ORIGIN/shared/lib"}}, ""},
      {"a shared folder itself", [&](auto& o) { folderWith(o / "shared", 01777); }, {{DT_RUNPATH, "$ORIGIN/shared"}}, "shared"},
      {"a folder of another account", [&](auto& o) {
         folderWith(o / "lib", 0755);
         EXPECT_EQ(::chown((o / "lib").c_str(), 65534, 65534), 0);
       }, {{DT_RUNPATH, "$ORIGIN/lib"}}, "lib", true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && me != 0) continue;
    ElfFolder folder;
    c.arrange(folder.origin);
    ovplat::Status checked = checkLibrarySearchFolders(folder.open(elfFile(c.dynamic)), folder.origin, me);
    if (c.refusedFolder.empty()) {
      EXPECT_TRUE(checked.ok()) << c.what << ": " << checked.error().text();
    } else {
      ASSERT_FALSE(checked.ok()) << c.what;
      EXPECT_EQ(checked.error().text(), "Core library folder " + (folder.origin / c.refusedFolder).string() +
                                            " is writable by an account other than root")
          << c.what;
    }
  }

  // The shared temporary folder, and a token whose folder the loader picks.
  ElfFolder folder;
  EXPECT_FALSE(checkLibrarySearchFolders(folder.open(elfFile({{DT_RUNPATH, fs::temp_directory_path().string()}})),
                                         folder.origin, me)
                   .ok());
  ovplat::Status token = checkLibrarySearchFolders(folder.open(elfFile({{DT_RUNPATH, "/usr/$LIB"}})), folder.origin, me);
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().text(), "Core executable names the library folder \"/usr/$LIB\", which cannot be checked");
}

// The core the tree builds holds the project's libraries itself: it needs none of them and
// names no folder to find them in, whether the libraries are built shared or not.
TEST(ElfSearchPath, TheBuiltCoreIsSelfContained) {
  const int fd = ::open(OV_CORE_EXECUTABLE, O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto info = readElfDynamicInfo(fd);
  ASSERT_TRUE(info.ok()) << info.error().text();
  EXPECT_TRUE(info->searchPaths.empty()) << testing::PrintToString(info->searchPaths);
  for (const char* library : {"libcore_lib.so", "liborvane_native.so", "libplatform_os.so", "libplatform_age.so"}) {
    EXPECT_EQ(std::find(info->needed.begin(), info->needed.end(), library), info->needed.end()) << library;
  }
  EXPECT_TRUE(checkLibrarySearchFolders(fd, fs::path(OV_CORE_EXECUTABLE).parent_path()).ok());
  ::close(fd);
}

}  // namespace
}  // namespace ovhelper

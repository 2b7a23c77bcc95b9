/*
 * Reads the dynamic section of an ELF file through its descriptor and judges whether the folders
 * it would load libraries from can be written by accounts that are not trusted. The header's class
 * picks the 32-bit or 64-bit form of one template reader, which turns program headers into dynamic
 * entries and those into strings. Each search path is then expanded against an origin folder and
 * followed up to the root, with owner and mode checked at every level. Nothing is kept between
 * calls, and all file reads are by position. Whatever cannot be read or resolved is an error, so a
 * caller never mistakes it for a pass.
 */
#include "helper/core/elf_search_path.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace ovhelper {

namespace {

// Sizes past these are no executable's: a malformed file is refused rather than read whole.
constexpr std::size_t kMaxProgramHeaders = 4096;
constexpr std::size_t kMaxDynamicBytes = 1 << 20;
constexpr std::size_t kMaxStringBytes = 1 << 20;

ovplat::Error notElf() { return ovplat::Error("Core executable is not an ELF executable of this machine"); }
ovplat::Error malformed() { return ovplat::Error("Core executable has a malformed dynamic section"); }

// Fills all `size` bytes or fails: a short read continues where it stopped, and an interrupted one
// is repeated. An end of file before `size` counts as malformed, since the offsets and sizes come
// from the file itself and may point past its end.
ovplat::Status readAt(int fd, void* into, std::size_t size, std::uint64_t offset) {
  auto* bytes = static_cast<char*>(into);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ovplat::Error::fromErrno();
    }
    if (n == 0) return malformed();
    done += static_cast<std::size_t>(n);
  }
  return {};
}

template <class Ehdr, class Phdr, class Dyn>
ovplat::Result<ElfDynamicInfo> readDynamic(int fd, const Ehdr& header) {
  // The entry size must match the structure the table is read into, or every header after the
  // first would be taken from the wrong place.
  if (header.e_phentsize != sizeof(Phdr) || header.e_phnum > kMaxProgramHeaders) return malformed();
  std::vector<Phdr> programs(header.e_phnum);
  if (!programs.empty()) {
    if (ovplat::Status read = readAt(fd, programs.data(), programs.size() * sizeof(Phdr), header.e_phoff); !read) {
      return read.error();
    }
  }
  ElfDynamicInfo info;
  const Phdr* dynamic = nullptr;
  for (const Phdr& program : programs) {
    if (program.p_type == PT_DYNAMIC) dynamic = &program;
  }
  // Without a PT_DYNAMIC header the result stays empty, which is a success and not an error.
  if (!dynamic) return info;
  if (dynamic->p_filesz > kMaxDynamicBytes) return malformed();
  std::vector<Dyn> entries(dynamic->p_filesz / sizeof(Dyn));
  if (!entries.empty()) {
    if (ovplat::Status read = readAt(fd, entries.data(), entries.size() * sizeof(Dyn), dynamic->p_offset); !read) {
      return read.error();
    }
  }
  // Entries may come in any order, so string offsets are only collected here and turned into text
  // once the table's address and size are known.
  std::optional<std::uint64_t> tableAddress;
  std::uint64_t tableSize = 0;
  std::vector<std::uint64_t> needed, runpath, rpath;
  for (const Dyn& entry : entries) {
    if (entry.d_tag == DT_NULL) break;
    const std::uint64_t value = entry.d_un.d_val;
    switch (entry.d_tag) {
      case DT_STRTAB: tableAddress = value; break;
      case DT_STRSZ: tableSize = value; break;
      case DT_NEEDED: needed.push_back(value); break;
      case DT_RUNPATH: runpath.push_back(value); break;
      case DT_RPATH: rpath.push_back(value); break;
      default: break;
    }
  }
  // The string table matters only if some entry refers to it, so a missing one is accepted here.
  if (needed.empty() && runpath.empty() && rpath.empty()) return info;
  if (!tableAddress || tableSize == 0 || tableSize > kMaxStringBytes) return malformed();
  // The string table's address, as the loader maps it, back to its place in the file.
  std::optional<std::uint64_t> tableOffset;
  for (const Phdr& program : programs) {
    // The table must lie wholly within the file-backed part of one segment. The comparisons
    // subtract instead of adding, so huge values cannot wrap. Example: p_vaddr 0x1000, p_filesz
    // 0x300, p_offset 0x400 and a table at 0x1100 of 0x80 bytes: 0x100 is below 0x300, 0x80 fits
    // in the remaining 0x200, and the file offset is 0x500.
    if (program.p_type == PT_LOAD && *tableAddress >= program.p_vaddr &&
        *tableAddress - program.p_vaddr < program.p_filesz &&
        tableSize <= program.p_filesz - (*tableAddress - program.p_vaddr)) {
      tableOffset = program.p_offset + (*tableAddress - program.p_vaddr);
    }
  }
  if (!tableOffset) return malformed();
  std::string table(tableSize, '\0');
  if (ovplat::Status read = readAt(fd, table.data(), table.size(), *tableOffset); !read) return read.error();
  // Gives the string at an offset, or nothing if the offset is past the table or no NUL follows it
  // within the table.
  auto text = [&](std::uint64_t at) -> std::optional<std::string> {
    if (at >= table.size()) return std::nullopt;
    const std::size_t end = table.find('\0', at);
    if (end == std::string::npos) return std::nullopt;
    return table.substr(at, end - at);
  };
  for (std::uint64_t at : needed) {
    auto name = text(at);
    if (!name) return malformed();
    info.needed.push_back(*name);
  }
  for (const auto* list : {&runpath, &rpath}) {
    for (std::uint64_t at : *list) {
      auto paths = text(at);
      if (!paths) return malformed();
      // Splits at colons and keeps empty parts, since an empty entry stands for a folder too:
      // "a::b" gives "a", "" and "b".
      for (std::size_t start = 0;;) {
        const std::size_t colon = paths->find(':', start);
        info.searchPaths.push_back(paths->substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
      }
    }
  }
  return info;
}

// A trusted owner is not enough: mode 0755 passes, while 0775 fails for its group write bit.
bool writableByOthers(const struct stat& info, uid_t trustedOwner) {
  return (info.st_uid != 0 && info.st_uid != trustedOwner) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

ovplat::Result<ElfDynamicInfo> readElfDynamicInfo(int fd) {
  unsigned char ident[EI_NIDENT] = {};
  // A file too short for the identification bytes is reported as not ELF, not as a malformed one.
  if (ovplat::Status read = readAt(fd, ident, sizeof ident, 0); !read) return notElf();
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return notElf();
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr unsigned char kOwnOrder = ELFDATA2LSB;
#else
  constexpr unsigned char kOwnOrder = ELFDATA2MSB;
#endif
  if (ident[EI_DATA] != kOwnOrder) return notElf();
  if (ident[EI_CLASS] == ELFCLASS64) {
    Elf64_Ehdr header{};
    if (ovplat::Status read = readAt(fd, &header, sizeof header, 0); !read) return notElf();
    return readDynamic<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(fd, header);
  }
  if (ident[EI_CLASS] == ELFCLASS32) {
    Elf32_Ehdr header{};
    if (ovplat::Status read = readAt(fd, &header, sizeof header, 0); !read) return notElf();
    return readDynamic<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(fd, header);
  }
  return notElf();
}

// Expands left to right. With origin /opt/app, "$ORIGIN/../lib" becomes /opt/lib and "lib" becomes
// /opt/app/lib.
ovplat::Result<std::filesystem::path> searchFolder(const std::string& entry, const std::filesystem::path& origin) {
  std::string expanded;
  for (std::size_t i = 0; i < entry.size();) {
    // Any '$' that does not begin one of the two origin forms refuses the entry, "$ORIGINAL"
    // included, because the short form must end the entry or be followed by '/'.
    if (entry[i] != '$') {
      expanded += entry[i++];
      continue;
    }
    const std::string_view rest = std::string_view(entry).substr(i);
    if (rest.starts_with("${ORIGIN}")) {
      expanded += origin.string();
      i += 9;
    } else if (rest.starts_with("$ORIGIN") && (rest.size() == 7 || rest[7] == '/')) {
      expanded += origin.string();
      i += 7;
    } else {
      return ovplat::Error("Core executable names the library folder \"" + entry + "\", which cannot be checked");
    }
  }
  std::filesystem::path folder(expanded);
  return (folder.is_absolute() ? folder : origin / folder).lexically_normal();
}

ovplat::Status checkLibrarySearchFolders(int fd, const std::filesystem::path& origin, uid_t trustedOwner) {
  auto info = readElfDynamicInfo(fd);
  if (!info) return info.error();
  for (const std::string& entry : info->searchPaths) {
    auto folder = searchFolder(entry, origin);
    if (!folder) return folder.error();
    // Whoever can write the nearest existing folder can make the named one.
    std::filesystem::path at = *folder;
    struct stat status {};
    // Only a missing name moves the walk up a level; any other lstat error, such as a denied
    // access, fails the check.
    while (::lstat(at.c_str(), &status) != 0) {
      if (errno != ENOENT || at == at.parent_path()) return ovplat::Error::fromErrno();
      at = at.parent_path();
    }
    std::error_code ec;
    at = std::filesystem::canonical(at, ec);
    if (ec) return ovplat::Error::fromOs(ec.value());
    // The path is canonical by now, so the parents visited are the real ones and not those of a
    // symbolic link. The first folder gets no sticky exception. Example: if /tmp/libs is missing,
    // /tmp itself comes first and its mode 1777 is refused; if /tmp/libs exists as root's with
    // mode 0755, a /tmp owned by root is accepted above it.
    for (bool named = true;; named = false, at = at.parent_path()) {
      if (::lstat(at.c_str(), &status) != 0) return ovplat::Error::fromErrno();
      // Anyone may add a library to a sticky shared folder that is searched; one above the
      // searched folder only holds entries its writers cannot swap.
      const bool stickyAbove = !named && (status.st_mode & S_ISVTX) != 0;
      if (writableByOthers(status, trustedOwner) && !(stickyAbove && (status.st_uid == 0 || status.st_uid == trustedOwner))) {
        return ovplat::Error("Core library folder " + folder->string() + " is writable by an account other than root");
      }
      if (at == at.parent_path()) break;
    }
  }
  return {};
}

}  // namespace ovhelper

#pragma once

#include <elf.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ovhelper {

// A minimal 64-bit ELF file of this machine's byte order: one loaded segment holding
// everything, and, when `dynamic` is not empty, a dynamic section with those entries (tag and
// string: DT_NEEDED, DT_RUNPATH, DT_RPATH) and its string table.
inline std::string elfFile(const std::vector<std::pair<std::int64_t, std::string>>& dynamic) {
  constexpr std::uint64_t kBase = 0x400000;
  std::string strings(1, '\0');
  std::vector<Elf64_Dyn> entries;
  for (const auto& [tag, text] : dynamic) {
    Elf64_Dyn entry{};
    entry.d_tag = tag;
    entry.d_un.d_val = strings.size();
    strings += text + '\0';
    entries.push_back(entry);
  }
  const std::size_t programs = dynamic.empty() ? 1 : 2;
  const std::size_t dynamicOffset = sizeof(Elf64_Ehdr) + programs * sizeof(Elf64_Phdr);
  const std::size_t count = dynamic.empty() ? 0 : entries.size() + 3;  // + DT_STRTAB, DT_STRSZ, DT_NULL
  const std::size_t stringsOffset = dynamicOffset + count * sizeof(Elf64_Dyn);
  if (!dynamic.empty()) {
    entries.push_back(Elf64_Dyn{DT_STRTAB, {kBase + stringsOffset}});
    entries.push_back(Elf64_Dyn{DT_STRSZ, {strings.size()}});
    entries.push_back(Elf64_Dyn{DT_NULL, {0}});
  }
  const std::size_t total = stringsOffset + (dynamic.empty() ? 0 : strings.size());

  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_EXEC;
  header.e_version = EV_CURRENT;
  header.e_phoff = sizeof(Elf64_Ehdr);
  header.e_ehsize = sizeof(Elf64_Ehdr);
  header.e_phentsize = sizeof(Elf64_Phdr);
  header.e_phnum = static_cast<Elf64_Half>(programs);
  Elf64_Phdr load{};
  load.p_type = PT_LOAD;
  load.p_vaddr = kBase;
  load.p_filesz = load.p_memsz = total;
  Elf64_Phdr dyn{};
  dyn.p_type = PT_DYNAMIC;
  dyn.p_offset = dynamicOffset;
  dyn.p_vaddr = kBase + dynamicOffset;
  dyn.p_filesz = dyn.p_memsz = count * sizeof(Elf64_Dyn);

  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(&load), sizeof load);
  if (!dynamic.empty()) {
    bytes.append(reinterpret_cast<const char*>(&dyn), sizeof dyn);
    bytes.append(reinterpret_cast<const char*>(entries.data()), entries.size() * sizeof(Elf64_Dyn));
    bytes += strings;
  }
  return bytes;
}

}  // namespace ovhelper

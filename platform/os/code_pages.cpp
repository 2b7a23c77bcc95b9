#include "platform/os/code_pages.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>

namespace ovplat {
namespace {

// Text relocations make a read-only segment written once, by the loader: such an object keeps
// all of its pages.
bool hasTextRelocations(const dl_phdr_info& info) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info.dlpi_phdr[i];
    if (header.p_type != PT_DYNAMIC) continue;
    for (auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + header.p_vaddr); entry->d_tag != DT_NULL;
         ++entry) {
      if (entry->d_tag == DT_TEXTREL) return true;
      if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)) return true;
    }
  }
  return false;
}

int releaseObject(dl_phdr_info* info, std::size_t, void* data) {
  auto& released = *static_cast<CodePagesReleased*>(data);
  // The vDSO is the kernel's, not a file's.
  if (info->dlpi_name && std::string_view(info->dlpi_name).starts_with("linux-vdso")) return 0;
  if (hasTextRelocations(*info)) return 0;
  const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || (header.p_flags & PF_W) || header.p_memsz == 0) continue;
    // Whole pages inside the segment only: a page shared with a writable neighbour stays.
    const std::uintptr_t start = (info->dlpi_addr + header.p_vaddr + page - 1) & ~(page - 1);
    const std::uintptr_t end = (info->dlpi_addr + header.p_vaddr + header.p_filesz) & ~(page - 1);
    if (end <= start) continue;
    if (::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) == 0) {
      ++released.segments;
      released.kib += (end - start) / 1024;
    }
  }
  return 0;
}

}  // namespace

CodePagesReleased releaseCodePages() {
  CodePagesReleased released;
  ::dl_iterate_phdr(releaseObject, &released);
  return released;
}

}  // namespace ovplat

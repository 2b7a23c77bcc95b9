#pragma once

// The domain categories of one load in one index, so that a name is looked up once for all of
// them: every full name and root domain of every category in one open-addressed hash table (one
// probe per label of the name, whatever the number of categories), the regexes of all categories in one
// RE2 set (one pass over the name), keywords beside them. A name's categories are kept per
// thread for the last name asked, so the GEOSITE rules that meet one name in turn share one
// lookup.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/lib/geodata/dat_file.h"
#include "platform/core/lib/route/pattern.h"

namespace ovplat::core {

class RegexSet;

class SiteIndex {
public:
  SiteIndex();
  ~SiteIndex();
  SiteIndex(const SiteIndex&) = delete;
  SiteIndex& operator=(const SiteIndex&) = delete;

  // Adds a category of the entries carrying every one of `attributes` (keys compared in lower
  // case) and returns its id, the number of categories added before it. Throws GeoDataError on
  // a regex entry that does not compile.
  uint32_t add(const DatGeoSite& site, const std::vector<std::string>& attributes = {});
  // Builds the shared regex set; call once after the last add.
  void seal();

  // `host` in lower case without a trailing dot.
  bool contains(std::string_view host, uint32_t id) const;
  // Bit `id` of `bits` (one word per 64 categories) set for each category holding `host`.
  void categoriesOf(std::string_view host, std::vector<uint64_t>& bits) const;
  size_t categories() const { return _entries.size(); }
  // Entries taken into category `id`.
  size_t entries(uint32_t id) const { return _entries[id]; }

private:
  // The categories naming one name, as a list in `_links`: tag = id << 1 | full-name-only.
  struct Link {
    uint32_t tag;
    uint32_t next;
  };
  // A name of the open-addressed table: its bytes in `_arena`, its first link.
  struct Slot {
    uint32_t hash;
    uint32_t offset;
    uint32_t length;
    uint32_t head;  // kEnd: the slot is free
  };
  void link(std::string_view name, uint32_t tag);
  // The slot holding `name`, or the free slot where it would go.
  size_t slotOf(std::string_view name, uint32_t hash) const;
  void grow();

  uint64_t _serial;  // tells this index from any other, also one later at the same address
  std::string _arena;
  std::vector<Slot> _slots;  // a power of two, at most half full
  size_t _used = 0;
  std::vector<Link> _links;
  std::vector<std::pair<std::string, uint32_t>> _keywords;  // keyword, category
  std::vector<std::pair<std::string, uint32_t>> _regexTexts;  // until seal()
  // All regexes in one set, the set's pattern numbers to categories; each category's regexes
  // also joined in one pattern, for a name the set cannot take within its memory.
  std::unique_ptr<RegexSet> _set;
  std::vector<uint32_t> _setCategory;
  std::vector<std::pair<Pattern, uint32_t>> _regexes;
  std::vector<size_t> _entries;
};

}  // namespace ovplat::core

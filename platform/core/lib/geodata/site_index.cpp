/*
 * Answers which categories a host name belongs to. While loading, add() sorts a category's entries
 * into a hash table of names, a keyword list and regexes, and seal() then joins the regexes of all
 * categories into one set. A lookup gathers hits from all three as one bit per category, and
 * contains() reads its answer from the bits kept for the thread's last name. Every add has to come
 * before the first lookup, because kept bits are not dropped when a category is added.
 */
#include "platform/core/lib/geodata/site_index.h"
#include "platform/core/lib/ascii_text.h"

#include <algorithm>
#include <atomic>
#include <functional>

#include <re2/re2.h>
#include <re2/set.h>

namespace ovplat::core {

namespace {

// Both the end of a link list and the mark of a free slot.
constexpr uint32_t kEnd = UINT32_MAX;

// Folds the upper half of the hash into the lower, which is the half the table uses.
uint32_t hashOf(std::string_view s) {
  const size_t h = std::hash<std::string_view>{}(s);
  return uint32_t(h ^ (h >> 32));
}

// Starts at 1, so the zero in a fresh LastName matches no index.
uint64_t nextSerial() {
  static std::atomic<uint64_t> serial{0};
  return ++serial;
}

// The last name asked of an index on this thread, and its categories.
struct LastName {
  uint64_t serial = 0;
  std::string host;
  std::vector<uint64_t> bits;
};

}  // namespace

class RegexSet {
public:
  RegexSet() : _set(options(), RE2::UNANCHORED) {}
  static RE2::Options options() {
    RE2::Options o;
    o.set_log_errors(false);
    o.set_never_capture(true);
    o.set_max_mem(int64_t(32) << 20);  // the DFA grows to this only over names never seen
    return o;
  }
  // RE2 numbers accepted patterns from 0 in the order added, which is what lets _setCategory be
  // indexed by a hit.
  bool add(const std::string& text) { return _set.Add(text, nullptr) >= 0; }
  bool compile() { return _set.Compile(); }
  // False when the set ran out of its memory on this name: the caller asks the patterns.
  bool match(std::string_view host, std::vector<int>& hits) const {
    RE2::Set::ErrorInfo error{};
    hits.clear();
    // RE2 returns false both for "no match" and for a failure; only the error kind tells them
    // apart. A plain miss therefore returns true with no hits.
    if (_set.Match(host, &hits, &error)) return true;
    return error.kind == RE2::Set::kNoError;
  }

private:
  RE2::Set _set;
};

SiteIndex::SiteIndex() : _serial(nextSerial()) {}
SiteIndex::~SiteIndex() = default;

// Linear probing. It ends because link() keeps half the slots free; the table must not be empty,
// since the mask comes from its size.
size_t SiteIndex::slotOf(std::string_view name, uint32_t hash) const {
  const size_t mask = _slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = _slots[i];
    if (slot.head == kEnd) return i;
    if (slot.hash == hash && slot.length == name.size() && _arena.compare(slot.offset, slot.length, name) == 0) return i;
  }
}

void SiteIndex::grow() {
  std::vector<Slot> old(std::max<size_t>(_slots.size() * 2, 1024), Slot{0, 0, 0, kEnd});
  old.swap(_slots);
  const size_t mask = _slots.size() - 1;
  for (const Slot& slot : old) {
    if (slot.head == kEnd) continue;
    // The stored hash is enough to place a slot again: the names are known to differ, and their
    // bytes stay where they are in the arena.
    size_t i = slot.hash & mask;
    while (_slots[i].head != kEnd) i = (i + 1) & mask;
    _slots[i] = slot;
  }
}

void SiteIndex::link(std::string_view name, uint32_t tag) {
  // Done before the slot is looked up, because growing moves the slots. With 1024 slots, the first
  // link after 512 names doubles the table.
  if ((_used + 1) * 2 > _slots.size()) grow();
  const uint32_t hash = hashOf(name);
  Slot& slot = _slots[slotOf(name, hash)];
  if (slot.head == kEnd) {
    slot = {hash, uint32_t(_arena.size()), uint32_t(name.size()), uint32_t(_links.size())};
    _arena.append(name);
    ++_used;
    _links.push_back({tag, kEnd});
    return;
  }
  // Walks to the end of the list, so a name repeated with the same tag in one category is linked
  // once.
  for (uint32_t at = slot.head;; at = _links[at].next) {
    if (_links[at].tag == tag) return;
    if (_links[at].next == kEnd) {
      _links[at].next = uint32_t(_links.size());
      _links.push_back({tag, kEnd});
      return;
    }
  }
}

uint32_t SiteIndex::add(const DatGeoSite& site, const std::vector<std::string>& attributes) {
  const uint32_t id = uint32_t(_entries.size());
  _entries.push_back(0);
  std::vector<std::string> regexes;
  for (const auto& d : site.domains) {
    // With no attributes wanted, every entry qualifies. The wanted keys must already be in lower
    // case, as only the entry's side is lowered here.
    const bool carries = std::all_of(attributes.begin(), attributes.end(), [&](const std::string& want) {
      return std::any_of(d.attributes.begin(), d.attributes.end(), [&](const std::string& a) { return lowerCopy(a) == want; });
    });
    if (!carries) continue;
    ++_entries[id];
    switch (d.type) {
      // For category 3, a full name gets tag 7 and a root domain tag 6.
      case DatDomainType::full: link(lowerCopy(d.value), id << 1 | 1); break;
      case DatDomainType::rootDomain: link(lowerCopy(d.value), id << 1); break;
      case DatDomainType::plain: _keywords.emplace_back(lowerCopy(d.value), id); break;
      case DatDomainType::regex:
        if (const std::string why = Pattern::error(d.value); !why.empty())
          throw GeoDataError("category " + site.code + ": the regular expression \"" + d.value + "\" " + why);
        regexes.push_back(d.value);
        break;
    }
  }
  if (regexes.empty()) return id;
  // The category's own pattern: the alternation of its expressions when RE2 takes it as one.
  std::string joined;
  // "a|b" and "c" become "(?:a|b)|(?:c)"; the groups keep each expression's own alternatives
  // together.
  for (const auto& r : regexes) joined += (joined.empty() ? "(?:" : "|(?:") + r + ")";
  if (Pattern::error(joined).empty()) _regexes.emplace_back(Pattern::compile(joined), id);
  else
    for (const auto& r : regexes) _regexes.emplace_back(Pattern::compile(r), id);
  for (auto& r : regexes) _regexTexts.emplace_back(std::move(r), id);
  return id;
}

void SiteIndex::seal() {
  _arena.shrink_to_fit();
  _links.shrink_to_fit();
  if (_regexTexts.empty()) return;
  auto set = std::make_unique<RegexSet>();
  std::vector<uint32_t> categories;
  for (const auto& [text, id] : _regexTexts) {
    // The few forms that only Pattern takes (its one-character lookaround) leave the set to
    // the patterns.
    if (!set->add(text)) return;
    categories.push_back(id);
  }
  // Leaving early is harmless to the answers: without a set, lookups run the patterns in _regexes.
  if (!set->compile()) return;
  _set = std::move(set);
  _setCategory = std::move(categories);
  _regexTexts.clear();
  _regexTexts.shrink_to_fit();
}

void SiteIndex::categoriesOf(std::string_view host, std::vector<uint64_t>& bits) const {
  // Rounded up to whole words: 65 categories take two.
  bits.assign((_entries.size() + 63) / 64, 0);
  if (host.empty()) return;
  const auto set = [&](uint32_t id) { bits[id >> 6] |= uint64_t(1) << (id & 63); };
  // The name itself, then each parent: "a.b.c", "b.c", "c"; full names only for the first.
  std::string_view rest = host;
  for (bool whole = true; !rest.empty(); whole = false) {
    if (!_slots.empty())
      for (uint32_t at = _slots[slotOf(rest, hashOf(rest))].head; at != kEnd; at = _links[at].next)
        if (whole || !(_links[at].tag & 1)) set(_links[at].tag >> 1);
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  for (const auto& [keyword, id] : _keywords)
    if (host.find(keyword) != std::string_view::npos) set(id);
  if (_regexes.empty()) return;
  thread_local std::vector<int> hits;
  if (_set && _set->match(host, hits)) {
    for (const int h : hits) set(_setCategory[size_t(h)]);
    return;
  }
  // Reached without a set or when it failed on this name. Categories already found are skipped to
  // save a search.
  for (const auto& [pattern, id] : _regexes)
    if (!(bits[id >> 6] >> (id & 63) & 1) && pattern.search(host)) set(id);
}

bool SiteIndex::contains(std::string_view host, uint32_t id) const {
  thread_local LastName last;
  // The serial is compared as well as the name, since several indexes can be asked in turn on one
  // thread.
  if (last.serial != _serial || last.host != host) {
    categoriesOf(host, last.bits);
    last.serial = _serial;
    last.host.assign(host);
  }
  return last.bits[id >> 6] >> (id & 63) & 1;
}

}  // namespace ovplat::core

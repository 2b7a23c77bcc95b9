#include "platform/core/lib/geodata/site_index.h"

#include <algorithm>
#include <atomic>

#include <re2/re2.h>
#include <re2/set.h>

namespace ovplat::core {

namespace {

constexpr uint32_t kEnd = UINT32_MAX;

std::string lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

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
  bool add(const std::string& text) { return _set.Add(text, nullptr) >= 0; }
  bool compile() { return _set.Compile(); }
  // False when the set ran out of its memory on this name: the caller asks the patterns.
  bool match(std::string_view host, std::vector<int>& hits) const {
    RE2::Set::ErrorInfo error{};
    hits.clear();
    if (_set.Match(host, &hits, &error)) return true;
    return error.kind == RE2::Set::kNoError;
  }

private:
  RE2::Set _set;
};

SiteIndex::SiteIndex() : _serial(nextSerial()) {}
SiteIndex::~SiteIndex() = default;

void SiteIndex::link(std::string name, uint32_t tag) {
  const auto [it, fresh] = _names.try_emplace(std::move(name), uint32_t(_links.size()));
  if (fresh) {
    _links.push_back({tag, kEnd});
    return;
  }
  for (uint32_t at = it->second;; at = _links[at].next) {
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
    const bool carries = std::all_of(attributes.begin(), attributes.end(), [&](const std::string& want) {
      return std::any_of(d.attributes.begin(), d.attributes.end(), [&](const std::string& a) { return lowered(a) == want; });
    });
    if (!carries) continue;
    ++_entries[id];
    switch (d.type) {
      case DatDomainType::full: link(lowered(d.value), id << 1 | 1); break;
      case DatDomainType::rootDomain: link(lowered(d.value), id << 1); break;
      case DatDomainType::plain: _keywords.emplace_back(lowered(d.value), id); break;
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
  for (const auto& r : regexes) joined += (joined.empty() ? "(?:" : "|(?:") + r + ")";
  if (Pattern::error(joined).empty()) _regexes.emplace_back(Pattern::compile(joined), id);
  else
    for (const auto& r : regexes) _regexes.emplace_back(Pattern::compile(r), id);
  for (auto& r : regexes) _regexTexts.emplace_back(std::move(r), id);
  return id;
}

void SiteIndex::seal() {
  if (_regexTexts.empty()) return;
  auto set = std::make_unique<RegexSet>();
  std::vector<uint32_t> categories;
  for (const auto& [text, id] : _regexTexts) {
    // The few forms that only Pattern takes (its one-character lookaround) leave the set to
    // the patterns.
    if (!set->add(text)) return;
    categories.push_back(id);
  }
  if (!set->compile()) return;
  _set = std::move(set);
  _setCategory = std::move(categories);
  _regexTexts.clear();
  _regexTexts.shrink_to_fit();
}

void SiteIndex::categoriesOf(std::string_view host, std::vector<uint64_t>& bits) const {
  bits.assign((_entries.size() + 63) / 64, 0);
  if (host.empty()) return;
  const auto set = [&](uint32_t id) { bits[id >> 6] |= uint64_t(1) << (id & 63); };
  // The name itself, then each parent: "a.b.c", "b.c", "c"; full names only for the first.
  std::string_view rest = host;
  for (bool whole = true; !rest.empty(); whole = false) {
    if (const auto it = _names.find(rest); it != _names.end())
      for (uint32_t at = it->second; at != kEnd; at = _links[at].next)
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
  for (const auto& [pattern, id] : _regexes)
    if (!(bits[id >> 6] >> (id & 63) & 1) && pattern.search(host)) set(id);
}

bool SiteIndex::contains(std::string_view host, uint32_t id) const {
  thread_local LastName last;
  if (last.serial != _serial || last.host != host) {
    categoriesOf(host, last.bits);
    last.serial = _serial;
    last.host.assign(host);
  }
  return last.bits[id >> 6] >> (id & 63) & 1;
}

}  // namespace ovplat::core

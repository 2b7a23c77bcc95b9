/*
 * Compiles the lists in two passes. The Compiler's constructor parses each text into a Source of
 * rules and unresolved includes, then run() resolves the includes depth first and turns each
 * Source into a sorted category. Parsing has to finish first, because an affiliation in one text
 * can add a rule to a list defined in another. A problem in either pass throws GeoDataError, so no
 * partial result is returned.
 */
#include "platform/core/lib/geodata/domain_list.h"
#include "platform/core/lib/ascii_text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "platform/core/lib/route/pattern.h"

namespace ovplat::core {

namespace {

struct Include {
  std::string list;
  std::vector<std::string> need, lack;
};

struct Source {
  std::vector<DatDomain> rules;
  std::vector<Include> includes;
};

bool validName(std::string_view s) {
  if (s.empty() || s.size() > 253) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_';
  });
}

// Splits at runs of whitespace, so the carriage return of a CRLF line disappears too.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Brings rules equal in all three parts side by side, which std::unique in run() needs.
bool ruleLess(const DatDomain& a, const DatDomain& b) {
  return std::tie(a.type, a.value, a.attributes) < std::tie(b.type, b.value, b.attributes);
}

bool carries(const DatDomain& d, const std::string& attribute) {
  return std::find(d.attributes.begin(), d.attributes.end(), attribute) != d.attributes.end();
}

class Compiler {
public:
  explicit Compiler(const std::map<std::string, std::string>& lists) {
    for (const auto& [name, text] : lists) parse(name, text);
  }

  std::vector<DatGeoSite> run() {
    std::vector<DatGeoSite> out;
    for (const auto& [name, source] : _sources) {
      std::vector<DatDomain> rules = resolved(name);
      std::sort(rules.begin(), rules.end(), ruleLess);
      rules.erase(std::unique(rules.begin(), rules.end()), rules.end());
      out.push_back(DatGeoSite{upperCopy(name), std::move(rules)});
    }
    // _sources is ordered by lower-case name, which is not the order of the upper-case codes: '_'
    // sorts before 'a' but after 'A', so "a_b" precedes "aab" while "AAB" precedes "A_B".
    std::sort(out.begin(), out.end(), [](const DatGeoSite& a, const DatGeoSite& b) { return a.code < b.code; });
    return out;
  }

private:
  void parse(const std::string& list, const std::string& text) {
    // Names differing only in case share one Source. The reference stays valid while affiliations
    // below insert more lists, since std::map never moves its elements.
    Source& source = _sources[lowerCopy(list)];
    std::istringstream in(text);
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
      ++lineNo;
      const auto fail = [&](const std::string& why) -> void {
        throw GeoDataError("domain list " + list + " line " + std::to_string(lineNo) + ": " + why);
      };
      if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
      const std::vector<std::string> w = words(line);
      if (w.empty()) continue;
      std::string head = w[0], prefix = "domain", value = head;
      // Only the first colon separates the prefix, so "regexp:^(?:a|b)$" keeps "^(?:a|b)$" as its
      // value.
      if (const size_t colon = head.find(':'); colon != std::string::npos) {
        prefix = lowerCopy(head.substr(0, colon));
        value = head.substr(colon + 1);
      }
      if (prefix == "include") {
        Include inc{lowerCopy(value), {}, {}};
        for (size_t i = 1; i < w.size(); ++i) {
          // Tested before the plain '@' form, which would otherwise read "@-cn" as a needed
          // attribute "-cn".
          if (w[i].size() > 2 && w[i].rfind("@-", 0) == 0) inc.lack.push_back(lowerCopy(w[i].substr(2)));
          else if (w[i].size() > 1 && w[i][0] == '@') inc.need.push_back(lowerCopy(w[i].substr(1)));
          else fail("unexpected \"" + w[i] + "\" after an include");
        }
        if (inc.list.empty()) fail("an include names no list");
        source.includes.push_back(std::move(inc));
        continue;
      }
      DatDomain d;
      if (prefix == "domain") d.type = DatDomainType::rootDomain;
      else if (prefix == "full") d.type = DatDomainType::full;
      else if (prefix == "keyword") d.type = DatDomainType::plain;
      else if (prefix == "regexp") d.type = DatDomainType::regex;
      else fail("unknown rule type \"" + prefix + "\"");
      // A regular expression keeps its case, as lowering it would change its meaning ("\D" would
      // become "\d"). It is checked here, where an error can still name the list and line.
      if (d.type == DatDomainType::regex) {
        if (const std::string why = Pattern::error(value); !why.empty()) fail("the regular expression \"" + value + "\" " + why);
        d.value = value;
      } else {
        d.value = lowerCopy(value);
        if (!validName(d.value)) fail("\"" + value + "\" is not a domain name");
      }
      // Held back until the whole line is read, so that "x &b @ads" hands list b the rule with its
      // attribute.
      std::vector<std::string> affiliations;
      for (size_t i = 1; i < w.size(); ++i) {
        if (w[i].size() > 1 && w[i][0] == '@') d.attributes.push_back(lowerCopy(w[i].substr(1)));
        else if (w[i].size() > 1 && w[i][0] == '&') affiliations.push_back(lowerCopy(w[i].substr(1)));
        else fail("unexpected \"" + w[i] + "\"");
      }
      // One order without repeats makes "@b @a @a" equal to "@a @b" when rules are compared.
      std::sort(d.attributes.begin(), d.attributes.end());
      d.attributes.erase(std::unique(d.attributes.begin(), d.attributes.end()), d.attributes.end());
      // The copies come before the move below empties d. Naming a list that has no text creates
      // it.
      for (const auto& a : affiliations) _sources[a].rules.push_back(d);
      source.rules.push_back(std::move(d));
    }
  }

  // Returns a list's own rules followed by those its includes let through, computed once and kept
  // in _done. The reference survives deeper calls because std::map elements stay in place.
  const std::vector<DatDomain>& resolved(const std::string& name) {
    if (auto it = _done.find(name); it != _done.end()) return it->second;
    // _path holds the lists being resolved right now, so meeting one again is a ring: a includes
    // b, b includes a.
    if (_path.count(name)) throw GeoDataError("domain list " + name + " includes itself");
    const auto src = _sources.find(name);
    if (src == _sources.end()) throw GeoDataError("no domain list " + name + " to include");
    _path.insert(name);
    std::vector<DatDomain> rules = src->second.rules;
    for (const Include& inc : src->second.includes) {
      if (!_sources.count(inc.list)) throw GeoDataError("domain list " + name + " includes " + inc.list + ", which does not exist");
      for (const DatDomain& d : resolved(inc.list)) {
        // Empty filters keep every rule. With need {ads} and lack {cn}, a rule carrying {ads}
        // stays and one carrying {ads, cn} is dropped.
        const bool keep = std::all_of(inc.need.begin(), inc.need.end(), [&](const std::string& a) { return carries(d, a); }) &&
                          std::none_of(inc.lack.begin(), inc.lack.end(), [&](const std::string& a) { return carries(d, a); });
        if (keep) rules.push_back(d);
      }
    }
    _path.erase(name);
    return _done[name] = std::move(rules);
  }

  std::map<std::string, Source> _sources;
  std::map<std::string, std::vector<DatDomain>> _done;
  std::set<std::string> _path;
};

}  // namespace

std::vector<DatGeoSite> compileDomainLists(const std::map<std::string, std::string>& lists) {
  return Compiler(lists).run();
}

std::map<std::string, std::string> readDomainListFolder(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // If the folder cannot be opened, ec is set and the iterator equals the end, so the loop is
  // skipped and the check after it throws.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    if (!in) throw GeoDataError("cannot read " + entry.path().string());
    std::ostringstream text;
    text << in.rdbuf();
    out[entry.path().filename().string()] = text.str();
  }
  if (ec) throw GeoDataError("cannot read the folder " + folder + ": " + ec.message());
  return out;
}

}  // namespace ovplat::core

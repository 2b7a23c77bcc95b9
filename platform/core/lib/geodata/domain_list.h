#pragma once

// The community domain lists' source form (a folder of text files, one list each, named by the
// file) compiled into GeoSite entries: each file one category named by its file name in upper
// case, "include:" lines and their attribute filters resolved, affiliations ("&list") added to
// the lists they name, rules deduplicated and sorted, categories sorted by name.
//
// A line holds one rule: "domain:x", a bare "x", "full:x", "keyword:x" or "regexp:x", then
// "@attr" attributes and "&list" affiliations; "include:list [@attr] [@-attr]" takes the rules
// of another list that carry every "@attr" and none of the "@-attr". "#" starts a comment.

#include <map>
#include <string>
#include <vector>

#include "platform/core/lib/geodata/dat_file.h"

namespace ovplat::core {

// The lists by file name, their texts as read. Throws GeoDataError naming the list and line
// (an unknown prefix, a bad name or regex, an include of a missing list or a ring of includes).
std::vector<DatGeoSite> compileDomainLists(const std::map<std::string, std::string>& lists);
// Every regular file of `folder`; throws GeoDataError when it cannot be read.
std::map<std::string, std::string> readDomainListFolder(const std::string& folder);

}  // namespace ovplat::core

// The geodata readers and matchers: the protocol-buffer lists (read, written, damaged), the
// MaxMind DB files through libmaxminddb, the domain-list compiler, the compiled category sets,
// and the rules and DNS keys of a compiled configuration matching against files the test writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "geodata_fixture.h"
#include "platform/core/lib/config/config_compile.h"
#include "platform/core/lib/config/config_geodata.h"
#include "platform/core/lib/geodata/domain_list.h"
#include "platform/core/lib/geodata/geodata.h"
#include "platform/core/lib/geodata/site_index.h"

namespace ovcoretest {
namespace {

using namespace ovplat::core;
using boost::asio::ip::make_address;

TEST(GeoDat, ListsReadBackAsWrittenAndOnlyWantedEntriesAreKept) {
  // CN mixes a 4-byte and a 16-byte network in one entry, and XX holds the edge values: prefix
  // length 0 and the reverse flag set. The comparison below covers the whole structure, so a field
  // dropped by either the writer or the reader shows up.
  const std::vector<DatGeoIp> ips = {{"CN", {{bytesOf("1.0.1.0"), 24}, {bytesOf("2001:250::"), 35}}, false},
                                     {"XX", {{bytesOf("0.0.0.0"), 0}}, true}};
  const std::string ipBytes = writeGeoIpList(ips);
  EXPECT_EQ(readGeoIpList(ipBytes), ips);
  EXPECT_EQ(geoIpCodes(ipBytes), (std::vector<std::string>{"CN", "XX"}));
  // The predicate is asked with the entry's code, and an entry it turns down is left out of the
  // result. XX is the second entry, so the reader has to get past CN to reach it, and the reverse
  // flag proves which one came back.
  const auto onlyXx = readGeoIpList(ipBytes, [](std::string_view code) { return code == "XX"; });
  ASSERT_EQ(onlyXx.size(), 1u);
  EXPECT_TRUE(onlyXx[0].reverseMatch);

  const std::vector<DatGeoSite> sites = {
      {"ADS", {{DatDomainType::plain, "track", {}}, {DatDomainType::regex, "^a[0-9]+$", {"ads", "!cn"}},
               {DatDomainType::rootDomain, "ads.test", {}}, {DatDomainType::full, "x.ads.test", {"ads"}}}}};
  EXPECT_EQ(readGeoSiteList(writeGeoSiteList(sites)), sites);
}

TEST(GeoDat, UnknownFieldsAreSkipped) {
  // A GeoSite entry with an int attribute (field 3 of the attribute), a fixed64 and a fixed32
  // field the reader does not know, and a list-level field 2.
  std::string attribute = std::string("\x0a\x03" "ads") + "\x18\x05";
  // In these bytes 0x08 0x02 is field 1 with type 2 (rootDomain), 0x12 0x06 is field 2 with the
  // six bytes of the name, and 0x1a opens field 3, the attribute. The literals are split because a
  // hex escape takes in each hex digit that follows: "\x06cn.com" in one piece would read the c as
  // part of the number.
  std::string domain = std::string("\x08\x02\x12\x06" "cn.com") + "\x1a" + char(attribute.size()) + attribute;
  // A tag is the field number times 8 plus the wire type: 0x21 is field 4 with wire type 1, so 8
  // bytes follow, and 0x2d is field 5 with wire type 5, so 4 bytes follow. The reader must step
  // over exactly that many or it loses its place in the entry.
  domain += std::string("\x21" "12345678", 9) + std::string("\x2d" "1234", 5);
  // A length written as a single char is a valid varint only below 128. The domain is 33 bytes
  // here and the entry 39, so anything added to them has to stay under that limit.
  std::string entry = std::string("\x0a\x02" "CN") + "\x12" + char(domain.size()) + domain;
  const std::string list = std::string("\x10\x07") + "\x0a" + char(entry.size()) + entry;
  const auto read = readGeoSiteList(list);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].code, "CN");
  ASSERT_EQ(read[0].domains.size(), 1u);
  EXPECT_EQ(read[0].domains[0].value, "cn.com");
  EXPECT_EQ(read[0].domains[0].type, DatDomainType::rootDomain);
  // The attribute is kept by its key although its value sits in field 3 as an integer; that value
  // (5) has no place in the result.
  EXPECT_EQ(read[0].domains[0].attributes, std::vector<std::string>{"ads"});
}

TEST(GeoDat, DamagedListsAreRefusedWithTheReason) {
  // Cutting 3 bytes off this list leaves its outer length as it was, so the entry claims more
  // bytes than remain. That is the first case below.
  const std::string good = writeGeoIpList({{"CN", {{bytesOf("1.0.1.0"), 24}}, false}});
  // The explicit count of 7 takes in the tag, the length and five address bytes. An address may
  // have 4 or 16 bytes, so the length itself is the damage; the framing around it is correct,
  // which makes the reader get as far as the address check.
  std::string fiveByteIp = std::string("\x0a\x05" "\x01\x02\x03\x04\x05", 7);
  std::string cidr5 = "\x12" + std::string(1, char(fiveByteIp.size())) + fiveByteIp;
  // 0x10 0x21 is field 2 as a varint with the value 33, one more than an IPv4 address has bits.
  // The address has its proper 4 bytes, so only the prefix is wrong.
  std::string longPrefix = std::string("\x0a\x04" "\x01\x02\x03\x04", 6) + "\x10\x21";
  std::string cidr33 = "\x12" + std::string(1, char(longPrefix.size())) + longPrefix;
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"cut short", good.substr(0, good.size() - 3), "past the end"},
      {"an HTML page", "<html><body>Not found</body></html>", "wire type"},
      {"a five-byte address", "\x0a" + std::string(1, char(cidr5.size())) + cidr5, "5 bytes"},
      {"a prefix past 32", "\x0a" + std::string(1, char(cidr33.size())) + cidr33, "prefix of 33"},
      {"a length that never ends", std::string("\x0a\xff\xff\xff", 4), "cut off"},
  };
  // Each reason is a fragment of the error text, so rewording a message in the reader breaks this
  // table. For the HTML page, '<' is 0x3c, which decodes as field 7 with wire type 4. In the last
  // case each length byte has its continuation bit set and the input ends before the number does.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      readGeoIpList(c.bytes);
      // Reached only when the read did not throw. ADD_FAILURE records the failure without leaving
      // the test, so the remaining cases still run.
      ADD_FAILURE() << "read";
    } catch (const GeoDataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

TEST(GeoSets, DomainEntriesMatchByTheirTypeAndAttributesSelect) {
  // The name is written in mixed case while the hosts below are in lower case, so entries have to
  // be matched without regard to the case they were stored in.
  const DatGeoSite site{"T",
                        {{DatDomainType::rootDomain, "Example.COM", {"ads"}},
                         {DatDomainType::full, "only.test", {}},
                         {DatDomainType::plain, "track", {}},
                         {DatDomainType::regex, "^img[0-9]+\\.cdn\\.", {"ads"}}}};
  // Sealed, regexes run in the shared set; unsealed, in each category's own pattern.
  for (const bool sealed : {true, false}) {
    SCOPED_TRACE(sealed ? "sealed" : "unsealed");
    auto index = std::make_shared<SiteIndex>();
    // The same site is added twice to one index and becomes two categories: one with all four
    // entries, one with just the two that carry "ads". Both sets hold the same index, so the order
    // matters: add everything first, then seal.
    const DomainSet all(index, index->add(site)), ads(index, index->add(site, {"ads"}));
    if (sealed) index->seal();
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(ads.size(), 2u);
    // The misses mark the edges of each type. A root domain needs a dot before it, so
    // badexample.com fails; a full name excludes a.only.test; the ^ of the regex excludes
    // ximg12.cdn.net; and com, the parent of a listed name, is not in the set.
    const struct {
      const char* host;
      bool inAll, inAds;
    } cases[] = {
        {"example.com", true, true},       {"a.b.example.com", true, true}, {"badexample.com", false, false},
        {"only.test", true, false},        {"a.only.test", false, false},   {"mytracker.org", true, false},
        {"img12.cdn.net", true, true},     {"ximg12.cdn.net", false, false}, {"com", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(all.contains(c.host), c.inAll) << c.host;
      EXPECT_EQ(ads.contains(c.host), c.inAds) << c.host;
    }
  }
  // The group in "(a" is never closed. The error must come from add() itself, when the category is
  // taken in, not later from a lookup.
  SiteIndex bad;
  EXPECT_THROW(bad.add({"B", {{DatDomainType::regex, "(a", {}}}}), GeoDataError);
}

// Categories that share names, and regexes of several categories in one set, each answering
// for itself; a second index with the same names answers from its own data.
TEST(GeoSets, CategoriesOfOneIndexKeepTheirOwnEntries) {
  const std::vector<DatGeoSite> sites = {
      {"A", {{DatDomainType::rootDomain, "shared.test", {}}, {DatDomainType::full, "a.only.test", {}}}},
      {"B", {{DatDomainType::full, "shared.test", {}}, {DatDomainType::rootDomain, "b.test", {}},
             {DatDomainType::regex, "^x[0-9]+\\.", {}}}},
      {"C", {{DatDomainType::regex, "\\.cdn$", {}}, {DatDomainType::regex, "^x1\\.", {}}, {DatDomainType::plain, "trk", {}}}},
      // Taken only by the core's own patterns (one-character lookbehind): the index falls back
      // to each category's pattern for every regex.
      {"D", {{DatDomainType::regex, "(?<![a-z])pix", {}}}},
  };
  // Each row has a flag for all four categories, but with three in the index the last column is
  // not read. That is why a.pix.test may be listed as a hit of D and still pass in the first
  // round, where it belongs to no category.
  const struct {
    const char* host;
    std::vector<bool> in;  // A, B, C (and D in the second index)
  } cases[] = {
      {"shared.test", {true, true, false, false}},
      {"www.shared.test", {true, false, false, false}},
      {"a.only.test", {true, false, false, false}},
      {"x.a.only.test", {false, false, false, false}},  // a full name holds no names below it
      {"x.b.test", {false, true, false, false}},
      {"x1.shared.test", {true, true, true, false}},
      {"x2.img.cdn", {false, true, true, false}},
      {"my-trk.org", {false, false, true, false}},
      {"a.pix.test", {false, false, false, true}},
      {"apix.test", {false, false, false, false}},
  };
  // The first three sites share one regex set; adding D brings in the lookbehind and with it the
  // other way of matching. The answers for A, B and C must be the same in both rounds.
  for (const size_t count : {size_t(3), size_t(4)}) {
    SCOPED_TRACE(count == 3 ? "one regex set" : "patterns");
    auto index = std::make_shared<SiteIndex>();
    // add() hands out ids in order from 0. The loops below rely on it, using one number as the
    // category id, the column of the case and the position in sites.
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(index->add(sites[i]), i);
    index->seal();
    for (const auto& c : cases) {
      std::vector<uint64_t> bits;
      index->categoriesOf(c.host, bits);
      for (uint32_t id = 0; id < count; ++id) {
        EXPECT_EQ(index->contains(c.host, id), c.in[id]) << c.host << " in " << sites[id].code;
        // Category id is bit id of the first word. For x1.shared.test, A matches by its root
        // domain, B by ^x[0-9]+ and C by ^x1, so with three categories the word is binary 111. The
        // word is read even for a host in no category, so categoriesOf must fill it then as well.
        EXPECT_EQ(bool(bits[0] >> id & 1), c.in[id]) << c.host << " in " << sites[id].code;
      }
    }
  }
  // The same name asked of two indexes in turn.
  SiteIndex one, other;
  one.add(sites[0]);
  other.add(sites[1]);
  // The second round asks again after the other index has answered for the same host and id, so an
  // answer remembered from one index and used for the other would show here.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(one.contains("www.shared.test", 0));
    EXPECT_FALSE(other.contains("www.shared.test", 0));
  }
}

TEST(GeoSets, RangesMergeAndFindBothFamilies) {
  IpRanges r;
  r.add(bytesOf("10.0.0.0"), 9);
  r.add(bytesOf("10.128.0.0"), 9);  // adjacent: one range 10.0.0.0/8
  r.add(bytesOf("2001:db8::"), 32);
  r.add(bytesOf("::ffff:192.168.0.0"), 112);  // an IPv4-mapped network is IPv4
  // The ranges are added in full before seal(), and lookups come after it.
  r.seal();
  const struct {
    const char* address;
    bool in;
  } cases[] = {{"10.0.0.0", true},      {"10.255.255.255", true}, {"11.0.0.0", false}, {"9.255.255.255", false},
               {"::ffff:10.1.2.3", true}, {"2001:db8:ffff::1", true}, {"2001:db9::", false},  {"192.168.3.4", true},
               {"192.169.0.0", false}};
  for (const auto& c : cases) EXPECT_EQ(r.contains(make_address(c.address)), c.in) << c.address;
  EXPECT_TRUE(privateRanges().contains(make_address("192.168.1.1")));
  EXPECT_TRUE(privateRanges().contains(make_address("::1")));
  EXPECT_FALSE(privateRanges().contains(make_address("8.8.8.8")));
}

TEST(Mmdb, WrittenDatabasesReadThroughLibmaxminddb) {
  TempDir dir;
  writeGeoFiles(dir);
  const auto countries = MmdbFile::open(dir.path + "/GEOIP.metadb");
  EXPECT_EQ(countries->databaseType(), "GeoLite2-Country");
  const struct {
    const char* address;
    std::optional<std::string> country;
  } cases[] = {{"1.0.1.7", "CN"}, {"8.8.8.8", "US"}, {"8.8.8.200", "JP"}, {"::ffff:8.8.8.8", "US"},
               {"2001:250:1::1", "CN"}, {"9.9.9.9", std::nullopt}, {"2001:260::1", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(countries->country(make_address(c.address)), c.country) << c.address;
  const auto asn = MmdbFile::open(dir.path + "/ASN.mmdb");
  EXPECT_EQ(asn->asn(make_address("1.1.1.1")), 13335u);
  EXPECT_EQ(asn->asn(make_address("1.0.1.1")), 4134u);
  EXPECT_EQ(asn->asn(make_address("8.8.8.8")), std::nullopt);
}

TEST(Mmdb, ForeignDamagedAndMissingFilesAreRefused) {
  TempDir dir;
  writeGeoFiles(dir);
  std::ifstream in(dir.path + "/GEOIP.metadb", std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), {});
  // A MaxMind DB keeps its metadata at the end of the file, so the second half cannot be missing
  // without losing part of it.
  dir.write("cut.mmdb", whole.substr(0, whole.size() / 2));
  dir.write("page.mmdb", "<html>gateway timeout</html>");
  for (const char* name : {"cut.mmdb", "page.mmdb", "absent.mmdb"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(MmdbFile::open(dir.path + "/" + name), GeoDataError);
  }
  // Each file checked in the format its name says: a country database is no ASN database.
  EXPECT_NO_THROW(verifyGeoFile("GEOIP.metadb", dir.path + "/GEOIP.metadb"));
  EXPECT_NO_THROW(verifyGeoFile("ASN.mmdb", dir.path + "/ASN.mmdb"));
  EXPECT_NO_THROW(verifyGeoFile("GEOSITE.dat", dir.path + "/GEOSITE.dat"));
  // The first argument selects the format and the second is the file to read. This file opens well
  // as a MaxMind DB, so the refusal has to come from the kind of database it declares.
  EXPECT_THROW(verifyGeoFile("ASN.mmdb", dir.path + "/GEOIP.metadb"), GeoDataError);
  EXPECT_THROW(verifyGeoFile("GEOSITE.dat", dir.path + "/page.mmdb"), GeoDataError);
  EXPECT_THROW(verifyGeoFile("GEOIP.dat", dir.path + "/page.mmdb"), GeoDataError);
}

TEST(DomainLists, IncludesAttributesAndAffiliationsCompile) {
  // The map goes from list name to source text. base mixes plain, full, keyword and regexp lines
  // with a comment line and a trailing comment, and "&extra" puts shared.test into a second list
  // that has no source of its own.
  const std::map<std::string, std::string> lists = {
      {"base", "# comment\nbase.test @ads # trailing\nFULL:Www.Base.test\nkeyword:trk\nregexp:^x[0-9]+\\.base\\.test$\n"
               "clean.test\nshared.test &extra\n"},
      {"top", "include:base @ads\ninclude:base @-ads\ninclude:other\n"},
      {"adsonly", "include:base @ads\n"},
      {"other", "domain:other.test\n"},
  };
  const auto sites = compileDomainLists(lists);
  std::map<std::string, std::vector<DatDomain>> byCode;
  for (const auto& s : sites) byCode[s.code] = s.domains;
  // The five are ADSONLY, BASE, OTHER, TOP and EXTRA. This is an ASSERT because front() below
  // needs a non-empty result.
  ASSERT_EQ(sites.size(), 5u);  // EXTRA is made by the affiliation
  EXPECT_EQ(sites.front().code, "ADSONLY");
  EXPECT_EQ(byCode["ADSONLY"], (std::vector<DatDomain>{{DatDomainType::rootDomain, "base.test", {"ads"}}}));
  // The affiliation is used up in placing the entry: it does not stay behind as an attribute.
  EXPECT_EQ(byCode["EXTRA"], (std::vector<DatDomain>{{DatDomainType::rootDomain, "shared.test", {}}}));
  // Both includes of base together give all of it, once; sorted by type, then value.
  EXPECT_EQ(byCode["TOP"].size(), byCode["BASE"].size() + 1);
  EXPECT_EQ(byCode["BASE"].front(), (DatDomain{DatDomainType::plain, "trk", {}}));
  const struct {
    const char* text;
    const char* reason;
  } bad[] = {{"bogus:x.test\n", "unknown rule type"},
             {"domain:bad name!\n", "unexpected"},    {"regexp:(x\n", "regular expression"},
             {"full:a/b.test\n", "not a domain name"}};
  for (const auto& c : bad) {
    try {
      compileDomainLists({{"l", c.text}});
      ADD_FAILURE() << c.text;
    } catch (const GeoDataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("line 1"), std::string::npos) << e.what();
    }
  }
  // One list includes a name that does not exist, and in the other pair a includes b and b
  // includes a. Both must end in an error; following the second without a check would never
  // finish.
  for (const auto& lists : {std::map<std::string, std::string>{{"a", "include:missing\n"}},
                            std::map<std::string, std::string>{{"a", "include:b\n"}, {"b", "include:a\n"}}})
    EXPECT_THROW(compileDomainLists(lists), GeoDataError);
}

TEST(BundledGeodata, TheBuiltFilesHoldTheRealCountriesAndCategories) {
  GeoSettings settings;
  // The home directory is the asset directory itself, not a temporary one, so these answers come
  // from the built files and change when their data does.
  settings.homeDir = OV_GEO_ASSETS;
  GeoNeeds needs;
  needs.countries = {"CN", "US"};
  // Needs are named with the code in upper case and the attribute as it is, while the lookups
  // below use lower case throughout. Only what is listed here is asked for later, since the loader
  // works from the needs.
  needs.sites = {"CN", "CATEGORY-ADS-ALL", "GEOLOCATION-!CN", "GOOGLE@ads"};
  for (bool dat : {false, true}) {
    SCOPED_TRACE(dat ? "GEOIP.dat" : "GEOIP.metadb");
    settings.datMode = dat;
    const auto geo = GeoData::load(settings, needs);
    const auto cn = geo->country("cn"), us = geo->country("us");
    for (const char* a : {"114.114.114.114", "223.5.5.5", "2400:3200::1"}) {
      EXPECT_TRUE(cn->contains(make_address(a))) << a;
      EXPECT_FALSE(us->contains(make_address(a))) << a;
    }
    EXPECT_TRUE(us->contains(make_address("8.8.8.8")));
    EXPECT_FALSE(cn->contains(make_address("8.8.8.8")));
    EXPECT_TRUE(geo->site("cn")->contains("www.baidu.com"));
    EXPECT_FALSE(geo->site("cn")->contains("www.google.com"));
    EXPECT_TRUE(geo->site("geolocation-!cn")->contains("www.google.com"));
    EXPECT_TRUE(geo->site("category-ads-all")->contains("doubleclick.com"));
    EXPECT_TRUE(geo->site("google@ads")->contains("doubleclick.com"));
    EXPECT_FALSE(geo->site("google@ads")->contains("www.google.com"));
  }
  // No ASN data can be had to build from: none is shipped.
  EXPECT_FALSE(std::filesystem::exists(std::string(OV_GEO_ASSETS) + "/ASN.mmdb"));
}

// ---------------------------------------------------------------------------------------------
// A compiled configuration's rules and DNS keys against the test's files.

struct Compiled {
  CompiledConfig compiled;
  // Gives the index of the matching rule, which the tests compare with the rule's position in the
  // profile. An empty ip or src leaves that field unset, so a host-only case offers the address
  // rules nothing to match. The port is fixed at 80, which keeps the DST-PORT half of the AND rule
  // true and leaves its GEOIP half to decide.
  std::optional<size_t> match(const std::string& host, const std::string& ip = {}, const std::string& src = {}) const {
    MatchInput in;
    in.host = host;
    if (!ip.empty()) in.ip = make_address(ip);
    if (!src.empty()) in.srcIp = make_address(src);
    in.port = 80;
    return compiled.matcher.match(in);
  }
};

Compiled compileIn(const TempDir& dir, const std::string& profile) {
  // The same directory is passed as the home directory, so the geodata files a test wrote there
  // are the ones the profile finds. The profile has one fixed name, so each call replaces the
  // last.
  const std::string path = dir.write("profile.yaml", profile);
  return Compiled{compileSetup(SetupSource{path, "", dir.path})};
}

TEST(GeoRules, EveryKindMatchesTheDataOfItsFile) {
  TempDir dir;
  writeGeoFiles(dir);
  const std::string rules =
      "rules:\n"
      "  - GEOIP,LAN,DIRECT\n"                          // 0
      "  - GEOSITE,ads@ads,REJECT\n"                    // 1
      "  - GEOSITE,CN,DIRECT\n"                         // 2
      "  - AND,((GEOIP,US,no-resolve),(DST-PORT,80)),DIRECT\n"  // 3
      "  - IP-ASN,13335,DIRECT\n"                       // 4
      "  - SRC-IP-ASN,4134,DIRECT\n"                    // 5
      "  - SRC-GEOIP,cn,DIRECT\n"                       // 6
      "  - GEOIP,CN,DIRECT\n"                           // 7
      "  - RULE-SET,Geo,DIRECT\n"                       // 8..: its one entry
      "  - MATCH,DIRECT\n";
  const std::string providers =
      "rule-providers:\n  Geo: {type: inline, behavior: classical, payload: ['GEOSITE,geolocation-!cn']}\n";
  for (const char* mode : {"false", "true"}) {  // the country database, then GEOIP.dat
    SCOPED_TRACE(std::string("geodata-mode ") + mode);
    const Compiled c = compileIn(dir, std::string("geodata-mode: ") + mode + "\n" + providers + rules);
    const struct {
      const char* host;
      const char* ip;
      const char* src;
      size_t rule;
    } cases[] = {
        {"", "192.168.1.9", "", 0},         {"", "::1", "", 0},
        {"ads.test", "", "", 1},            {"pix3.ads.test", "", "", 1},
        {"tracker.ads.test", "", "", 1},     // ads.test carries @ads
        {"mytracker.org", "", "", 9},        // the keyword lacks @ads: only MATCH
        {"www.cn.test", "", "", 2},          {"only.example", "", "", 2},
        {"", "8.8.8.8", "", 3},              {"", "1.1.1.1", "", 4},
        {"", "9.9.9.9", "1.0.1.3", 5},       {"", "9.9.9.9", "2001:250::7", 6},
        {"", "2001:250::1", "", 7},          {"abroad.test", "", "", 8},
        {"elsewhere.test", "", "", 9},
    };
    for (const auto& k : cases) EXPECT_EQ(c.match(k.host, k.ip, k.src), k.rule) << k.host << k.ip << " from " << k.src;
  }
}

// memconservative steps over the entries it does not want: one whose code comes after its
// domains is still found, an unknown top-level field is passed, and a list cut short is named.
TEST(GeoRules, OnlyWantedEntriesAreTakenFromAListAndItsFramingIsChecked) {
  TempDir dir;
  // Builds a length-delimited field as tag, one length byte and body, so the body must stay below
  // 128 bytes.
  const auto message = [](char tag, const std::string& body) { return std::string{tag, char(body.size())} + body; };
  const std::string domain = message('\x12', std::string("\x08\x02") + message('\x12', "c.test"));
  // The fields of a message may come in any order. Here the domain (12 bytes) precedes the code (3
  // bytes), so the loader cannot decide whether it wants the entry from its first field.
  const std::string codeLast = message('\x0a', domain + message('\x0a', "C"));
  const std::string list =
      writeGeoSiteList({{"A", {{DatDomainType::rootDomain, "a.test", {}}}}, {"B", {{DatDomainType::rootDomain, "b.test", {}}}}}) +
      "\x10\x01" + codeLast;
  GeoSettings settings;
  settings.homeDir = dir.path;
  GeoNeeds needs;
  needs.sites = {"B", "C"};
  dir.write(kGeoSiteDatFile, list);
  const auto geo = GeoData::load(settings, needs);
  ASSERT_TRUE(geo->site("b") && geo->site("c"));
  EXPECT_TRUE(geo->site("b")->contains("x.b.test"));
  EXPECT_TRUE(geo->site("c")->contains("c.test"));
  EXPECT_FALSE(geo->site("c")->contains("a.test"));
  EXPECT_FALSE(geo->site("a"));
  // A cut of 3 ends inside the last entry, which is wanted. The other leaves codeLast.size() + 1 =
  // 18 bytes: entry A has the same fields and also takes 17, so the file stops right after the tag
  // of B, before its length.
  for (const size_t cut : {size_t(3), list.size() - codeLast.size() - 1}) {
    SCOPED_TRACE(cut);
    dir.write(kGeoSiteDatFile, list.substr(0, list.size() - cut));
    try {
      GeoData::load(settings, needs);
      ADD_FAILURE() << "loaded";
    } catch (const GeoDataError& e) {
      // rfind with position 0 tests for a prefix: the message must begin with the name of the
      // file.
      EXPECT_EQ(std::string(e.what()).rfind("GEOSITE.dat: ", 0), 0u) << e.what();
    }
  }
}

TEST(GeoRules, MissingOrDamagedFilesAreNamedAndUnnamedDataIsNotLoaded) {
  TempDir dir;
  // No files at all: a profile that names no geodata, and one that names only the built-in
  // countries, load.
  EXPECT_NO_THROW(compileIn(dir, "rules:\n  - MATCH,DIRECT\n"));
  // The private ranges are built in, so index 0 must match with an empty home directory.
  EXPECT_EQ(compileIn(dir, "rules:\n  - GEOIP,private,DIRECT\n  - MATCH,REJECT\n").match("", "10.1.1.1"), 0u);
  // Each profile needs one file, and the error must name it. geodata-mode switches the country
  // file from GEOIP.metadb to GEOIP.dat. The last two have no rules at all: a policy key needs the
  // category list, and a fallback without a filter of its own needs the country database.
  const struct {
    const char* profile;
    const char* named;
  } cases[] = {{"rules:\n  - GEOSITE,cn,DIRECT\n", "GEOSITE.dat"},
               {"rules:\n  - GEOIP,cn,DIRECT\n", "GEOIP.metadb"},
               {"geodata-mode: true\nrules:\n  - GEOIP,cn,DIRECT\n", "GEOIP.dat"},
               {"rules:\n  - IP-ASN,1,DIRECT\n", "ASN.mmdb"},
               {"dns:\n  enable: true\n  nameserver: [127.0.0.1]\n  nameserver-policy: {'geosite:cn': 127.0.0.1}\n",
                "GEOSITE.dat"},
               {"dns:\n  enable: true\n  nameserver: [127.0.0.1]\n  fallback: [127.0.0.2]\n", "GEOIP.metadb"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    try {
      compileIn(dir, c.profile);
      ADD_FAILURE() << "loaded";
    } catch (const ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
  // A missing file that the update is to fetch is awaited: its rules match nothing until then.
  const Compiled waiting = compileIn(dir, "geo-auto-update: true\ngeox-url: {asn: 'http://127.0.0.1:9/asn'}\n"
                                          "rules:\n  - IP-ASN,13335,REJECT\n  - MATCH,DIRECT\n");
  EXPECT_EQ(waiting.compiled.config->dns.geo->awaited(), std::vector<std::string>{"ASN.mmdb"});
  EXPECT_EQ(waiting.match("", "1.1.1.1"), 1u);
  writeGeoFiles(dir);
  // 0x0a 0x40 announces an entry of 64 bytes, and only the 10 bytes of " cut short" follow. The 64
  // comes back in the expected message.
  dir.write("GEOSITE.dat", "\x0a\x40 cut short");
  try {
    compileIn(dir, "rules:\n  - GEOSITE,cn,DIRECT\n");
    ADD_FAILURE() << "loaded";
  } catch (const ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("GEOSITE.dat: a field of 64 bytes past the end"), std::string::npos) << e.what();
  }
  writeGeoFiles(dir);
  // The file is intact again, so this refusal is about the category: a name the list does not hold
  // fails the profile instead of giving a rule that never matches.
  EXPECT_THROW(compileIn(dir, "rules:\n  - GEOSITE,no-such-list,DIRECT\n"), ConfigError);
  // memconservative holds only the categories named; standard holds every one of the file.
  const Config mem = *compileIn(dir, "rules:\n  - GEOSITE,cn,DIRECT\n").compiled.config;
  EXPECT_TRUE(mem.dns.geo->site("cn"));
  EXPECT_FALSE(mem.dns.geo->site("ads"));
  const Config all = *compileIn(dir, "geodata-loader: standard\nrules:\n  - GEOSITE,cn,DIRECT\n").compiled.config;
  EXPECT_TRUE(all.dns.geo->site("ads"));
  // The loader name is checked even though this profile uses no geodata.
  EXPECT_THROW(compileIn(dir, "geodata-loader: lazy\nrules:\n  - MATCH,DIRECT\n"), ConfigError);
}

}  // namespace
}  // namespace ovcoretest

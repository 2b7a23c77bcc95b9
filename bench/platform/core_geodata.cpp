// The bundled geodata as a typical profile uses it: ten categories of GEOSITE.dat and a country
// of GEOIP.dat loaded in memconservative mode (time, and heap held by the result), a domain
// matched against the ten categories (also with every category loaded), and an address against
// a country.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <random>
#include <string>
#include <vector>

#include "platform/core/lib/geodata/geodata.h"

namespace {

using namespace ovplat::core;

const std::vector<std::string> kCategories = {"CN", "GEOLOCATION-!CN", "CATEGORY-ADS-ALL", "GOOGLE", "APPLE",
                                              "MICROSOFT", "TELEGRAM", "NETFLIX", "PRIVATE", "OPENAI"};

GeoSettings settings(bool dat, bool standard = false) {
  GeoSettings s;
  s.homeDir = OV_GEO_ASSETS;
  s.datMode = dat;
  s.loadAll = standard;
  return s;
}

GeoNeeds needs() {
  GeoNeeds n;
  n.sites.insert(kCategories.begin(), kCategories.end());
  n.countries = {"CN"};
  return n;
}

void BM_LoadTenCategoriesMemconservative(benchmark::State& state) {
  size_t held = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    auto geo = GeoData::load(settings(true), needs());
    held = mallinfo2().uordblks - before;
    benchmark::DoNotOptimize(geo);
  }
  state.counters["heap_MiB"] = double(held) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LoadTenCategoriesMemconservative)->Unit(benchmark::kMillisecond)->Iterations(5);

// Names as a profile's rules meet them: a third in a category, the rest nowhere.
std::vector<std::string> names() {
  std::vector<std::string> out;
  std::mt19937 random(11);
  const char* hits[] = {"www.baidu.com", "img.alicdn.com", "www.google.com", "ad.doubleclick.com", "api.openai.com",
                        "itunes.apple.com", "login.microsoftonline.com", "t.me", "www.netflix.com", "localhost"};
  for (int i = 0; i < 4096; ++i) {
    if (i % 3 == 0) out.push_back(hits[random() % 10]);
    else out.push_back("host" + std::to_string(random()) + ".sub.unlisted-" + std::to_string(i % 50) + ".org");
  }
  return out;
}

// "standard": every category of the file is loaded (into the same index), ten of them asked.
void BM_DomainAgainstTenCategories(benchmark::State& state) {
  const bool standard = state.range(0) != 0;
  state.SetLabel(standard ? "standard" : "memconservative");
  const auto geo = GeoData::load(settings(true, standard), needs());
  std::vector<std::shared_ptr<const DomainSet>> sets;
  for (const auto& c : kCategories) sets.push_back(geo->site(c));
  const auto hosts = names();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const std::string& host = hosts[i++ % hosts.size()];
    for (const auto& s : sets)
      if (s->contains(host)) {
        ++found;
        break;
      }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DomainAgainstTenCategories)->Arg(0)->Arg(1);

void BM_AddressInCountry(benchmark::State& state) {
  const bool dat = state.range(0) != 0;
  state.SetLabel(dat ? "GEOIP.dat" : "GEOIP.metadb");
  const auto geo = GeoData::load(settings(dat), needs());
  const auto cn = geo->country("CN");
  std::mt19937 random(5);
  std::vector<boost::asio::ip::address> addresses;
  for (int i = 0; i < 4096; ++i) addresses.push_back(boost::asio::ip::address_v4(uint32_t(random())));
  size_t i = 0, found = 0;
  for (auto _ : state) found += cn->contains(addresses[i++ % addresses.size()]);
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_AddressInCountry)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();

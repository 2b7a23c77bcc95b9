// Reading a Quantumult X module (in its sections, and as a bare snippet) and a YAML override as
// the module store and screens do: in a background worker with its arguments and stored
// resources, awaited on the Qt loop. Each at 5,000 lines and at the largest text a module may be
// (4 Mi characters).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "app/models/mitm_modules/reader.h"
#include "app/providers/actions/mitm_modules.h"
#include "bench/support/await_task.h"

using namespace Qt::StringLiterals;

namespace {

// `lines` lines, or as many as fit in the module limit when `lines` is 0.
QString quantumultX(int lines) {
  QString out = QStringLiteral("[rewrite_local]\nhostname = a.test, *.b.test\nskip_dst_ip = 10.0.0.0/8\n");
  const qsizetype limit = ov::kMitmModuleMaxChars - 200;
  for (int i = 0; lines ? i < lines : out.size() < limit; ++i) {
    const QString n = QString::number(i);
    switch (i % 5) {
      case 0: out += u"^https://a\\.test/ad/"_s + n + u" url reject-img\n"_s; break;
      case 1: out += u"^https://a\\.test/old/"_s + n + u" url 302 https://a.test/new/"_s + n + u'\n'; break;
      case 2: out += u"host-suffix, ads"_s + n + u".test, reject-200\n"_s; break;
      case 3: out += u"^https://a\\.test/api/"_s + n + u" url script-response-body https://x.test/a.js\n"_s; break;
      default: out += u"0 8 * * * https://x.test/a.js, tag=Task"_s + n + u", enabled=true\n"_s; break;
    }
  }
  return out;
}

QString override(int lines) {
  QString out = QStringLiteral(
      "name: Bench\nscript-providers:\n  edit:\n    url: https://x.test/a.js\ndns:\n  nameserver: [10.0.0.53]\n"
      "http:\n  mitm:\n    - \"*.a.test:*\"\n  url-rewrite:\n");
  const qsizetype limit = ov::kMitmModuleMaxChars - 200;
  QString rules = QStringLiteral("rules:\n");
  QString scripts = QStringLiteral("  script:\n");
  for (int i = 0; lines ? i < lines : out.size() + rules.size() + scripts.size() < limit; ++i) {
    const QString n = QString::number(i);
    switch (i % 4) {
      case 0: out += u"    - ^https://a\\.test/ad/"_s + n + u" - reject\n"_s; break;
      case 1: out += u"    - ^https://a\\.test/old/"_s + n + u" https://a.test/new/"_s + n + u" 302\n"_s; break;
      case 2: rules += u"  - DOMAIN-SUFFIX,ads"_s + n + u".test,REJECT\n"_s; break;
      default: scripts += u"    - {name: edit, type: response, match: \"^https://a\\\\.test/s/"_s + n + u"\"}\n"_s; break;
    }
  }
  return out + scripts + rules;
}

// The same lines as a bare snippet: without a section header the text is first tried as YAML.
QString snippet(int lines) { return quantumultX(lines).section(u'\n', 1); }

const QString& text(int format, int lines) {
  static const QString texts[3][2] = {
      {quantumultX(5000), quantumultX(0)}, {override(5000), override(0)}, {snippet(5000), snippet(0)}};
  return texts[format][lines == 5000 ? 0 : 1];
}

void BM_ReadModuleFormat(benchmark::State& state) {
  const int format = int(state.range(0));
  const QString& module = text(format, int(state.range(1)));
  const ov::OrderedMap<QString, QString> stored{{QStringLiteral("https://x.test/a.js"), QStringLiteral("f1.js")}};
  qsizetype skipped = 0;
  for (auto _ : state) {
    const ov::MitmModuleContent content = ov::bench::awaitTask(ov::parseMitmModuleInBackground(ov::MitmModuleSource{module, {}, stored}));
    skipped += content.skipped.size();
    benchmark::DoNotOptimize(content.rules.size());
  }
  if (skipped) state.SkipWithError("the benchmark module has skipped lines");
  const char* names[] = {"quantumult-x ", "override ", "quantumult-x snippet "};
  state.SetLabel(names[format] + std::to_string(module.size()) + " chars");
}
BENCHMARK(BM_ReadModuleFormat)
    ->ArgsProduct({{0, 1, 2}, {5000, 0}})
    ->ArgNames({"format", "lines"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

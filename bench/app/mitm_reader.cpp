// Reading a module as the module providers and actions do: parseMitmModuleInBackground on a
// background worker, awaited on the Qt loop, a fresh reader each time; and inline, as the
// configuration build reads each module. Two sizes: a large module
// of 5,000 lines and one just under the 4 MiB limit, both mixing every section kind (rules, rule
// sets, URL and Loon rewrites with one-line programs, scripts, map-local answers, arguments).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "app/models/mitm_modules/reader.h"
#include "app/providers/actions/mitm_modules.h"
#include "bench/support/await_task.h"

namespace {

// One block of 50 lines over the sections; `i` makes its hosts and patterns distinct.
void appendBlock(QString& out, int i) {
  const QString n = QString::number(i);
  out += QStringLiteral("[Rule]\n");
  for (int k = 0; k < 10; ++k) {
    const QString m = n + u'-' + QString::number(k);
    out += QStringLiteral("DOMAIN-SUFFIX,ads") + m + QStringLiteral(".test,REJECT\n");
    out += QStringLiteral("IP-CIDR,10.") + QString::number(k) + u'.' + QString::number(i % 250) +
           QStringLiteral(".0/24,{{{exit}}},no-resolve\n");
  }
  out += QStringLiteral("AND,((DOMAIN-KEYWORD,t") + n + QStringLiteral("),(DST-PORT,>=8000)),REJECT\n");
  out += QStringLiteral("RULE-SET,https://r.test/list") + QString::number(i % 20) + QStringLiteral(".txt,{{{exit}}}\n");
  out += QStringLiteral("[URL Rewrite]\n");
  for (int k = 0; k < 6; ++k)
    out += QStringLiteral("^https?://a") + n + QStringLiteral("\\.test/ad/") + QString::number(k) + QStringLiteral(" reject\n");
  out += QStringLiteral("[Rewrite]\n");
  out += QStringLiteral("^https://b") + n + QStringLiteral("\\.test/old 302 https://b.test/new\n");
  out += QStringLiteral("^https://b") + n + QStringLiteral("\\.test/h response-header-add X-A 1 X-B 2\n");
  out += QStringLiteral("^https://b") + n + QStringLiteral("\\.test/j response-body-json-add data.ad false\n");
  out += QStringLiteral("^https://b") + n + QStringLiteral("\\.test/m mock-response-body data-type=json data={}\n");
  out += QStringLiteral("request if ${url} ~= /^https:\\/\\/c") + n +
         QStringLiteral("\\.test\\/(\\d+)/ as m then url.replace(\"https://c.test/v2/${m.1}\")\n");
  out += QStringLiteral("request if ${url} ~= /d") + n +
         QStringLiteral("/ && (${request.method} == \"GET\" || ${request.method} == \"POST\") then reject(200)\n");
  out += QStringLiteral("response if ${url} ~= /e") + n +
         QStringLiteral("/ then response.header.set(\"Cache-Control\", \"no-store\") | response.json.delete(\"ads\")\n");
  out += QStringLiteral("[Script]\n");
  out += QStringLiteral("s") + n + QStringLiteral(" = type=http-response,pattern=^https://s") + n +
         QStringLiteral("\\.test/api,script-path=https://x.test/a.js,requires-body=true,argument=[{mode}]\n");
  out += QStringLiteral("http-request ^https://s") + n + QStringLiteral("\\.test/q script-path=https://x.test/a.js, tag=q") + n +
         u'\n';
  out += QStringLiteral("cron \"0 ") + QString::number(i % 24) +
         QStringLiteral(" * * *\" then script(https://x.test/a.js, {${mode}}) with tag=c") + n + u'\n';
  out += QStringLiteral("[Map Local]\n");
  out += QStringLiteral("^https://m") + n + QStringLiteral("\\.test/x data-type=text data=\"{}\" status-code=200\n");
  out += QStringLiteral("# comment line\n");
  out += QStringLiteral("[MITM]\n");
  out += QStringLiteral("hostname = %APPEND% a") + n + QStringLiteral(".test, b") + n + QStringLiteral(".test\n");
}

QString moduleOf(qsizetype minLines, qsizetype maxChars) {
  QString out = QStringLiteral("#!name=Bench module\n#!arguments=exit:PROXY\n[Argument]\nmode = select,\"a\",\"b\"\n");
  for (int i = 0;; ++i) {
    QString block;
    appendBlock(block, i);
    if (out.size() + block.size() > maxChars || (minLines > 0 && out.count(u'\n') >= minLines)) break;
    out += block;
  }
  return out;
}

const ov::MitmModuleSource& source(int which) {
  static const auto make = [](QString text) {
    ov::OrderedMap<QString, QString> resources{{QStringLiteral("https://x.test/a.js"), QStringLiteral("f1.js")}};
    return ov::MitmModuleSource{std::move(text), {}, resources};
  };
  static const ov::MitmModuleSource lines5000 = make(moduleOf(5000, ov::kMitmModuleMaxChars));
  static const ov::MitmModuleSource largest = make(moduleOf(0, ov::kMitmModuleMaxChars));
  return which == 0 ? lines5000 : largest;
}

void BM_ReadMitmModule(benchmark::State& state) {
  const ov::MitmModuleSource& s = source(int(state.range(0)));
  const ov::MitmModuleContent first = ov::bench::awaitTask(ov::parseMitmModuleInBackground(s));
  state.SetLabel(QStringLiteral("%1 lines, %2 KiB, %3 skipped")
                     .arg(s.content.count(u'\n'))
                     .arg(s.content.size() / 1024)
                     .arg(first.skipped.size())
                     .toStdString());
  for (auto _ : state) benchmark::DoNotOptimize(ov::bench::awaitTask(ov::parseMitmModuleInBackground(s)));
}
BENCHMARK(BM_ReadMitmModule)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same reading on the calling thread, as the configuration build does for each module: the
// reading alone, without the hops to the worker and back.
void BM_ReadMitmModuleInline(benchmark::State& state) {
  const ov::MitmModuleSource& s = source(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ov::parseMitmModule(s.content, s.arguments, s.resources));
}
BENCHMARK(BM_ReadMitmModuleInline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

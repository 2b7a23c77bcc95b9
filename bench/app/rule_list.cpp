// The quick rule editor's round trip: decode a rule-list text of 50,000 lines against the rules it
// was made from (every id reused), then encode the decoded rules again. A second case edits the
// first line, so the remaining ids are found through the index of existing lines; a third
// decodes against no existing rules, so every rule takes a new id.
#include <benchmark/benchmark.h>

#include <QString>

#include "app/models/rule.h"

namespace {

QList<ov::Rule> makeRules(int count) {
  QList<ov::Rule> rules;
  rules.reserve(count);
  for (int i = 0; i < count; ++i) {
    QString line;
    switch (i % 8) {
      case 0: line = QStringLiteral("DOMAIN-SUFFIX,host%1.example.org,Group %2").arg(i).arg(i % 300); break;
      case 1: line = QStringLiteral("IP-CIDR,10.%1.%2.0/24,DIRECT,no-resolve").arg(i % 250).arg(i / 250 % 250); break;
      case 2: line = QStringLiteral("DOMAIN-KEYWORD,keyword%1,REJECT").arg(i); break;
      case 3: line = QStringLiteral("AND,((DOMAIN,a%1.com),(NETWORK,UDP)),Group %2").arg(i).arg(i % 300); break;
      case 4: line = QStringLiteral("DST-PORT,%1/8443,Group %2").arg(1000 + i % 60000).arg(i % 300); break;
      case 5: line = QStringLiteral("PROCESS-NAME,app%1.exe,DIRECT").arg(i); break;
      case 6: line = QStringLiteral("RULE-SET,set%1,Group %2").arg(i % 40).arg(i % 300); break;
      default: line = QStringLiteral("DOMAIN,needs: quotes %1,DIRECT").arg(i); break;  // written quoted
    }
    rules.append(ov::Rule::parse(line, i + 1));
  }
  return rules;
}

void roundTrip(benchmark::State& state, bool withExisting, bool edited = false) {
  const QList<ov::Rule> rules = makeRules(50000);
  QString text = ov::encodeRuleList(rules);
  if (edited) text.prepend(QStringLiteral("- DOMAIN,edited.example,DIRECT\n"));
  const QList<ov::Rule> existing = withExisting ? rules : QList<ov::Rule>();
  for (auto _ : state) {
    const auto decoded = ov::decodeRuleList(text, existing);
    QList<ov::Rule> back;
    back.reserve(decoded.size());
    for (const auto& d : decoded) back.append(d.rule);
    const QString again = ov::encodeRuleList(back);
    benchmark::DoNotOptimize(again.size());
  }
  state.SetItemsProcessed(state.iterations() * rules.size());
}

void BM_RuleListRoundTripReusingIds(benchmark::State& state) { roundTrip(state, true); }
void BM_RuleListRoundTripAfterEdit(benchmark::State& state) { roundTrip(state, true, true); }
void BM_RuleListRoundTripNewIds(benchmark::State& state) { roundTrip(state, false); }

BENCHMARK(BM_RuleListRoundTripReusingIds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuleListRoundTripAfterEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuleListRoundTripNewIds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

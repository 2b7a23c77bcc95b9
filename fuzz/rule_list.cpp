// The rule-list text codec and the rule line: decoding any text fails only with
// RuleLineException, and what decodes encodes into a text that decodes to the same rules (the same
// ids too, as every line reappears); a rule's line parses back to that rule.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/models/rule.h"

namespace {

[[noreturn]] void fail(const char* what, const QString& detail) {
  std::fprintf(stderr, "rule_list: %s: %s\n", what, detail.toUtf8().constData());
  std::abort();
}

QString show(const ov::Rule& r) { return QString::fromStdString(ov::toJson(r).dump()); }

void checkLine(const ov::Rule& r) {
  const ov::Rule again = ov::Rule::parse(r.rawValue(), r.id);
  if (again != r) fail("the line reads back as another rule", show(r) + " -> " + show(again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  checkLine(ov::Rule::parse(text, 1));

  QList<ov::RuleLine> decoded;
  try {
    decoded = ov::decodeRuleList(text, {});
  } catch (const ov::RuleLineException&) {
    return 0;
  }
  QList<ov::Rule> rules;
  rules.reserve(decoded.size());
  for (const ov::RuleLine& d : decoded) {
    checkLine(d.rule);
    rules.append(d.rule);
  }
  const QString encoded = ov::encodeRuleList(rules);
  QList<ov::RuleLine> again;
  try {
    again = ov::decodeRuleList(encoded, rules);
  } catch (const ov::RuleLineException& e) {
    fail("an encoded list does not decode", QString::fromUtf8(e.what()) + "\n" + encoded);
  }
  if (again.size() != rules.size()) fail("an encoded list decodes to another number of rules", encoded);
  for (qsizetype i = 0; i < rules.size(); ++i) {
    if (again[i].line != i + 1) fail("an encoded rule is not on its own line", encoded);
    if (again[i].rule != rules[i]) fail("an encoded rule decodes as another", show(rules[i]) + " -> " + show(again[i].rule));
  }
  return 0;
}

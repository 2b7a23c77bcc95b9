// The MITM module reader on any text: it fails only with MessageException (a text beyond the
// limit, an update interval no 64-bit number holds), and a second reading with every listed
// resource stored lists no resource it did not list before. The requirement evaluator on the
// text's first line answers without failing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/common/exception.h"
#include "app/models/mitm_modules/merge.h"
#include "app/models/mitm_modules/reader.h"

namespace {

[[noreturn]] void fail(const char* what, const QString& detail) {
  std::fprintf(stderr, "mitm_module: %s: %s\n", what, detail.toUtf8().constData());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const ov::MitmRequirementEnvironment environment{{}, QStringLiteral("en-US")};
  (void)ov::evaluateMitmRequirement(text.section(u'\n', 0, 0), environment);

  const ov::OrderedMap<QString, QString> arguments{{QStringLiteral("a"), QStringLiteral("{b}")},
                                                   {QStringLiteral("host"), QStringLiteral("x y")}};
  ov::MitmModuleContent first;
  try {
    first = ov::parseMitmModule(text, arguments, {}, environment);
  } catch (const ov::MessageException&) {
    return 0;
  }
  ov::OrderedMap<QString, QString> stored;
  for (const QString& url : first.resourceUrls) stored.insert(url, QStringLiteral("f.js"));
  for (const auto& [name, code] : first.inlineScripts) stored.insert(name, QStringLiteral("i.js"));
  ov::MitmModuleContent second;
  try {
    second = ov::parseMitmModule(text, arguments, stored, environment);
  } catch (const ov::MessageException& e) {
    fail("a second reading fails where the first did not", e.message());
  }
  for (const QString& url : second.resourceUrls)
    if (!first.resourceUrls.contains(url)) fail("a stored reading lists a new resource", url);
  for (const QString& line : second.script)
    if (!line.contains(QStringLiteral(" = "))) fail("a script line without its name", line);
  const ov::MitmModulesMerge merged = ov::mergeMitmModules({QStringLiteral("u")}, {first, second});
  if (merged.rules.hostname.size() != 1 + first.mitm().hostname.size() + second.mitm().hostname.size())
    fail("the merged hostnames lost entries", text);
  return 0;
}

// The connection query: parse, print, parse again; the two queries must be equal. Parsing never
// fails, so any exception escaping is a fault too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/models/connection_query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const ov::ConnectionQuery query = ov::ConnectionQuery::parse(text);
  const QString printed = query.toQueryText();
  const ov::ConnectionQuery back = ov::ConnectionQuery::parse(printed);
  if (!(back == query)) {
    std::fprintf(stderr, "query does not read back:\n  text:    %s\n  printed: %s\n  first:   %s\n  again:   %s\n",
                 qUtf8Printable(text), qUtf8Printable(printed), qUtf8Printable(ov::textOf(query)),
                 qUtf8Printable(ov::textOf(back)));
    std::abort();
  }
  return 0;
}

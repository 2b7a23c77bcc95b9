#include "app/providers/actions/mitm_modules.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "app/common/exception.h"
#include "app/models/mitm_modules/reader.h"

namespace ov {

namespace {

// A worker's exception does not cross QFuture unless it is a QException; the message does.
struct Reading {
  MitmModuleContent content;
  std::optional<QString> error;
};

}  // namespace

QCoro::Task<MitmModuleContent> parseMitmModuleInBackground(MitmModuleSource source) {
  // Named future, no temporaries inside the co_await: GCC 12 mishandles their lifetime there.
  QFuture<Reading> future = QtConcurrent::run(
      [](const MitmModuleSource& s) {
        Reading r;
        try {
          r.content = parseMitmModule(s.content, s.arguments, s.resources);
        } catch (const MessageException& e) {
          r.error = e.message();
        }
        return r;
      },
      std::move(source));
  Reading reading = co_await future;
  if (reading.error) throw MessageException(*reading.error);
  MitmModuleContent content = std::move(reading.content);
  co_return content;
}

}  // namespace ov

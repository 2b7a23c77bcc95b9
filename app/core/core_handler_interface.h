#pragma once

// What the shared models ask of the core's control client. The client speaks the core's
// protocol; these models only see its decoded answers.

#include <QCoro/QCoroTask>
#include <QList>
#include <any>
#include <functional>
#include <type_traits>
#include <utility>

#include "app/models/common/tracker_info.h"
#include "app/models/rule_table.h"

namespace ov {

class CoreHandlerInterface {
 public:
  virtual ~CoreHandlerInterface() = default;

  // "rule.list", read with RuleTable::fromJson. Fails with the core method's failure.
  virtual QCoro::Task<RuleTable> getRules() = 0;

  // "connection.list": the answer passed through trackerInfosOf and then through `model`. The
  // model runs where the answer is decoded, which for a large answer is a background worker, so
  // it must take and return plain data only (no handles, nothing shared with the UI loop).
  template <class Model>
  QCoro::Task<std::invoke_result_t<Model&, const QList<TrackerInfo>&>> getConnectionsWith(Model model) {
    using Result = std::invoke_result_t<Model&, const QList<TrackerInfo>&>;
    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    ConnectionsModel erased = [model = std::move(model)](const QList<TrackerInfo>& list) mutable -> std::any {
      return model(list);
    };
    std::any result = co_await getConnectionsAny(std::move(erased));
    co_return std::any_cast<Result>(std::move(result));
  }

 protected:
  using ConnectionsModel = std::function<std::any(const QList<TrackerInfo>&)>;
  // The type-erased form of getConnectionsWith that a client implements.
  virtual QCoro::Task<std::any> getConnectionsAny(ConnectionsModel model) = 0;
};

}  // namespace ov

#pragma once

// The minute-grouped record list of the requests page's three lists: a reversed lazy list (row 0
// at the bottom, so the newest rows are on top) of minute headers and record rows, each keyed so
// that a row keeps its state and place when newer rows arrive above it. Also the header line of a
// minute and the look of a selected row.
//
// Needs: a MinuteListModel (minuteListModel over any MinuteRows and a row builder), the scroll
// controller and physics of the feed view, the page's padding, and whether rows scrolled out of
// view keep their state.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/features/connection/minute_rows.h"
#include "app/tavik_ui/motion/item_position.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/component.h"

namespace tk {
template <>
struct KeyValueHash<ov::RowKey> {
  size_t operator()(const ov::RowKey& k) const { return qHash(k); }
};
}  // namespace tk

namespace ov {

// The list's key of a row key, and back (none for a key of another kind).
tk::KeyRef rowKeyRef(const RowKey& key);
std::optional<RowKey> rowKeyOf(const tk::Key& key);

inline tavik::ItemPosition itemPositionOf(MinutePosition p) { return tavik::ItemPosition(int(p)); }

// "09:05  3": the label emphasized, two spaces, the count; one line, ellipsis.
class RecordMinuteHeader final : public tk::StatelessWidget {
 public:
  RecordMinuteHeader(QString label, qsizetype count, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), label(std::move(label)), count(count) {}
  QString label;
  qsizetype count;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A selected row: the child on the raised surface level with a 3 by 16 primary mark at its start.
class RecordSelectedRow final : public tk::StatelessWidget {
 public:
  explicit RecordSelectedRow(tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), child(std::move(child)) {}
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// Rows of any record kind, as the list reads them: how many, the view of row i (keyed), and the
// row a key stands at now.
struct MinuteListModel {
  std::function<int()> length = [] { return 0; };
  std::function<tk::WidgetRef(tk::BuildContext&, int)> row;
  tk::ChildIndexFinder indexOfKey;
  // Set for rows that change in place rather than anew for each build: fires after they changed.
  // The list then reads the length and the rows again, also while a switcher still shows it after
  // its owner built a newer list (a leaving list would otherwise ask for rows that are gone).
  std::shared_ptr<tk::Listenable> changes;
};

// Headers become RecordMinuteHeaders, records the item's view under an ItemPositionProvider;
// `rows` stays alive as long as the model. `changes` fires after rows that change in place did
// (none for rows made anew for each build).
template <class V>
MinuteListModel minuteListModel(std::shared_ptr<const MinuteRows<V>> rows,
                                std::function<tk::WidgetRef(tk::BuildContext&, const V&)> item,
                                std::shared_ptr<tk::Listenable> changes = nullptr) {
  MinuteListModel m;
  m.length = [rows] { return int(rows->length()); };
  m.changes = std::move(changes);
  m.row = [rows, item = std::move(item)](tk::BuildContext& context, int i) -> tk::WidgetRef {
    const MinuteRow<V> r = rows->rowAt(i);
    if (const auto* h = std::get_if<MinuteHeader>(&r))
      return tk::make<RecordMinuteHeader>(h->label, h->count, rowKeyRef(h->key()));
    const auto& record = std::get<MinuteRecord<V>>(r);
    return tk::make<tk::KeyedSubtree>(
        tk::make<tavik::ItemPositionProvider>(itemPositionOf(record.position), item(context, record.value)),
        rowKeyRef(rows->keyOf(record.value)));
  };
  m.indexOfKey = [rows](const tk::Key& key) -> std::optional<int> {
    const std::optional<RowKey> k = rowKeyOf(key);
    if (!k) return std::nullopt;
    const std::optional<qsizetype> i = rows->indexOfKey(*k);
    return i ? std::optional<int>(int(*i)) : std::nullopt;
  };
  return m;
}

class RecordMinuteList final : public tk::StatelessWidget {
 public:
  RecordMinuteList(MinuteListModel model, tk::ScrollControllerRef controller, tk::ScrollPhysicsRef physics,
                   tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), model(std::move(model)), controller(std::move(controller)),
        physics(std::move(physics)) {}
  MinuteListModel model;
  tk::ScrollControllerRef controller;
  tk::ScrollPhysicsRef physics;
  tk::EdgeInsets padding;
  bool keepAlives = false;
  static constexpr double kEstimatedExtent = 100;  // logical px, rows not laid out yet
  tk::WidgetRef build(tk::BuildContext& context) const override;

 private:
  tk::WidgetRef listOf() const;
};

}  // namespace ov

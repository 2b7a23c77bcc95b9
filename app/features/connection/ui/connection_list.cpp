/*
 * Shows a set of rows that is changed in place and keeps each row's built item while it still
 * fits. The list state listens to the rows; a change is passed on to the lists built from them and
 * then rebuilds this one. A minute model creates a row per id, which caches its item until the
 * title, id or details differ. During catch-up the rows schedule when new details are taken. The
 * subscription has to follow the rows object when the page passes another one and end with the
 * state.
 */
#include "app/features/connection/ui/connection_list.h"

#include "app/common/null_status_illustration.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/features/connection/ui/record_feed_view.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/status/null_status.h"

namespace ov {
namespace {

class _ConnectionListState final : public tk::State<ConnectionList> {
 public:
  void initState() override {
    tk::State<ConnectionList>::initState();
    listen();
  }
  void didUpdateWidget(const tk::Widget& old) override {
    tk::State<ConnectionList>::didUpdateWidget(old);
    // Compared by address, as the same object changed in place needs no new subscription. The
    // listener number belongs to the old rows, so it is removed there before listen overwrites it.
    if (&static_cast<const ConnectionList&>(old).rows != &widget().rows) {
      static_cast<const ConnectionList&>(old).rows.removeListener(_listener);
      _rows = nullptr;
      listen();
    }
  }
  void dispose() override {
    if (_rows) _rows->removeListener(_listener);
    tk::State<ConnectionList>::dispose();
  }

  tk::WidgetRef build(tk::BuildContext&) override {
    const ConnectionList& w = widget();
    ConnectionRows& rows = w.rows;
    StaggeredNotifier& notifier = w.notifier;
    const TrackerRowConfig config = w.row;
    // The rows outlive every build of the list: the page owns them.
    std::shared_ptr<const MinuteRows<QString>> model(&rows, [](const MinuteRows<QString>*) {});
    MinuteListModel m = minuteListModel<QString>(model, [&rows, &notifier, config](tk::BuildContext&, const QString& id) -> tk::WidgetRef {
      return tk::make<_TrackerInfoRow>(rows, notifier, id, rows.detailsOf(id), config);
    }, _changes);
    auto view = tk::make<RecordFeedView>(std::move(m), w.controller);
    view->empty = rows.shownCount() == 0;
    view->filtered = w.filtered;
    auto status = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::connections));
    status->title = connectionEmptyLabel(w.status);
    view->emptyStatus = status;
    view->timeAt = [&rows](double x) -> std::optional<DateTime> {
      const std::optional<TrackerInfo> info = rows.atFraction(x);
      return info ? std::optional<DateTime>(info->start) : std::nullopt;
    };
    view->following = rows.following();
    view->onUnfollow = [&rows] { rows.stopFollowing(); };
    view->onFollow = w.onFollow;
    view->onHover = [&rows](bool hovered) { rows.setHovered(hovered); };
    view->keepAlive = false;
    return tk::make<TrackerRepeats>(rows.repeats(), view);
  }

 private:
  void listen() {
    _rows = &widget().rows;
    _listener = _rows->addListener([this] {
      _changes->notifyListeners();
      if (mounted()) setState();
    });
  }
  ConnectionRows* _rows = nullptr;
  int _listener = 0;
  // The rows change in place: every list built from them, the current one and one still leaving
  // through the empty status's switch, follows this.
  std::shared_ptr<tk::ChangeNotifier> _changes = std::make_shared<tk::ChangeNotifier>();
};

class _TrackerInfoRowState final : public tk::State<_TrackerInfoRow> {
 public:
  void initState() override {
    tk::State<_TrackerInfoRow>::initState();
    _details = widget().details;
  }
  void didUpdateWidget(const tk::Widget& oldWidget) override {
    tk::State<_TrackerInfoRow>::didUpdateWidget(oldWidget);
    const auto& old = static_cast<const _TrackerInfoRow&>(oldWidget);
    const _TrackerInfoRow& w = widget();
    // A new title or connection is taken even during catch-up, because the cached item would show
    // the wrong one. Other parts of the config are not compared and reach the item with the next
    // take.
    if (old.config.title != w.config.title || old.id != w.id) return take();
    if (w.details == _details) return;
    if (!w.rows.catchingUp()) return take();
    // One request is enough: the callback reads the widget's details when it runs, so three
    // updates in between lead to a single take of the third.
    if (_takePending) return;
    _takePending = true;
    w.rows.later(_guard.bind([this] {
      _takePending = false;
      if (widget().details != _details) setState([this] { take(); });
    }));
  }
  tk::WidgetRef build(tk::BuildContext&) override {
    if (_item) return _item;
    const _TrackerInfoRow& w = widget();
    ConnectionRows& rows = w.rows;
    const QString id = w.id;
    const TrackerInfo details = _details;
    // The getter asks the rows at the time of the call, so an item built from earlier details
    // still yields current ones; the captured copy serves when the rows hold nothing for the id.
    auto item = tk::make<TrackerInfoItem>(
        _details, w.config.onClose, w.config.title,
        [&rows, id, details] { return rows.heldInfoOf(id).value_or(details); }, &w.notifier, tk::valueKey(id));
    item->leading = w.config.leading;
    item->onOpen = w.config.onOpen;
    _item = item;
    return _item;
  }
  bool takePending() const { return _takePending; }

 private:
  // Dropping the item makes the next build create it anew. A widget update is followed by a build
  // on its own, while the deferred path has to wrap this in setState.
  void take() {
    _details = widget().details;
    _item = nullptr;
  }
  TrackerInfo _details;
  bool _takePending = false;
  tk::WidgetRef _item;
  tavik::ViewGuard _guard{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> ConnectionList::createState() const { return std::make_unique<_ConnectionListState>(); }
std::unique_ptr<tk::StateBase> _TrackerInfoRow::createState() const { return std::make_unique<_TrackerInfoRowState>(); }

}  // namespace ov

#pragma once

// Selection marks of the record lists. A change of selection rebuilds only the row that loses
// the mark and the row that gains it.
// - RecordSelected: for exchanges and queries; needs the observable selection, a predicate
//   (is this selection value this row) and the row's builder.
// - TrackerSelection / TrackerSelected: for connections; the page places a TrackerSelection (the
//   selected id and the select action) above the list; a row wraps itself in TrackerSelected by
//   its id, and a row that becomes selected scrolls itself into view when it is not wholly shown.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/models/common/tracker_info.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"

namespace ov {

template <class S>
class RecordSelected final : public tk::StatefulWidget {
 public:
  using Selection = std::shared_ptr<tk::ValueListenable<S>>;
  using Builder = std::function<tk::WidgetRef(tk::BuildContext&, bool selected)>;
  RecordSelected(Selection selection, std::function<bool(const S&)> isThis, Builder builder, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), selection(std::move(selection)), isThis(std::move(isThis)),
        builder(std::move(builder)) {}
  Selection selection;
  std::function<bool(const S&)> isThis;
  Builder builder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

template <class S>
class _RecordSelectedState final : public tk::State<RecordSelected<S>> {
 public:
  void initState() override {
    tk::State<RecordSelected<S>>::initState();
    listen();
  }
  void didUpdateWidget(const tk::Widget& old) override {
    tk::State<RecordSelected<S>>::didUpdateWidget(old);
    if (static_cast<const RecordSelected<S>&>(old).selection != this->widget().selection) listen();
    _selected = compute();
  }
  void dispose() override {
    _handle.reset();
    tk::State<RecordSelected<S>>::dispose();
  }
  tk::WidgetRef build(tk::BuildContext& context) override {
    if (!_selected) _selected = compute();
    return this->widget().builder(context, *_selected);
  }

 private:
  bool compute() const {
    const auto& w = this->widget();
    return w.selection && w.isThis(w.selection->value());
  }
  void listen() {
    _handle.reset();
    if (!this->widget().selection) return;
    tk::Listenable* l = this->widget().selection.get();
    _handle = tk::ListenerHandle(l, l->addListener([this] {
      const bool now = compute();
      if (_selected && now == *_selected) return;
      this->setState([&] { _selected = now; });
    }));
  }
  std::optional<bool> _selected;
  tk::ListenerHandle _handle;
};

template <class S>
std::unique_ptr<tk::StateBase> RecordSelected<S>::createState() const {
  return std::make_unique<_RecordSelectedState<S>>();
}

using SelectedId = std::shared_ptr<tk::ValueListenable<std::optional<QString>>>;

class TrackerSelection final : public tk::InheritedWidget {
 public:
  TrackerSelection(SelectedId selectedId, std::function<void(const TrackerInfo&)> onSelect, tk::WidgetRef child,
                   tk::KeyRef key = nullptr)
      : tk::InheritedWidget(std::move(child), std::move(key)), selectedId(std::move(selectedId)),
        onSelect(std::move(onSelect)) {}
  SelectedId selectedId;
  std::function<void(const TrackerInfo&)> onSelect;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  // The nearest marker, or none; the caller does not come to depend on it.
  static const TrackerSelection* maybeOf(const tk::BuildContext& context);
};

class TrackerSelected final : public tk::StatefulWidget {
 public:
  using Builder = std::function<tk::WidgetRef(tk::BuildContext&, bool selected)>;
  TrackerSelected(QString id, Builder builder, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), id(std::move(id)), builder(std::move(builder)) {}
  QString id;
  Builder builder;
  static constexpr tk::Duration kReveal = std::chrono::milliseconds(200);
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov

/*
 * Keeps an ordered list of layers, last on top, which the overlay's state builds into one stack. A
 * caller holds a shared entry, inserts it through the state, then changes or removes it through
 * the entry itself, which reaches the state by a back pointer. Changing a flag rebuilds the
 * overlay, while markNeedsBuild rebuilds the entry's own view.
 */
#pragma once
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <memory>
#include <vector>

namespace tk {

class OverlayState;

// One layer of an overlay. Entries below an opaque one are not built unless they maintain
// their state, in which case they stay built offstage.
class OverlayEntry final {
 public:
  explicit OverlayEntry(std::function<WidgetRef(BuildContext&)> builder, bool opaque = false, bool maintainState = false)
      : builder(std::move(builder)), _opaque(opaque), _maintainState(maintainState) {}
  std::function<WidgetRef(BuildContext&)> builder;
  bool opaque() const { return _opaque; }
  void setOpaque(bool o);
  bool maintainState() const { return _maintainState; }
  void setMaintainState(bool m);
  // Rebuilds this entry's subtree.
  void markNeedsBuild();
  void remove();
  OverlayState* overlay() const { return _overlay; }
  const KeyRef& key() const { return _key; }

 private:
  friend class OverlayState;
  friend class OverlayEntryViewState;
  bool _opaque, _maintainState;
  // Null while the entry is in no overlay: insertion sets it, removal and the overlay's disposal
  // clear it. The flag setters then just store their value.
  OverlayState* _overlay = nullptr;
  StateBase* _view = nullptr;
  KeyRef _key = std::make_shared<UniqueKey>();
};

using OverlayEntryRef = std::shared_ptr<OverlayEntry>;

class Overlay final : public StatefulWidget {
 public:
  explicit Overlay(std::vector<OverlayEntryRef> initialEntries = {}, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), initialEntries(std::move(initialEntries)) {}
  // Read once, in initState; a later widget with another list changes nothing.
  std::vector<OverlayEntryRef> initialEntries;
  std::unique_ptr<StateBase> createState() const override;
  static OverlayState* maybeOf(BuildContext& context);
};

class OverlayState final : public State<Overlay> {
 public:
  // Inserts above `above`, or on top when null.
  void insert(OverlayEntryRef entry, const OverlayEntry* above = nullptr);
  // An `above` that isn't in the list also puts the entries on top, in the order given.
  void insertAll(const std::vector<OverlayEntryRef>& entries, const OverlayEntry* above = nullptr);
  void remove(OverlayEntry& entry);
  const std::vector<OverlayEntryRef>& entries() const { return _entries; }
  void initState() override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;

 private:
  friend class OverlayEntry;
  std::vector<OverlayEntryRef> _entries;
};

}  // namespace tk

#pragma once

// The member list of an editor page, as one sliver: a header ("Nodes" or "Filters"), one
// reorderable row per member of the edited record, then the row that opens the member picker
// in a paged sheet. The list follows the edited record (`proxyGroupProvider` for a group,
// `proxyProviderOptionsProvider` for provider options) rather than its own edits, so a change
// made anywhere (the picker, a quick edit, a reset) grows in or closes up over 300 ms the same
// way. It needs an enclosing `ProfileIdProvider`.

#include <QHash>
#include <QList>

#include <memory>
#include <vector>

#include "app/common/ui/state_scope.h"
#include "app/features/custom_profile/members.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/motion/animated_entries.h"
#include "app/tavik_ui/motion/item_position.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The group editor's member list, titled "Nodes".
class ProxyGroupMembersSliver final : public tk::StatelessWidget {
 public:
  explicit ProxyGroupMembersSliver(tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)) {}
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// A proxy provider's filter list in its options editor, titled "Filters".
class ProxyProviderFiltersSliver final : public tk::StatelessWidget {
 public:
  explicit ProxyProviderFiltersSliver(tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)) {}
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class MembersSliver final : public tk::StatefulWidget {
 public:
  explicit MembersSliver(MemberHost host, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), host(host) {}
  MemberHost host;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class MembersSliverState final : public tk::State<MembersSliver> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // The members of the edited record as last heard.
  const QList<Member>& members() const { return _members; }
  // What is on screen: the members plus those still closing up, each at its place.
  const QList<Member>& entries() const { return _entries; }
  bool isLeaving(const Member& member) const;

  // From and to are positions among `entries()`.
  void handleReorder(int from, int to);
  void handleRemove(const Member& member);
  // Opens the member picker for the list's host in a paged sheet.
  void handleAdd();

 private:
  void handleMembers(const QList<Member>& members);
  void handleLeft(const Member& member);
  // Stores `change(members of the record)` through the host into the edited record.
  void update(const std::function<QList<Member>(const QList<Member>&)>& change);
  QList<Member> readMembers() const;

 public:
  // What a member's row shows; a row is built again only when this changes.
  struct RowLook {
    int index = 0;
    tavik::ItemPosition position = tavik::ItemPosition::middle;
    QString title;
    std::optional<QString> chip;
    bool valid = true;
    bool leaving = false;
    bool operator==(const RowLook&) const = default;
  };
  struct RowMemo {
    tk::WidgetRef widget;
    RowLook look;
  };
 private:
  QHash<Member, RowMemo> _rows;
  QList<Member> _members;
  QList<Member> _entries;
  std::unique_ptr<tavik::EntryTransitions<Member, MemberHash>> _transitions;
  ProviderSubscription _subscription;
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov

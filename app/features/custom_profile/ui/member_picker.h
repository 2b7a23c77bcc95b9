#pragma once

// The page that adds members to the list that opened it, shown as a page of a paged sheet over
// the editor: everything that could still be added, in collapsible categories, searched once
// there are ten entries or more. Each tap toggles a pick and writes the edited record at once
// (the list behind follows); all offers and writes start from the record as it was when the
// page first built, so unpicking gives it back.

#include <QList>

#include <memory>
#include <optional>

#include "app/common/search.h"
#include "app/common/ui/scaffold/scaffold_search.h"
#include "app/common/ui/state_scope.h"
#include "app/features/custom_profile/member_picker_categories.h"
#include "app/features/custom_profile/members.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

namespace ov {

class MemberPicker final : public tk::StatefulWidget {
 public:
  explicit MemberPicker(MemberHost host, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), host(host) {}
  MemberHost host;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class MemberPickerState final : public tk::State<MemberPicker> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  const QList<Member>& picked() const { return _picked; }
  void handleToggle(const Member& member);
  void handleSearch(const QString& text);

 private:
  QList<PickerCategory> categories(tk::BuildContext& context);

  std::optional<ProxyGroup> _groupOrigin;               // for a group host
  std::optional<ProxyProviderOptions> _filtersOrigin;  // for a provider-filter host
  QList<Member> _picked;
  SearchQuery _query;
  AppBarSearchStateRef _search;  // one for the page's life: the scaffold tells searches apart by identity
  // Every offer, made again only when something it is made of changes (not per keystroke).
  std::optional<QList<PickerCategory>> _all;
  tk::ScrollControllerRef _controller = std::make_shared<tk::ScrollController>();
  StateWatches _watches{[this] {
    _all.reset();
    if (mounted()) setState();
  }};
  tavik::ViewGuard _guard{this};
};

// Pushes the picker for `host` as a paged sheet page over the current page.
void showMemberPicker(tk::BuildContext& context, MemberHost host);

}  // namespace ov

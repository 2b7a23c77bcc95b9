#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/status/empty_illustration.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/component.h"

#include <optional>

namespace tavik {

// The magnifier of the no-results status.
class SearchIllustration final : public Illustration {
 public:
  ov::Glyph glyph() const override;
  bool isError() const override { return false; }
};

// Says there is nothing to show: an illustration, a headline, an optional message and an
// optional action, entering one after another.
class NullStatus final : public tk::StatelessWidget {
 public:
  explicit NullStatus(IllustrationRef illustration, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), illustration(std::move(illustration)) {}
  std::optional<QString> title, message;
  tk::WidgetRef action;
  IllustrationRef illustration;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // The entrance delays of the items, by what the status holds.
  struct Delays {
    tk::Duration illustration, title, message, action;
  };
  static Delays delaysFor(bool hasMessage);
};

// An item of a null status that fades and slides 12 pixels up over the 300 ms after its delay,
// unless entrances are skipped where it is first attached.
class EnterItem final : public tk::StatefulWidget {
 public:
  EnterItem(tk::Duration delay, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), delay(delay), child(std::move(child)) {}
  tk::Duration delay;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class EnterItemState final : public tk::State<EnterItem> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  std::optional<bool> skipsEntrance;
  std::shared_ptr<tk::AnimationController> controller;
};

enum class NullStatusSlot { loading, empty, noResults, content };

// Chooses between the loading view, the empty status, the no-results status and the content,
// animating between them; on a freshly pushed page it holds the loading view back until 400 ms
// have passed, the push has settled and other animations have stopped (500 ms at most).
class NullStatusSwitcher final : public tk::StatefulWidget {
 public:
  NullStatusSwitcher(bool isLoading, bool isEmpty, bool isFiltered, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), isLoading(isLoading), isEmpty(isEmpty), isFiltered(isFiltered),
        child(std::move(child)) {}
  bool isLoading, isEmpty, isFiltered;
  tk::WidgetRef loadingStatus;  // none: the kit's default loading view, centred
  tk::WidgetRef emptyStatus;
  tk::WidgetRef child;
  // The no-results headline (until the kit's strings land, the English text).
  QString noResultsTitle = QStringLiteral("No matching results");
  std::unique_ptr<tk::StateBase> createState() const override;

  static constexpr tk::Duration kGate = std::chrono::milliseconds(400);
  static constexpr tk::Duration kQuietWait = std::chrono::milliseconds(500);
  static constexpr tk::Duration kIn = std::chrono::milliseconds(300);
  static constexpr tk::Duration kOut = std::chrono::milliseconds(150);
  // The slot a switcher shows for its flags once revealed (before: loading).
  static NullStatusSlot slotFor(bool revealed, bool isEmpty, bool isFiltered);
};

class NullStatusSwitcherState final : public tk::State<NullStatusSwitcher> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  bool revealed() const { return _revealed; }
  bool gateArmed() const { return _gateArmed; }

 private:
  void armGateIfArriving();
  void reveal();
  void waitForRouteThenQuiet();
  void waitForQuiet(tk::Duration since);
  bool carryingRouteLeaving();

  bool _revealed = false;
  tk::WidgetRef _loadingStatus;
  bool _gateArmed = false, _gateOpen = false, _revealStarted = false;
  tk::Timer _gateTimer;
  ViewGuard _guard{this};
};

}  // namespace tavik

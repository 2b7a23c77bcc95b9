#pragma once
// The app's short notices: a message with a level shown at the top of the window for a few
// seconds. One host around every route queues them, decides which one shows next and when one
// goes, and merges repeats.
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/component.h"

#include <deque>
#include <map>
#include <optional>
#include <set>

namespace tavik {

enum class BannerLevel { info, success, warning, error };

// "BannerLevel." and the value's name.
QString toString(BannerLevel level);
// How long a banner stays: the level's time, at least 6 s for a message with a tap action.
tk::Duration bannerDisplayTime(BannerLevel level, bool hasTap);
// The level's fill (none: the surface colour) and its text colour.
std::optional<QColor> bannerFillOf(BannerLevel level, const ColorScheme& scheme);
QColor bannerContentOf(BannerLevel level, const ColorScheme& scheme);

struct BannerMessage {
  int id = 0;
  QString text;
  BannerLevel level = BannerLevel::info;
  std::function<void()> onTap;
  // Same text and level; the tap action is not compared.
  bool repeats(const BannerMessage& o) const { return text == o.text && level == o.level; }
};

struct BannerEntry {
  BannerMessage message;
  bool visible = true;  // false while leaving
  int id() const { return message.id; }
};

class BannerHost final : public tk::StatefulWidget {
 public:
  BannerHost(bool isDesktop, double topOffset, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), isDesktop(isDesktop), topOffset(topOffset), child(std::move(child)) {}
  bool isDesktop;
  double topOffset;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
  static class BannerHostState* maybeOf(tk::BuildContext& context);

  static constexpr size_t kQueueLimit = 8;
  static constexpr tk::Duration kReplaceable = std::chrono::milliseconds(3150);
  static constexpr double kMaxWidth = 556;
};

class BannerHostState final : public tk::State<BannerHost> {
 public:
  // Queues or merges a message; an empty text is ignored.
  void show(const QString& text, BannerLevel level = BannerLevel::info, std::function<void()> onTap = {});

  // Newest first.
  const std::vector<BannerEntry>& entries() const { return _entries; }
  const std::deque<BannerMessage>& queue() const { return _queue; }
  std::optional<int> draggingId() const { return _draggingId; }

  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  void publish(std::vector<BannerEntry> entries);
  bool merge(const BannerMessage& m);
  void trimBuffer();
  void processQueue();
  void startTimers(const BannerMessage& m);
  void cancelTimersOf(int id);
  void hide(int id, bool process = true);
  void retire(std::map<int, std::unique_ptr<tk::Timer>>& timers, int id);
  void remove(int id);
  void dismiss(int id);
  void setDragging(int id, bool dragging);
  void resumeTimers();
  size_t visibleCount() const;

  std::vector<BannerEntry> _entries;
  std::deque<BannerMessage> _queue;
  std::map<int, std::unique_ptr<tk::Timer>> _hideTimers, _minTimers;
  std::vector<std::unique_ptr<tk::Timer>> _retired;
  std::set<int> _replaceable;
  int _nextId = 0;
  std::optional<int> _draggingId;
};

// One banner on screen: its enter, leave and drag motion around its content.
class _Banner final : public tk::StatefulWidget {
 public:
  using tk::StatefulWidget::StatefulWidget;
  bool visible = true, isDesktop = false;
  BannerLevel level = BannerLevel::info;
  double top = 8, width = 0, maxWidth = 0;
  std::function<void()> onRemoved, onDismiss, onTap;
  std::function<void(bool)> onDragging;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;

  // Upward flings at least this fast dismiss, in logical pixels per second.
  static constexpr double kDismissVelocity = 700;
  static constexpr double kPull = 40;  // the most a downward drag moves a banner
  static constexpr tk::Duration kLeave = std::chrono::milliseconds(170);
};

class _BannerState final : public tk::State<_Banner> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  double drop() const { return _drop->value(); }
  double drag() const { return _drag->value(); }
  double fade() const { return _fade->value(); }

 private:
  void settle(tk::AnimationController& c, double from, double to, double velocity = 0);
  void exit();
  void dragStart();
  void dragUpdate(double dy);
  void dragEnd(double velocity);
  std::shared_ptr<tk::AnimationController> _drop, _drag, _fade;
  double _raw = 0;
  bool _dragging = false;
  tk::GlobalKeyRef _surfaceKey = tk::makeGlobalKey();
  ViewGuard _guard{this};
};

}  // namespace tavik

#include "app/features/hotkey/ui/hotkey_view.h"

#include "app/common/l10n_labels.h"
#include "app/common/ui/state_scope.h"
#include "app/providers/global_state.h"
#include "app/common/ui/route_back.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/hotkey/hotkey_bindings.h"
#include "app/manager/key_labels.h"
#include "app/models/path_glyph.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/shell_state.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/dialogs/alert_dialog.h"
#include "app/tavik_ui/dialogs/alert_route.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/scaffold/scaffold.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/focus/hardware_keyboard.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/transitions.h"

namespace ov {

namespace {

using tk::WidgetRef;

// The glyph of each action on the 24 grid.
const Glyph& glyphOf(HotAction action) {
  using R = GlyphRole;
  static const std::map<HotAction, Glyph> glyphs{
      {HotAction::start, pathGlyph({{R::body, "M5 5l8 7-8 7z"}, {R::line, "M16 5v14M20 5v14"}})},
      {HotAction::view, pathGlyph({{R::body, "M2 12c4-7 16-7 20 0c-4 7-16 7-20 0z"}, {R::detail, "M12 9a3 3 0 1 1 0 6a3 3 0 1 1 0-6z"}})},
      {HotAction::mode, pathGlyph({{R::line, "M12 21v-8M12 13L6 5M12 13l6-8M4 7l2-2 2 2M16 7l2-2 2 2"}})},
      {HotAction::proxy, pathGlyph({{R::line, "M4 7h14l-3-3M20 17H6l3 3"}})},
      {HotAction::tun, pathGlyph({{R::body, "M12 3l8 3v6c0 5-4 8-8 9c-4-1-8-4-8-9V6z"}, {R::detail, "M12 10a2 2 0 1 1 0 .1M12 12v3"}})},
      {HotAction::ruleMode, pathGlyph({{R::line, "M8 6h12M8 12h12M8 18h12M4 6h.1M4 12h.1M4 18h.1"}})},
      {HotAction::globalMode, pathGlyph({{R::body, "M4 4h16v12H9l-5 4z"}, {R::line, "M9 13l3-7 3 7M10 11h4"}})},
      {HotAction::directMode, pathGlyph({{R::detail, "M12 11a1 1 0 1 1 0 2a1 1 0 1 1 0-2z"}, {R::line, "M7 7a7 7 0 0 0 0 10M17 7a7 7 0 0 1 0 10"}})},
      {HotAction::delayTest, pathGlyph({{R::body, "M13 2L5 14h6l-1 8 8-12h-6z"}})},
      {HotAction::updateProfiles, pathGlyph({{R::line, "M20 11a8 8 0 0 0-14-5l-2 2M4 4v4h4M4 13a8 8 0 0 0 14 5l2-2M20 20v-4h-4"}})},
      {HotAction::copyEnv, pathGlyph({{R::line, "M8 6l-6 6 6 6M16 6l6 6-6 6"}})},
      {HotAction::exit, pathGlyph({{R::line, "M6 6l12 12M18 6L6 18"}})},
  };
  return glyphs.at(action);
}

const Glyph& crossGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M7 7l10 10M17 7L7 17"}});
  return glyph;
}

// The modifiers held now, in declaration order: each one with any of its keys down.
OrderedSet<KeyboardModifier> heldModifiers() {
  OrderedSet<KeyboardModifier> held;
  const auto& keyboard = tk::HardwareKeyboard::instance();
  for (const auto& entry : EnumTraits<KeyboardModifier>::entries)
    for (qint64 key : physicalKeysOf(entry.value))
      if (keyboard.isPhysicalKeyPressed(quint32(key))) {
        held.insert(entry.value);
        break;
      }
  return held;
}

void saveBinding(ProviderContainer& container, const HotKeyAction& binding) {
  auto& bindings = container.notifier(hotKeyActionsProvider);
  bindings.setValue(withBinding(bindings.value(), binding));
}

void setRecording(bool on) {
  if (StateScope::hasRootContainer()) StateScope::rootContainer().notifier(hotKeyRecordingProvider).setValue(on);
}

WidgetRef keyCaps(const QList<QString>& parts, bool large, bool error) {
  std::vector<WidgetRef> caps;
  for (const QString& part : parts) {
    if (!caps.empty()) caps.push_back(tk::make<tk::SizedBox>(large ? 8.0 : 4.0, std::nullopt));
    caps.push_back(tk::make<KeyCap>(part, large, error));
  }
  auto row = tk::make<tk::Row>(std::move(caps));
  row->mainAxisSize = tk::MainAxisSize::min;
  return row;
}

class HotKeyItem final : public tk::StatelessWidget {
 public:
  HotKeyItem(HotKeyAction binding, std::optional<QString> failure, tk::KeyRef key)
      : tk::StatelessWidget(std::move(key)), binding(std::move(binding)), failure(std::move(failure)) {}
  HotKeyAction binding;
  std::optional<QString> failure;

  WidgetRef build(tk::BuildContext& context) const override {
    const AppLocalizations words = AppLocalizations::of(context);
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    auto title = tk::make<tk::Text>(label(binding.action), tavik::BuildContextExtension::listTitleStyle(context));
    title->maxLines = 2;
    title->overflow = tk::TextOverflow::ellipsis;
    auto row = tk::make<tavik::DecorationListItem>(title);
    row->leading = tk::make<tavik::GlyphIcon>(glyphOf(binding.action));
    if (failure) {
      tk::TextStyle style = tavik::BuildContextExtension::listSubtitleStyle(context);
      style.color = scheme.error;
      row->subtitle = tk::make<tavik::Tooltip>(*failure, tk::make<tk::Text>(words.hotkeyUnavailable(), style));
    }
    if (!binding.key) {
      tk::TextStyle muted = tavik::BuildContextExtension::listValueStyle(context);
      muted.color = scheme.onSurfaceVariant;
      row->trailing = tk::make<tk::Text>(words.hotkeyNotSet(), muted);
    } else {
      const HotAction action = binding.action;
      auto remove = tk::make<tavik::IconButton>([container = &StateScope::containerOf(context), action] {
        saveBinding(*container, HotKeyAction{action, std::nullopt, {}});
      },
                                                tk::make<tavik::GlyphIcon>(crossGlyph(), std::nullopt, 16.0));
      auto trailing = tk::make<tk::Row>(std::vector<WidgetRef>{keyCaps(ShortcutLabels::parts(binding.modifiers, *binding.key), false, failure.has_value()),
                                                               tk::make<tk::SizedBox>(4.0, std::nullopt),
                                                               tk::make<tavik::Tooltip>(words.remove(), remove)});
      trailing->mainAxisSize = tk::MainAxisSize::min;
      row->trailing = trailing;
    }
    const HotKeyAction shown = binding;
    row->onTap = [shown, &context] {
      tavik::showFloatingDialog<bool>(context, tk::make<HotKeyRecorder>(shown), true);
    };
    return row;
  }
};

class HotKeyViewState final : public tk::State<HotKeyView> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const QList<HotKeyAction> bindings = _watches.watch(context, hotKeyActionsProvider);
    const OrderedMap<HotAction, QString> failures = _watches.watch(context, hotKeyFailuresProvider);
    const AppLocalizations words = AppLocalizations::of(context);
    auto page = tk::make<Scaffold>(tk::make<tk::Builder>([bindings, failures, words](tk::BuildContext& c) -> WidgetRef {
      const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(c);
      std::vector<WidgetRef> content;
      auto intro = tk::make<tk::Row>(std::vector<WidgetRef>{
          tk::make<tavik::GlyphIcon>(keyboardGlyph(), std::nullopt, std::nullopt, scheme.primary), tk::make<tk::SizedBox>(12.0, std::nullopt),
          tk::make<tk::Expanded>(tk::make<tk::Text>(words.hotkeyDesc(), tavik::BuildContextExtension::listSubtitleStyle(c)))});
      tk::BoxDecoration card;
      card.color = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceLevelExt::raised(tavik::SurfaceLevel::page), scheme);
      card.borderRadius = tk::BorderRadius::circular(16);
      content.push_back(tk::make<tk::DecoratedBox>(card, tk::make<tk::Padding>(tk::EdgeInsets::all(16), intro)));
      for (const HotKeySection& section : hotKeySections()) {
        std::vector<WidgetRef> rows;
        for (HotAction action : section.actions) {
          const auto failure = failures.find(action);
          rows.push_back(tk::make<HotKeyItem>(hotKeyActionOf(bindings, action),
                                              failure ? std::optional<QString>(*failure) : std::nullopt,
                                              tk::valueKey(enumName(action))));
        }
        content.push_back(tavik::generateSection(rows, {.footer = std::nullopt, .title = (words.*section.title)()}));
      }
      auto column = tk::make<tk::Column>(std::move(content));
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      const tavik::ListInsets insets = tavik::ListInsets::of(c);
      const double top = tavik::FloatingBarScope::of(c).value_or(0) + 8;
      return tk::make<tk::SingleChildScrollView>(
          tk::make<tk::Padding>(insets.page(top, tavik::BuildContextExtension::bottomInset(c) + 20), column));
    }));
    page->title = words.hotkeyManagement();
    return page;
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

const Glyph& keyboardGlyph() {
  // The keys lie inside the body: details, cut out of it where the glyph is drawn filled (in a
  // bar's button group).
  static const Glyph glyph = pathGlyph({{GlyphRole::body, "M2 6h20v12H2z"}, {GlyphRole::detail, "M6 10h.1M10 10h.1M14 10h.1M18 10h.1M7 14h10"}});
  return glyph;
}

const QList<HotKeySection>& hotKeySections() {
  using A = HotAction;
  static const QList<HotKeySection> sections{
      {&AppLocalizations::general, {A::view, A::start, A::exit}},
      {&AppLocalizations::outboundMode, {A::mode, A::ruleMode, A::globalMode, A::directMode}},
      {&AppLocalizations::network, {A::proxy, A::tun, A::copyEnv}},
      {&AppLocalizations::proxies, {A::delayTest, A::updateProfiles}},
  };
  return sections;
}

std::unique_ptr<tk::StateBase> HotKeyView::createState() const { return std::make_unique<HotKeyViewState>(); }

WidgetRef KeyCap::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const QColor fill = error ? scheme.errorContainer : scheme.surfaceContainerHighest;
  const QColor ink = error ? scheme.onErrorContainer : scheme.onSurface;
  tk::BoxDecoration d;
  d.color = fill;
  d.borderRadius = tk::BorderRadius::circular(large ? 10 : 6);
  d.border = tk::BorderSide{error ? scheme.error : scheme.outlineVariant, 1};
  tk::TextStyle style = tavik::BuildContextExtension::listValueStyle(context);
  style.color = ink;
  style.fontSize = large ? 20 : 12;
  style.fontWeight = 600;
  WidgetRef cap = tk::make<tk::DecoratedBox>(
      d, tk::make<tk::Padding>(large ? tk::EdgeInsets::symmetric(14, 10) : tk::EdgeInsets::symmetric(6, 2), tk::make<tk::Text>(label, style)));
  return faded ? tk::make<tk::Opacity>(0.4, cap) : cap;
}

std::unique_ptr<tk::StateBase> HotKeyRecorder::createState() const { return std::make_unique<HotKeyRecorderState>(); }

void HotKeyRecorderState::initState() {
  _handler = tk::HardwareKeyboard::instance().addHandler([this](const tk::KeyEvent& e, quint32 key) { return onKey(e, key); });
  // Every key event is the recorder's while it is open: none reaches another shortcut.
  _focus.onKeyEvent = [](tk::FocusNode&, const tk::KeyEvent&) { return tk::KeyEventResult::handled; };
  tk::Scheduler::instance().addPostFrameCallback(_guard.bind([](tk::Duration) { setRecording(true); }));
}

void HotKeyRecorderState::dispose() {
  _guard.close();
  tk::HardwareKeyboard::instance().removeHandler(_handler);
  tk::Scheduler::instance().addPostFrameCallback([](tk::Duration) { setRecording(false); });
  tk::Scheduler::instance().scheduleFrame();
}

HotKeyAction HotKeyRecorderState::draft() const { return HotKeyAction{widget().binding.action, _key, _modifiers}; }

bool HotKeyRecorderState::valid() const { return isValidHotKey(_modifiers, _key); }

bool HotKeyRecorderState::onKey(const tk::KeyEvent& e, quint32 physicalKey) {
  if (_closed || physicalKey == 0) return false;
  if (isModifierKey(physicalKey)) {
    // The held set already counts a key going down and no longer counts one coming up.
    if (e.type == tk::KeyEvent::Type::down) {
      setState([&] {
        _key.reset();
        _modifiers = heldModifiers();
      });
    } else if (e.type == tk::KeyEvent::Type::up && !_key) {
      setState([&] { _modifiers = heldModifiers(); });
    }
    return false;
  }
  if (e.type == tk::KeyEvent::Type::up) return false;
  const OrderedSet<KeyboardModifier> held = heldModifiers();
  if (physicalKey == tk::PhysicalKey::escape && held.isEmpty()) {
    close(std::nullopt);
    return false;
  }
  setState([&] {
    _key = qint64(physicalKey);
    _modifiers = held;
  });
  return false;
}

void HotKeyRecorderState::close(std::optional<HotKeyAction> save) {
  if (_closed) return;
  _closed = true;
  ProviderContainer& container = StateScope::containerOf(context());
  tk::Navigator::of(context()).pop();
  if (save) saveBinding(container, *save);
}

WidgetRef HotKeyRecorderState::build(tk::BuildContext& context) {
  const AppLocalizations words = AppLocalizations::of(context);
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const bool bad = invalid();

  WidgetRef shown;
  if (_key) {
    shown = keyCaps(ShortcutLabels::parts(_modifiers, *_key), true, bad);
  } else if (!_modifiers.isEmpty()) {
    std::vector<WidgetRef> caps;
    for (const QString& part : ShortcutLabels::modifierParts(_modifiers)) {
      caps.push_back(tk::make<KeyCap>(part, true));
      caps.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
    }
    caps.push_back(tk::make<KeyCap>(QStringLiteral("…"), true, false, true));
    auto row = tk::make<tk::Row>(std::move(caps));
    row->mainAxisSize = tk::MainAxisSize::min;
    shown = row;
  } else {
    shown = tk::make<tk::Text>(words.pressKeyboard(), tavik::BuildContextExtension::listSubtitleStyle(context));
  }
  tk::BoxDecoration box;
  box.borderRadius = tk::BorderRadius::circular(16);
  box.border = tk::BorderSide{bad ? scheme.error : scheme.primary, 2};
  auto capture = tk::make<tk::ConstrainedBox>(tk::BoxConstraints{0, tk::kInfinity, 96, tk::kInfinity},
                                              tk::make<tk::DecoratedBox>(box, tk::make<tk::Padding>(tk::EdgeInsets::all(16), tk::make<tk::Center>(shown))));

  WidgetRef status = tk::make<tk::SizedBox>(tk::kInfinity, 0.0);
  if (bad) {
    const QString needed = ShortcutLabels::modifierParts({KeyboardModifier::control}).first() + QStringLiteral(", ") +
                           ShortcutLabels::modifierParts({KeyboardModifier::alt}).first() + QStringLiteral(", ") +
                           ShortcutLabels::modifierParts({KeyboardModifier::shift}).first() + QStringLiteral(", ") +
                           ShortcutLabels::modifierParts({KeyboardModifier::meta}).first();
    tk::TextStyle style = tavik::BuildContextExtension::listSubtitleStyle(context);
    style.color = scheme.error;
    status = tk::make<tk::Padding>(tk::EdgeInsets{0, 12, 0, 0}, tk::make<tk::Text>(words.hotkeyNeedsModifier(needed), style));
  } else if (valid()) {
    const auto bindings = StateScope::containerOf(context).read(hotKeyActionsProvider);
    if (const auto other = conflictOf(bindings, draft())) {
      tk::TextStyle style = tavik::BuildContextExtension::listSubtitleStyle(context);
      style.color = scheme.tertiary;
      status = tk::make<tk::Padding>(tk::EdgeInsets{0, 12, 0, 0}, tk::make<tk::Text>(words.hotkeyConflictWith(label(other->action)), style));
    }
  }
  auto body = tk::make<tk::Column>(std::vector<WidgetRef>{capture, tk::make<tk::AnimatedSize>(status, std::chrono::milliseconds(300))});
  body->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  body->mainAxisSize = tk::MainAxisSize::min;

  auto dialog = tk::make<tavik::AlertDialog>(label(widget().binding.action), body);
  dialog->actions.push_back(tk::make<tavik::TextButton>([this] { close(std::nullopt); }, tk::make<tk::Text>(words.cancel())));
  if (widget().binding.key) {
    tk::TextStyle red;
    red.color = scheme.error;
    const HotAction action = widget().binding.action;
    dialog->actions.push_back(tk::make<tavik::TextButton>([this, action] { close(HotKeyAction{action, std::nullopt, {}}); },
                                                          tk::make<tk::Text>(words.remove(), red)));
  }
  std::function<void()> save;
  if (valid()) save = [this] { close(draft()); };
  dialog->actions.push_back(tk::make<tavik::FilledButton>(save, tk::make<tk::Text>(words.save())));

  auto focus = tk::make<tk::Focus>(dialog, &_focus);
  focus->autofocus = true;
  return focus;
}

}  // namespace ov

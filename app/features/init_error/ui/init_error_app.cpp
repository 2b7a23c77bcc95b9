/*
 * Shows a failed start as a small app of its own, with the error, the stack trace and buttons to
 * copy them, clear the data or exit. InitErrorApp sets up the theme and navigator and hands the
 * texts and actions to the screen, whose state keeps only a busy flag and a short notice. Clearing
 * runs in a fixed order: ask, mark busy, clear, then exit. A failure to clear ends the busy state
 * and is reported in the notice, so the user can try again or leave.
 */
#include "app/features/init_error/ui/init_error_app.h"

#include "app/common/clock.h"
#include "app/common/future.h"
#include "app/common/print.h"
#include "app/common/ui/small_pieces.h"
#include "app/common/ui/dialogs.h"
#include "app/l10n/locale.h"
#include "app/models/theme_props.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/hct/seeded_color_scheme.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/selection/selectable_text.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/implicit_animations.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using namespace tk;

Glyph warningGlyph() {
  using R = GlyphRole;
  // Built on the first call and kept; each call returns a copy, so repeated builds do not parse
  // the path again.
  static const Glyph glyph = pathGlyph({{R::body, "M12 3l10 18H2z"}, {R::line, "M12 10v5M12 17.5v.5"}});
  return glyph;
}
Glyph eraserGlyph() {
  using R = GlyphRole;
  static const Glyph glyph = pathGlyph({{R::body, "M14 4l6 6-9 9H6l-3-3z"}, {R::line, "M9 9l6 6M11 19h9"}});
  return glyph;
}
Glyph copyGlyph() {
  using R = GlyphRole;
  static const Glyph glyph = pathGlyph({{R::body, "M8 8h12v12H8z"}, {R::line, "M16 8V4H4v12h4"}});
  return glyph;
}

// Caps the width at kMaxWidth and centers the result; a narrower window simply gives the child
// less. The text and the button bar both use it, so their edges line up.
WidgetRef maxWidth(WidgetRef child) {
  return make<Center>(make<ConstrainedBox>(BoxConstraints(0, InitErrorScreen::kMaxWidth, 0, kInfinity), std::move(child)));
}

// A heading and a selectable text in a rounded box spanning the content width.
WidgetRef section(BuildContext& c, const QString& heading, const QString& text, QColor box, TextStyle style) {
  auto selectable = make<tavik::SelectableText>(text);
  selectable->style = style;
  BoxDecoration decoration;
  decoration.color = box;
  decoration.borderRadius = BorderRadius::circular(24);
  // The column aligns its children to the start and would let the box shrink to its text. The
  // infinite width stretches it to the full content width, and the Align keeps a short text in the
  // top left corner.
  auto content = make<Column>(std::vector<WidgetRef>{
      make<Text>(heading, tavik::AppTextStyleExt::of(tavik::AppTextStyle::headline, c, true)),
      make<SizedBox>(std::nullopt, 8.0),
      make<SizedBox>(kInfinity, std::nullopt,
                     make<DecoratedBox>(decoration, make<Padding>(EdgeInsets::all(16), make<Align>(Alignment::topLeft(), selectable)))),
  });
  content->crossAxisAlignment = CrossAxisAlignment::start;
  content->mainAxisSize = MainAxisSize::min;
  return content;
}

class InitErrorScreenState final : public State<InitErrorScreen> {
 public:
  // A timer left running would call back into a state that is gone.
  void dispose() override { _noticeTimer.cancel(); }

  WidgetRef build(BuildContext& c) override {
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(c);
    const AppLocalizations& l = AppLocalizations::of(c);
    BoxDecoration badge;
    badge.color = scheme.errorContainer;
    badge.shape = BoxShape::circle;
    // The shipped code font, not the generic family: the trace reads the same on every desktop.
    TextStyle stackStyle = FontFamilyTextStyle::toJetBrainsMono(tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, c));
    stackStyle.height = 1.5;
    stackStyle.color = scheme.onSurface;
    TextStyle errorStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::body, c);
    errorStyle.color = scheme.onErrorContainer;
    TextStyle title = tavik::AppTextStyleExt::of(tavik::AppTextStyle::title1, c, true);
    title.color = scheme.onSurface;
    TextStyle tip = tavik::AppTextStyleExt::of(tavik::AppTextStyle::body, c);
    tip.color = scheme.onSurfaceVariant;

    auto content = make<Column>(std::vector<WidgetRef>{
        make<SizedBox>(56.0, 56.0,
                       make<DecoratedBox>(badge, make<Center>(make<tavik::GlyphIcon>(warningGlyph(), std::nullopt, 28.0,
                                                                                    scheme.onErrorContainer)))),
        make<SizedBox>(std::nullopt, 16.0),
        make<Text>(l.initFailed(), title),
        make<SizedBox>(std::nullopt, 8.0),
        make<Text>(l.initFailedTip(), tip),
        make<SizedBox>(std::nullopt, 24.0),
        section(c, l.errorDetails(), widget().error, scheme.errorContainer, errorStyle),
        make<SizedBox>(std::nullopt, 24.0),
        section(c, l.stackTrace(), widget().stackTrace, scheme.surfaceContainerHigh, stackStyle),
    });
    content->crossAxisAlignment = CrossAxisAlignment::start;
    content->mainAxisSize = MainAxisSize::min;
    auto scroll = make<SingleChildScrollView>(make<Padding>(EdgeInsets{16, 32, 16, 24}, maxWidth(content)));

    // While busy, Clear and Exit get an empty callback instead of a handler, so neither action can
    // be started on top of a running one. Copy keeps its handler, as it only reads the two texts.
    auto clear = make<tavik::TextButton>(_busy ? std::function<void()>() : [this] { _clearData(); },
                                         make<Text>(l.clearData()));
    clear->icon = make<tavik::GlyphIcon>(eraserGlyph());
    clear->style = tavik::ButtonStyle::from(scheme.error);
    auto copy = make<tavik::OutlinedButton>([this] { _copyDetails(); }, make<Text>(l.copy()));
    copy->icon = make<tavik::GlyphIcon>(copyGlyph());
    auto exit = make<tavik::FilledButton>(_busy ? std::function<void()>() : [this] { _exit(); }, make<Text>(l.exit()));
    auto buttons = make<Row>(std::vector<WidgetRef>{clear, copy, exit});
    buttons->mainAxisAlignment = MainAxisAlignment::end;
    buttons->spacing = 8;
    auto bar = make<Padding>(EdgeInsets{16, 8, 16, 16}, maxWidth(buttons));

    std::vector<WidgetRef> layers{Positioned::fill(scroll)};
    // The notice stays in the tree after its time is up, since the text must still be there to
    // fade out. Only _noticeVisible changes then, and the opacity goes from 1 to 0 over 200 ms.
    if (_notice) {
      BoxDecoration box;
      box.color = scheme.inverseSurface;
      box.borderRadius = BorderRadius::circular(20);
      TextStyle noticeStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, c);
      noticeStyle.color = scheme.inverseOnSurface;
      WidgetRef notice = make<DecoratedBox>(box, make<Padding>(EdgeInsets{16, 10, 16, 10}, make<Text>(*_notice, noticeStyle)));
      if (!_noticeVisible) {
        // Faded out: nothing left to announce.
        auto hidden = make<Semantics>(SemanticsProperties{}, notice);
        hidden->excludeChildren = true;
        notice = hidden;
      }
      auto faded = make<AnimatedOpacity>(_noticeVisible ? 1.0 : 0.0, make<Center>(notice), milliseconds(200));
      // The notice lies over the scrolling text, so it ignores the pointer and the text beneath
      // can still be selected and scrolled, also once the notice has faded.
      auto placed = make<Positioned>(make<IgnorePointer>(true, faded));
      placed->left = 16;
      placed->right = 16;
      placed->bottom = 16;
      layers.push_back(placed);
    }
    auto stack = make<Stack>(std::move(layers));
    stack->fit = StackFit::expand;
    BoxDecoration page;
    page.color = scheme.surface;
    // The expanded stack takes the height the bar leaves, so the buttons stay in view however long
    // the trace is.
    return make<DecoratedBox>(page, make<Column>(std::vector<WidgetRef>{make<Expanded>(stack), bar}));
  }

 private:
  // A clock supplied with the actions takes precedence over the app's, which lets a caller control
  // how the notice's time passes.
  Clock& clock() const { return widget().actions.clock ? *widget().actions.clock : appClock(); }

  void _showNotice(const QString& text) {
    // Without this the earlier notice's timer would hide the new one too soon: with a showing time
    // of T, a second notice at T/2 would vanish at T, after half its time. Each call therefore
    // starts a full period.
    _noticeTimer.cancel();
    setState([&] {
      _notice = text;
      _noticeVisible = true;
    });
    _noticeTimer = clock().startTimer(InitErrorScreen::kNoticeShown, [this] {
      if (mounted()) setState([&] { _noticeVisible = false; });
    });
  }

  void _copyDetails() {
    const QString details = initErrorDetails(widget().error, widget().stackTrace);
    // The supplied clipboard is optional; with none the text goes to the system's.
    if (widget().actions.clipboard)
      widget().actions.clipboard->setText(details);
    else
      SystemClipboard().setText(details);
    if (mounted()) _showNotice(AppLocalizations::of(context()).copySuccess());
  }

  // Turns the dialog's callback into something a coroutine can wait for: the callback completes
  // the completer and the wait below resumes with the answer.
  QCoro::Task<bool> _confirmClearData() {
    const AppLocalizations l = currentAppLocalizations();
    MessageOptions options;
    options.title = l.clearData();
    ov::Completer<std::optional<bool>> answered;
    dialogs().showMessage(l.clearDataAndExitTip(), options).then([answered](const std::optional<bool>& a) mutable {
      answered.complete(a);
    });
    const std::optional<bool> answer = co_await answered.future();
    // A question closed without an answer counts as no, so data is cleared only after an explicit
    // yes.
    co_return answer.value_or(false);
  }

  QCoro::Task<void> _clearData() {
    // Taken before the question opens, because the screen may be gone by the time it is answered;
    // in that case nothing is cleared.
    const tavik::ViewGuard::Token token = _guard.token();
    if (!co_await _confirmClearData()) co_return;
    if (!token) co_return;
    // Set only after the yes, so a refusal has nothing to undo.
    setState([&] { _busy = true; });
    // Copied: the widget may go while the action runs.
    const InitErrorActions actions = widget().actions;
    // Keeps the exception alive past the catch block, so its text can still be read for the
    // notice.
    std::exception_ptr failure;
    try {
      co_await actions.clearData();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // The failure path touches the state again and so needs the token. The success path uses
      // only the local copy of the actions and exits even when the screen is gone.
      if (!token) co_return;
      // Cleared before the notice is shown, so both buttons work again for another try.
      setState([&] { _busy = false; });
      _showNotice(currentAppLocalizations().clearDataFailed(compactError(failure)));
      co_return;
    }
    // Reached only when the clearing did not throw. The busy flag stays set, which keeps the
    // buttons off while the app closes.
    co_await actions.exit();
  }

  // No token is needed, because nothing of the state is used after the wait; the actions are
  // copied first so that they outlast the widget.
  QCoro::Task<void> _exit() {
    setState([&] { _busy = true; });
    const InitErrorActions actions = widget().actions;
    co_await actions.exit();
  }

  bool _busy = false;
  // Empty until the first notice and never emptied again; whether it can be seen is up to
  // _noticeVisible alone.
  std::optional<QString> _notice;
  bool _noticeVisible = false;
  TimerHandle _noticeTimer;
  tavik::ViewGuard _guard{this};
};

}  // namespace

// The headings are written even for empty texts, so the two parts can be told apart. An error "E"
// and a trace "T" give "E" under the first heading, a blank line, then "T" under the second.
QString initErrorDetails(const QString& error, const QString& stackTrace) {
  return QStringLiteral("=== ERROR ===\n") + error + QStringLiteral("\n\n=== STACK TRACE ===\n") + stackTrace;
}

std::unique_ptr<StateBase> InitErrorScreen::createState() const { return std::make_unique<InitErrorScreenState>(); }

WidgetRef InitErrorApp::build(BuildContext&) const {
  // fromRgba keeps the alpha byte of the value, which the QColor constructor taking a QRgb would
  // ignore.
  const QColor seed = QColor::fromRgba(QRgb(kDefaultPrimaryColor));
  auto app = make<tavik::TavikApp>(tavik::ThemeData::create({.colorScheme = tavik::seededColorScheme(tk::Brightness::light, seed)}));
  app->darkTheme = tavik::ThemeData::create({.colorScheme = tavik::seededColorScheme(tk::Brightness::dark, seed)});
  // No stored choice follows the system, true forces dark and false light. Both themes are built
  // from the same seed, so either can be shown when the system decides.
  app->themeMode = !dark ? tavik::ThemeMode::system : *dark ? tavik::ThemeMode::dark : tavik::ThemeMode::light;
  // The clear-data question opens on the root navigator.
  app->navigatorKey = tavik::rootNavigatorKey();
  app->glassQuality = std::nullopt;
  app->desktopBanners = false;
  app->title = QStringLiteral("OstrelVeltra");
  app->home = make<InitErrorScreen>(error, stackTrace, actions);
  return app;
}

}  // namespace ov

/*
 * Builds the card of one status: a picture that takes the free height and, below it, a band of
 * fixed height with title, text and button. The alternative held by the status variant decides
 * picture, colours, wording and action. Where an action needs confirming, the button calls onAsk;
 * the band then blends into a question as askProgress goes from 0 to 1, and its confirm button
 * runs the action and calls onUnask. The actions themselves go through liveStatusActionsProvider
 * and return early for a sample status.
 */
#include "app/features/dashboard/ui/live_status_card.h"

#include "app/common/app_localizations.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/l10n/locale.h"
#include "app/features/dashboard/live_status_actions.h"
#include "app/features/dashboard/ui/live_status_heroes.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/transitions.h"

namespace ov {

namespace {

using tavik::AppTextStyle;
namespace ramp = tavik::AppTextStyleExt;
namespace kit = tavik::ColorSchemeExtension;

struct CardColors {
  QColor background, foreground;
};

// What a card shows for its status.
struct CardFace {
  QColor backdrop;
  tk::WidgetRef hero;
  QString title, text;
  // Null when there is nothing to press, as for a connecting core. The band then has no button,
  // and action stays empty as well.
  std::optional<QString> actionLabel;
  std::function<void()> action;
  CardColors actionColors;
};

struct CardQuestion {
  QString title, text, confirmLabel;
  // Runs the action alone; closing the question is left to the button that calls it.
  std::function<void()> confirm;
};

tk::WidgetRef cardLines(tk::BuildContext& context, const QString& title, const QString& text) {
  const tavik::ColorScheme s = tavik::BuildContextExtension::colorScheme(context);
  auto head = tk::make<tk::Text>(title, ramp::of(AppTextStyle::headline, context, true));
  head->maxLines = 1;
  head->overflow = tk::TextOverflow::ellipsis;
  tk::TextStyle small = ramp::of(AppTextStyle::footnote, context);
  small.color = s.onSurfaceVariant;
  // Keeps the text from shifting sideways while a download's numbers change.
  small.tabularFigures = true;
  auto body = tk::make<tk::Text>(text, small);
  body->maxLines = 2;
  body->overflow = tk::TextOverflow::ellipsis;
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{head, tk::make<tk::SizedBox>(std::nullopt, 2.0), body});
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  // Laid out from the top-left without a height limit; what does not fit is clipped.
  auto top = tk::make<tk::Positioned>(column);
  // Left and right together fix the width, which the ellipsis needs. Leaving out bottom is what
  // frees the height.
  top->left = 0;
  top->top = 0;
  top->right = 0;
  return tk::make<tk::Stack>(std::vector<tk::WidgetRef>{top});
}

tk::WidgetRef cardButton(const QString& label, std::function<void()> onPressed, CardColors colors, bool crossFades) {
  // The label doubles as the key. Without it the switcher would see a Text replaced by another
  // Text and update it in place, with no fade.
  tk::WidgetRef text = tk::make<tk::Text>(label, std::nullopt, tk::valueKey(label));
  if (crossFades) text = tk::make<tk::AnimatedSwitcher>(text, _StatusCard::kLabelFade);
  auto button = tk::make<tavik::FilledButton>(std::move(onPressed), text);
  // With the button at its minimum of 44, the band of 128 less its padding of 12 and 4 leaves 68
  // for the lines. shrinkWrap matters here, since a larger tap area would take height from them.
  // The radius of 1000 is more than half the height, so the ends come out round.
  button->style = tavik::ButtonStyle::from(colors.foreground, {.backgroundColor = colors.background,
                                                               .minimumSize = QSizeF(0, 44),
                                                               .shape = tavik::AppShape::all(1000),
                                                               .tapTargetSize = tavik::TapTargetSize::shrinkWrap});
  return button;
}

// One side of the band while the question turns: only the interactive side takes input and is
// read out.
tk::WidgetRef bandSide(double opacity, bool interactive, tk::WidgetRef child) {
  return tk::make<tk::ExcludeSemantics>(tk::make<tk::IgnorePointer>(!interactive, tk::make<tk::Opacity>(opacity, std::move(child))),
                                        !interactive);
}

// An unpositioned child of a Stack may be narrower than the stack; asking for infinite width
// stretches it to the limit.
tk::WidgetRef bandWide(tk::WidgetRef child) { return tk::make<tk::SizedBox>(tk::kInfinity, std::nullopt, std::move(child)); }

}  // namespace

std::unique_ptr<tk::StateBase> _StatusCard::createState() const { return std::make_unique<_StatusCardState>(); }

// Used directly by the stopped core's button and, for a running core, by the question's confirm
// button.
void _StatusCardState::restartCore() {
  if (!live()) return;
  auto actions = StateScope::containerOf(context()).read(liveStatusActionsProvider);
  // The lambda captures nothing and takes actions as a parameter on purpose. Parameters are copied
  // into the coroutine's frame and live across the co_await, whereas captures would sit in the
  // closure, which is destroyed when restartCore returns.
  auto run = [](std::shared_ptr<LiveStatusActions> actions) -> QCoro::Task<void> {
    try {
      co_await actions->restartCore();
    } catch (...) {
      // Uses no BuildContext, because the card may have left the tree by the time the wait fails.
      dialogs().showBanner(userFacingErrorMessage(std::current_exception(), currentAppLocalizations()), tavik::BannerLevel::error);
    }
  };
  _guard.run(run(actions));
}

void _StatusCardState::install() {
  if (!live()) return;
  // Read before the pop, while the context still belongs to a card in the tree. The deck's route
  // is then closed first and the installation started after it.
  auto actions = StateScope::containerOf(context()).read(liveStatusActionsProvider);
  tk::Navigator::of(context()).pop();
  actions->installUpdate();
}

void _StatusCardState::discard() {
  if (live()) StateScope::containerOf(context()).read(liveStatusActionsProvider)->discardUpdate();
}

// Reached through the question's confirm button; the card's own Cancel just calls onAsk.
void _StatusCardState::cancelDownload() {
  if (live()) StateScope::containerOf(context()).read(liveStatusActionsProvider)->cancelUpdateDownload();
}

void _StatusCardState::reviewModules() {
  if (!live()) return;
  ProviderContainer& container = StateScope::containerOf(context());
  // The callback captures the guard's token and not this, so the review can ask whether to go on
  // without touching the state object.
  _guard.run(reviewMitmModules(container, container.read(liveStatusActionsProvider), [token = _guard.token()] { return bool(token); }));
}

tk::WidgetRef _StatusCardState::build(tk::BuildContext& context) {
  const tavik::ColorScheme s = tavik::BuildContextExtension::colorScheme(context);
  const bool dark = s.brightness == tk::Brightness::dark;
  // The deck paints the card's fill with the same choice of level. The two have to change
  // together, or the content would take its colours from a surface it does not lie on.
  const tavik::SurfaceLevel level = dark ? tavik::SurfaceLevel::block : tavik::SurfaceLevel::card;
  const tk::WidgetRef band = buildBand(context);
  // The Builder gives the picture a context below the SurfaceScope returned at the end, so
  // SurfaceScope::of(c) finds this card's level. With the outer context it would find the level
  // around the card.
  const tk::WidgetRef hero = tk::make<tk::Builder>([this](tk::BuildContext& c) -> tk::WidgetRef {
    const tavik::ColorScheme sc = tavik::BuildContextExtension::colorScheme(c);
    const LiveStatus& status = widget().status;
    tk::WidgetRef picture;
    // Stays in place for a connecting core and a running download; the other statuses replace it.
    QColor backdrop = sc.primaryContainer;
    if (const auto* core = std::get_if<CoreLiveStatus>(&status)) {
      picture = tk::make<_CoreHero>(core->status);
      if (core->status == CoreStatus::disconnected) backdrop = sc.errorContainer;
      if (core->status == CoreStatus::connected)
        backdrop = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceLevelExt::raised(tavik::SurfaceScope::of(c)), sc);
    } else if (const auto* update = std::get_if<UpdateStatus>(&status)) {
      if (const auto* ready = std::get_if<UpdateReady>(&update->download)) {
        picture = tk::make<_ReadyHero>(ready->tag, [this] { discard(); });
        backdrop = kit::successContainer(sc);
      } else {
        picture = tk::make<_DownloadHero>(std::get<UpdateDownloading>(update->download));
      }
    } else {
      // The two other alternatives are ruled out by now. A new kind of status would land here and
      // make std::get throw, so it needs its own branch above.
      picture = tk::make<_ConsentHero>(std::get<MitmConsentStatus>(status).modules);
      backdrop = kit::warningContainer(sc);
    }
    auto fill = tk::make<tk::DecoratedBox>(tk::BoxDecoration{.color = backdrop}, picture);
    // 26 is the deck card's radius of 34 less the padding of 8, so the inner and outer corners run
    // parallel.
    return tk::make<tk::ClipShape>(tk::RenderClip::Kind::superellipse, fill, tk::BorderRadius::circular(26));
  });
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<tk::Expanded>(hero),
                                                               tk::make<tk::SizedBox>(std::nullopt, _StatusCard::kBandHeight, band)});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return tk::make<tavik::SurfaceScope>(level, tk::make<tk::Padding>(tk::EdgeInsets::all(8), column));
}

// Works in three steps: the status fills a CardFace, liveStatusConfirmOf decides whether there is
// a question to go with it, and the widgets of both sides are put together. Without a question or
// without askProgress the card's own side is returned with no animation around it.
tk::WidgetRef _StatusCardState::buildBand(tk::BuildContext& context) {
  const tavik::ColorScheme s = tavik::BuildContextExtension::colorScheme(context);
  const AppLocalizations& t = AppLocalizations::of(context);
  const bool dark = s.brightness == tk::Brightness::dark;
  const QColor deeper = tavik::SurfaceLevelExt::colorOf(dark ? tavik::SurfaceLevel::inset : tavik::SurfaceLevel::block, s);
  const LiveStatus& status = widget().status;
  CardFace face;
  if (const auto* core = std::get_if<CoreLiveStatus>(&status)) {
    switch (core->status) {
      case CoreStatus::disconnected: {
        std::optional<QString> reason;
        // A sample status doesn't watch the provider, so it shows the general description and not
        // the real core's reason.
        if (live()) reason = _watches.watch(context, coreStopReasonProvider);
        face.title = t.coreStopped();
        // A missing and an empty reason both fall back to the general description.
        face.text = reason && !reason->isEmpty() ? *reason : t.coreStoppedDesc();
        face.actionLabel = t.restartCore();
        face.action = [this] { restartCore(); };
        face.actionColors = {s.error, s.onError};
        break;
      }
      case CoreStatus::connecting:
        face.title = t.coreStarting();
        face.text = t.coreStartingDesc();
        break;
      case CoreStatus::connected:
        face.title = t.coreRunning();
        face.text = t.coreRunningDesc();
        face.actionLabel = t.forceRestartCore();
        // Opens the question instead of restarting; restartCore follows from its confirm button.
        face.action = widget().onAsk;
        face.actionColors = {deeper, s.onSurface};
        break;
    }
  } else if (const auto* update = std::get_if<UpdateStatus>(&status)) {
    if (std::holds_alternative<UpdateReady>(update->download)) {
      face.title = t.updateReady();
      // Two lines, which is as many as cardLines shows.
      face.text = t.updateReadyTip() + QLatin1Char('\n') + t.updateRestartTip();
      face.actionLabel = t.installUpdate();
      face.action = [this] { install(); };
      face.actionColors = {kit::success(s), kit::onSuccess(s)};
    } else {
      face.title = t.downloadingUpdate();
      face.text = downloadProgressText(std::get<UpdateDownloading>(update->download));
      face.actionLabel = t.cancel();
      face.action = widget().onAsk;
      face.actionColors = {deeper, s.onSurface};
    }
  } else {
    const QStringList& modules = std::get<MitmConsentStatus>(status).modules;
    face.title = t.mitmModulesTurnedOff();
    // One module is named, several are counted: with three, the text gets the number 3.
    face.text = modules.size() == 1 ? t.mitmModuleTurnedOffDesc(modules.first()) : t.mitmModulesTurnedOffDesc(int(modules.size()));
    face.actionLabel = t.view();
    face.action = [this] { reviewModules(); };
    face.actionColors = {kit::warning(s), kit::onWarning(s)};
  }

  std::optional<CardQuestion> question;
  if (const auto confirm = liveStatusConfirmOf(status)) {
    if (*confirm == LiveStatusConfirm::forceRestart)
      question = CardQuestion{t.forceRestartCoreAsk(), t.forceRestartCoreAskDesc(), t.restart(), [this] { restartCore(); }};
    else
      question = CardQuestion{t.stopUpdateDownloadTip(), t.stopUpdateDownloadDesc(), t.stopDownload(), [this] { cancelDownload(); }};
  }

  // The status is told as it changes; the core stopping is told at once.
  tk::SemanticsProperties told;
  const auto* core = std::get_if<CoreLiveStatus>(&status);
  told.liveRegion = core && core->status == CoreStatus::disconnected ? tk::SemanticsLiveRegion::assertive
                                                                      : tk::SemanticsLiveRegion::polite;
  auto ownLines = tk::make<tk::Semantics>(told, cardLines(context, face.title, face.text));
  ownLines->container = true;
  // Null without a label; assemble then gives the lines the whole height.
  const tk::WidgetRef ownButton = face.actionLabel ? cardButton(*face.actionLabel, face.action, face.actionColors, true) : nullptr;
  auto assemble = [](tk::WidgetRef linesArea, tk::WidgetRef buttonArea) -> tk::WidgetRef {
    std::vector<tk::WidgetRef> children{tk::make<tk::Expanded>(std::move(linesArea))};
    if (buttonArea) children.push_back(buttonArea);
    auto column = tk::make<tk::Column>(std::move(children));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return tk::make<tk::Padding>(tk::EdgeInsets::only(8, 12, 8, 4), column);
  };
  if (!question || !widget().askProgress) return assemble(ownLines, ownButton);

  const tk::WidgetRef askLines = cardLines(context, question->title, question->text);
  auto cancel = cardButton(t.cancel(), widget().onUnask, {deeper, s.onSurface}, false);
  // The action is started first and the question closed after it. Both callbacks are copied into
  // the button, since question is a local of this build.
  auto confirm = cardButton(question->confirmLabel, [confirm = question->confirm, unask = widget().onUnask] {
    confirm();
    if (unask) unask();
  }, {s.error, s.onError}, false);
  auto confirmRow = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::Expanded>(cancel), tk::make<tk::Expanded>(confirm)});
  confirmRow->spacing = 8;
  const bool asking = widget().asking;
  // The lines and buttons are built once outside, so a tick of the animation changes just opacity
  // and stacking.
  return tk::make<tk::AnimatedBuilder>(widget().askProgress, [=](tk::BuildContext&, const tk::WidgetRef&) -> tk::WidgetRef {
    const double v = widget().askProgress->value();
    // At rest the question is not in the tree at all.
    if (v <= 0) return assemble(ownLines, ownButton);
    // At 0.25 the card's lines have opacity 0.75 and the question's 0.25. Input follows asking and
    // not the opacity, so it switches sides as soon as the turn starts. The lines fill their area,
    // while the buttons below stay unpositioned and give their stack its height.
    auto linesArea = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{tk::Positioned::fill(bandSide(1 - v, !asking, ownLines)),
                                                                   tk::Positioned::fill(bandSide(v, asking, askLines))});
    auto buttons = tk::make<tk::Stack>(
        std::vector<tk::WidgetRef>{bandWide(bandSide(1 - v, !asking, ownButton)), bandWide(bandSide(v, asking, confirmRow))});
    return assemble(linesArea, buttons);
  });
}

}  // namespace ov

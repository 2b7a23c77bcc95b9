/*
 * Shows the disclaimer as a page to read or as a question to answer. The view's state picks one of
 * three forms, which share the same content and differ in frame, margins and title. The consent
 * forms add a bar whose buttons pop the route with true or false. requestDisclaimerConsent pushes
 * the consent form on the root navigator and turns the popped result, or its absence, into a plain
 * yes or no for the caller.
 */
#include "app/features/disclaimer/ui/disclaimer_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/disclaimer/disclaimer_terms.h"
#include "app/common/ui/glyphs/tools_glyphs.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/rendering/box.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tk::WidgetRef;

constexpr double kDisclaimerTitleGap = 16;     // below the wide form's title
constexpr double kDisclaimerTermGap = 24;      // above each term
constexpr double kDisclaimerParagraphGap = 8;  // between a term's paragraphs

// A column of `children` that takes the full width of a centred band at most `maxWidth` wide.
WidgetRef disclaimerBand(std::vector<WidgetRef> children, double maxWidth) {
  // Stretching makes each child as wide as the band, so short paragraphs and the intro card line
  // up at both edges.
  auto column = tk::make<tk::Column>(std::move(children));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  tk::BoxConstraints limit;
  // Caps the width and leaves the other bounds at their defaults. With a cap of 720, 800 units of
  // room leave 40 free on each side, while 400 units are used in full.
  limit.maxWidth = maxWidth;
  return tk::make<tk::Align>(tk::Alignment::topCenter(), tk::make<tk::ConstrainedBox>(limit, column));
}

// The list's content: the wide form's title when given, the card, then the terms.
std::vector<WidgetRef> disclaimerContent(tk::BuildContext& context, std::optional<QString> title) {
  std::vector<WidgetRef> children;
  if (title) {
    children.push_back(tk::make<tk::Text>(*title, tavik::AppTextStyleExt::of(tavik::AppTextStyle::title2, context, true)));
    children.push_back(tk::make<tk::SizedBox>(std::nullopt, kDisclaimerTitleGap));
  }
  // The intro card stands in every form, with or without a title above it.
  children.push_back(tk::make<_DisclaimerIntro>());
  const QList<DisclaimerTerm> terms = disclaimerTerms(AppLocalizations::of(context));
  for (qsizetype i = 0; i < terms.size(); ++i) {
    children.push_back(tk::make<tk::SizedBox>(std::nullopt, kDisclaimerTermGap));
    // Terms are numbered from 1, one above their index, so the first term's badge reads 1.
    children.push_back(tk::make<_DisclaimerTerm>(int(i) + 1, terms[i].title, terms[i].content));
  }
  return children;
}

// Closes the consent page with `agreed`, once: a second press while it leaves pops nothing more.
void answerDisclaimer(tk::BuildContext& context, bool agreed) {
  tk::ModalRoute* route = tk::ModalRoute::of(context);
  // A route that is no longer on top has been answered or covered, and popping now would close
  // some other page. Without a modal route there is nothing to compare, and the pop goes ahead.
  if (route && !route->isCurrent()) return;
  tk::Navigator::of(context).pop(tk::RouteResult(agreed));
}

// Chooses the form on each build, so a consent page moves between the compact and the wide form
// when the window's size class changes.
class DisclaimerViewState final : public tk::State<DisclaimerView> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations t = AppLocalizations::of(context);
    // The reading form is the same at any width, so it returns before the mobile-view provider is
    // watched.
    if (!widget().requestsConsent) return readingForm(context, t);
    if (_watches.watch(context, isMobileViewProvider)) return compactConsent(context, t);
    return wideConsent(context, t);
  }

 private:
  static WidgetRef readingForm(tk::BuildContext& context, const AppLocalizations& t) {
    const double top = contentTopPadding(context);
    // This form has no bar beneath the list, so the scroll padding itself must clear the bottom
    // inset, with 16 more to spare.
    const double bottom = tavik::BuildContextExtension::bottomInset(context) + 16;
    auto body = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(
        tk::EdgeInsets::only(16, top, 16, bottom), disclaimerBand(disclaimerContent(context, std::nullopt), 720)));
    auto scaffold = tk::make<Scaffold>(body);
    scaffold->title = t.disclaimer();
    return scaffold;
  }

  // The title is in the scaffold's bar, so the content gets none. The bottom padding is a plain 16
  // because the list ends above the consent bar, not at the screen's edge.
  static WidgetRef compactConsent(tk::BuildContext& context, const AppLocalizations& t) {
    constexpr double margin = 16;
    auto list = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(
        tk::EdgeInsets::only(margin, contentTopPadding(context), margin, 16), disclaimerBand(disclaimerContent(context, std::nullopt), 720)));
    auto scaffold = tk::make<Scaffold>(tk::make<_ConsentLayout>(margin, true, list));
    scaffold->title = t.disclaimer();
    return scaffold;
  }

  static WidgetRef wideConsent(tk::BuildContext& context, const AppLocalizations& t) {
    constexpr double margin = 24;
    // There is no scaffold in this form, so the title is passed into the content and scrolls with
    // the terms.
    auto list = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(
        tk::EdgeInsets::only(margin, 24, margin, 16), disclaimerBand(disclaimerContent(context, t.disclaimer()), 720)));
    tk::BoxDecoration background;
    // Without a scaffold nothing else here paints the page, so the theme's scaffold colour is
    // drawn by hand.
    background.color = tavik::Theme::of(context)->scaffoldBackgroundColor;
    const tk::EdgeInsets safe = tk::MediaQuery::paddingOf(context);
    // The safe-area padding sits inside the painted box: the background reaches the window's edges
    // while the list and the bar keep clear of them.
    return tk::make<tk::DecoratedBox>(background, tk::make<tk::Padding>(safe, tk::make<_ConsentLayout>(margin, false, list)));
  }

  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> DisclaimerView::createState() const { return std::make_unique<DisclaimerViewState>(); }

// Returns at once with a future for the answer. Leaving by any way other than the agree button
// counts as a refusal.
tk::Future<bool> requestDisclaimerConsent(std::optional<tk::Future<tk::Unit>> windowClosed) {
  tk::Completer<bool> answer;
  // With no root navigator the page can't be shown. The answer is then false and already complete
  // when returned, so the caller doesn't wait for a page that never opens.
  tk::BuildContext* root = tavik::rootNavigatorKey()->currentContext();
  if (!root) {
    answer.complete(false);
    return answer.future();
  }
  // A closing window answers no without waiting for a button. The handlers run after this function
  // has returned, so each captures the completer by value.
  if (windowClosed) windowClosed->then([answer](const tk::Unit&) mutable { answer.complete(false); });
  tavik::BaseNavigator::push<bool>(*root, tk::make<DisclaimerView>(true)).then([answer](const std::optional<bool>& agreed) mutable {
    // The result is empty when the page is popped without an answer, and that is taken as no.
    answer.complete(agreed.value_or(false));
  });
  return answer.future();
}

WidgetRef _DisclaimerIntro::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  // Expanded lets the text wrap in the width left beside the icon instead of running past the
  // card.
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{
      tk::make<tavik::GlyphIcon>(ToolsGlyphs::disclaimer(), std::nullopt, 24.0, scheme.primary),
      tk::make<tk::SizedBox>(12.0, std::nullopt),
      tk::make<tk::Expanded>(tk::make<tk::Text>(AppLocalizations::of(context).ostrelConsentIntro(),
                                                tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context)))});
  tk::BoxDecoration card;
  // The colour follows the surface the card lies on, through the level raised from the context, so
  // it isn't tied to one kind of page.
  card.color = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceContext::raisedSurfaceLevel(context), scheme);
  card.borderRadius = tk::BorderRadius::circular(16);
  return tk::make<tk::DecoratedBox>(card, tk::make<tk::Padding>(tk::EdgeInsets::all(16), row));
}

WidgetRef _DisclaimerTerm::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::TextStyle digits = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context, true);
  digits.color = scheme.onPrimaryContainer;
  tk::BoxDecoration badge;
  badge.color = scheme.primaryContainer;
  // Half of the badge's 28 units, which turns the square into a circle.
  badge.borderRadius = tk::BorderRadius::circular(14);
  // `this->number` is needed: the local being declared has the same name and would otherwise hide
  // the member within its own initializer.
  auto number = tk::make<tk::SizedBox>(28.0, 28.0, tk::make<tk::DecoratedBox>(badge, tk::make<tk::Center>(tk::make<tk::Text>(QString::number(this->number), digits))));
  // Expanded lets a long title wrap beside the badge.
  auto heading = tk::make<tk::Row>(std::vector<WidgetRef>{
      number, tk::make<tk::SizedBox>(12.0, std::nullopt),
      tk::make<tk::Expanded>(tk::make<tk::Text>(title, tavik::AppTextStyleExt::of(tavik::AppTextStyle::headline, context)))});
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{heading, tk::make<tk::SizedBox>(std::nullopt, 10.0), tk::make<_TermParagraphs>(content)});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return column;
}

WidgetRef _TermParagraphs::build(tk::BuildContext& context) const {
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context);
  style.height = 1.6;
  style.color = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;
  std::vector<WidgetRef> paragraphs;
  for (const QString& paragraph : termParagraphs(content)) {
    // The gap goes in front of each paragraph but the first, so three paragraphs get two gaps and
    // nothing trails the last one.
    if (!paragraphs.empty()) paragraphs.push_back(tk::make<tk::SizedBox>(std::nullopt, kDisclaimerParagraphGap));
    paragraphs.push_back(tk::make<tk::Text>(paragraph, style));
  }
  auto column = tk::make<tk::Column>(std::move(paragraphs));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return column;
}

// Puts the scrolling content above the consent bar. Expanded gives the list the height the bar
// leaves, so the buttons stay in view however long the text is.
WidgetRef _ConsentLayout::build(tk::BuildContext&) const {
  auto bar = tk::make<_ConsentBar>(sideMargin, compact);
  // The bar gets the layout's own width limit, which it needs to line its buttons up with the
  // content.
  bar->maxWidth = maxWidth;
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{tk::make<tk::Expanded>(child), bar});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return column;
}

WidgetRef _ConsentBar::build(tk::BuildContext& context) const {
  const AppLocalizations t = AppLocalizations::of(context);
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  // The buttons look up the route and navigator from this context when pressed, so it has to be a
  // context inside the consent page's route.
  tk::BuildContext* at = &context;
  auto exit = tk::make<tavik::ElasticButton>(
      tk::make<tavik::OutlinedButton>([at] { answerDisclaimer(*at, false); }, tk::make<tk::Text>(t.exit())));
  auto agree = tk::make<tavik::ElasticButton>(
      tk::make<tavik::FilledButton>([at] { answerDisclaimer(*at, true); }, tk::make<tk::Text>(t.agree())));
  std::shared_ptr<tk::Row> row;
  // In the compact form the two buttons share the width equally; each infinite-width box makes its
  // button fill its half. In the wide form they keep their natural width and sit at the end of the
  // row.
  if (compact) {
    row = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::Expanded>(tk::make<tk::SizedBox>(tk::kInfinity, std::nullopt, exit)),
                                                   tk::make<tk::SizedBox>(12.0, std::nullopt),
                                                   tk::make<tk::Expanded>(tk::make<tk::SizedBox>(tk::kInfinity, std::nullopt, agree))});
  } else {
    row = tk::make<tk::Row>(std::vector<WidgetRef>{exit, tk::make<tk::SizedBox>(12.0, std::nullopt), agree});
    row->mainAxisAlignment = tk::MainAxisAlignment::end;
  }
  tk::BoxConstraints limit;
  // The side margins lie inside this limit, so they are added to it. With a width of 720 and
  // margins of 24 the limit is 768, and 720 remain for the buttons, level with a text band of 720
  // above.
  limit.maxWidth = maxWidth + 2 * sideMargin;
  auto band = tk::make<tk::Align>(tk::Alignment::topCenter(),
                                  tk::make<tk::ConstrainedBox>(limit, tk::make<tk::Padding>(tk::EdgeInsets::symmetric(sideMargin, 12), row)));
  tk::BoxDecoration surface;
  // The page colour is painted across the whole bar, not just the centred band, so the bar looks
  // the same from edge to edge.
  surface.color = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceLevel::page, scheme);
  return tk::make<tk::DecoratedBox>(surface, band);
}

}  // namespace ov

/*
 * Builds a plain column of text lines from a FirstPageState and builds it again when the model's
 * value changes. The public function puts a listening builder under a fixed text direction; each
 * state the builder receives goes to the page function, which looks up the colours and lays out
 * the lines. Nothing is kept between builds, so the model alone decides what is shown.
 */
#include "app/manager/first_page.h"

#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using namespace tk;

TextStyle style(double size, int weight, QColor color) {
  TextStyle s;
  s.fontSize = size;
  s.fontWeight = weight;
  s.color = color;
  return s;
}

WidgetRef page(BuildContext& context, const FirstPageState& state) {
  // The theme's scheme inside the shell; the kit's default light one before it exists.
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  std::vector<WidgetRef> lines{
      make<Text>(QStringLiteral("Ostrel Veltra"), style(28, 700, scheme.onSurface)),
      make<SizedBox>(std::nullopt, 16.0),
      make<Text>(QStringLiteral("Core: ") + state.coreStatus, style(16, 400, scheme.onSurface)),
      make<SizedBox>(std::nullopt, 8.0),
      make<Text>(QStringLiteral("Profile: ") + (state.profile.isEmpty() ? QStringLiteral("none") : state.profile),
                 style(16, 400, scheme.onSurface)),
  };
  // Without a message the column has five children; with one, a gap and the error-coloured text
  // make it seven.
  if (!state.message.isEmpty()) {
    lines.push_back(make<SizedBox>(std::nullopt, 16.0));
    lines.push_back(make<Text>(state.message, style(15, 500, scheme.error)));
  }
  auto column = make<Column>(std::move(lines));
  column->crossAxisAlignment = CrossAxisAlignment::start;
  BoxDecoration background;
  background.color = scheme.surface;
  // The background is outermost, so the surface colour also fills the 32 units of padding.
  return make<DecoratedBox>(background, make<Padding>(EdgeInsets::all(32), make<Align>(Alignment::topLeft(), column)));
}

}  // namespace

WidgetRef firstPage(std::shared_ptr<FirstPageModel> model) {
  auto builder = make<ValueListenableBuilder<FirstPageState>>(
      model, [](BuildContext& c, const FirstPageState& state, const WidgetRef&) { return page(c, state); });
  return make<Directionality>(TextDirection::ltr, builder);
}

}  // namespace ov

/*
 * Settles how a run of text looks from its own fields, the default style above it, the ambient
 * direction and the media settings, then builds one of two paragraphs. Under a selection area that
 * is a rich one that can be selected, elsewhere a raw one, which hands its fields to the render
 * object as they are.
 */
#include "toolkit/widgets/text.h"

#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/media_query_aspects.h"
#include "toolkit/widgets/rich_text.h"
#include "toolkit/widgets/selection_area.h"

namespace tk {

bool DefaultTextStyle::updateShouldNotify(const InheritedWidget& old) const {
  const auto& o = static_cast<const DefaultTextStyle&>(old);
  // A field added to this class must join the comparison, or a change in it alone won't notify
  // dependents.
  return !(o.style == style) || o.textAlign != textAlign || o.softWrap != softWrap || o.overflow != overflow ||
         o.maxLines != maxLines;
}

const DefaultTextStyle* DefaultTextStyle::of(BuildContext& c) { return c.dependOnInheritedWidgetOfExactType<DefaultTextStyle>(); }

WidgetRef DefaultTextStyle::merge(BuildContext& context, const TextStyle& style, WidgetRef child) {
  const auto* parent = of(context);
  auto w = make<DefaultTextStyle>(parent ? parent->style.merge(style) : style, std::move(child));
  // The new scope hides the parent from lookups below it, so the fields that aren't merged have to
  // be copied over.
  if (parent) {
    w->textAlign = parent->textAlign;
    w->softWrap = parent->softWrap;
    w->overflow = parent->overflow;
    w->maxLines = parent->maxLines;
  }
  return w;
}

std::unique_ptr<RenderObject> RawParagraph::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderParagraph>(*this, c, text, style);
}

void RawParagraph::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& p = static_cast<RenderParagraph&>(r);
  p.setText(text);
  p.setStyle(style);
  p.setTextAlign(textAlign);
  p.setTextDirection(textDirection);
  p.setSoftWrap(softWrap);
  p.setOverflow(overflow);
  p.setMaxLines(maxLines);
  p.setTextScale(textScale);
}

WidgetRef Text::build(BuildContext& context) const {
  const auto* def = DefaultTextStyle::of(context);
  // One copy of a style: the merge, or whichever of the two is set.
  TextStyle effective = def ? (style ? def->style.merge(*style) : def->style) : style.value_or(TextStyle{});
  const std::optional<TextDirection> direction = textDirection ? textDirection : Directionality::maybeOf(context);
  // Bold text and the text scale are two aspects of one MediaQuery, found once.
  const MediaQueryData& media = mediaQueryAspectsOf(context, {MediaQueryAspect::boldText, MediaQueryAspect::textScaler});
  // Only ever raises the weight: 400 or none becomes 700, while 900 stays.
  if (media.boldText) effective.fontWeight = std::max(700, effective.fontWeight.value_or(400));
  // RichText and RawParagraph name their layout fields alike.
  auto configure = [&](auto& w) {
    // The text's own value comes first, then the default style's, then a fixed one.
    w.textAlign = textAlign.value_or(def ? def->textAlign : TextAlign::start);
    w.softWrap = softWrap.value_or(def ? def->softWrap : true);
    w.overflow = overflow.value_or(def ? def->overflow : TextOverflow::clip);
    w.maxLines = maxLines ? maxLines : (def ? def->maxLines : std::nullopt);
    w.textScale = media.textScaler.factor;
  };
  if (!SelectionArea::registrarOf(context).expired()) {
    // Under a selection area the text takes part in the selection.
    auto r = make<RichText>(TextSpan(data));
    r->baseStyle = effective;
    configure(*r);
    r->textDirection = direction;
    return r;
  }
  auto p = make<RawParagraph>(data, std::move(effective));
  configure(*p);
  // A raw paragraph needs a definite direction, whereas the rich one above may be left without and
  // goes by its text.
  p->textDirection = direction.value_or(TextDirection::ltr);
  return p;
}

}  // namespace tk

/*
 * Builds the animated demo scene from helper functions and three stateful widgets: the scene, its
 * button and its name-field controls. One controller, created with the scene's state, feeds an
 * eased value that two animated builders read, one for a card's tilt and one for the bar's width,
 * so a tick rebuilds those parts and not the whole tree. The controls keep the text, the focus
 * node and the greeting in their own state, apart from the animation. Taps and keyboard activation
 * of a button meet in its onPressed callback, and submitting the name field calls the same greet()
 * as the Greet button.
 */
#include "gallery_scene.h"

#include "toolkit/animation/animation_controller.h"
#include "toolkit/animation/tween.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/text.h"

#include <cmath>

using namespace tk;

namespace gallery {

// The static inside makes repeated calls return the same key object, so the scene and whoever
// looks a part up share it. The strings must differ from one another to tell the parts apart.
KeyRef GalleryKeys::card() { static KeyRef k = valueKey("card"); return k; }
KeyRef GalleryKeys::cardStrip() { static KeyRef k = valueKey("card-strip"); return k; }
KeyRef GalleryKeys::cardTitle() { static KeyRef k = valueKey("card-title"); return k; }
KeyRef GalleryKeys::tiltedCard() { static KeyRef k = valueKey("tilted-card"); return k; }
KeyRef GalleryKeys::glass() { static KeyRef k = valueKey("glass"); return k; }
KeyRef GalleryKeys::field() { static KeyRef k = valueKey("field"); return k; }
KeyRef GalleryKeys::greetButton() { static KeyRef k = valueKey("greet"); return k; }
KeyRef GalleryKeys::clearButton() { static KeyRef k = valueKey("clear"); return k; }
KeyRef GalleryKeys::greeting() { static KeyRef k = valueKey("greeting"); return k; }

namespace {

// Used for both the painted card and the clip around its content; if the two differed, the strip's
// corners would stick out of the card or leave a gap.
constexpr double kRadius = 20;

TextStyle style(double size, int weight, QColor color) {
  TextStyle s;
  s.fontSize = size;
  s.fontWeight = weight;
  s.color = color;
  return s;
}

BoxDecoration cardDecoration() {
  BoxDecoration d;
  d.color = QColor(255, 255, 255);
  d.borderRadius = BorderRadius::circular(kRadius);
  d.boxShadow = {BoxShadow{QColor(0, 0, 0, 110), QPointF(0, 12), 32, 0}};
  return d;
}

WidgetRef gradientStrip(std::vector<QColor> colors, KeyRef key = nullptr) {
  BoxDecoration d;
  Gradient g;
  g.colors = std::move(colors);
  g.begin = Alignment::topLeft();
  g.end = Alignment::bottomRight();
  d.gradient = g;
  return make<SizedBox>(std::nullopt, 110.0, make<DecoratedBox>(d), key);
}

// Lays out a fixed 220 by 260 card. The strip takes 110 and the padding 2 x 16, which leaves 260 -
// 110 - 32 = 118 for the title, a gap of 8 and the body, hence the three-line limit on the body.
WidgetRef card(const QString& title, const QString& body, std::vector<QColor> colors, KeyRef key = nullptr,
               KeyRef stripKey = nullptr, KeyRef titleKey = nullptr) {
  auto titleText = make<Text>(title, style(18, 700, QColor(20, 24, 38)), titleKey);
  auto bodyText = make<Text>(body, style(13, 400, QColor(90, 96, 110)));
  bodyText->maxLines = 3;
  bodyText->overflow = TextOverflow::ellipsis;
  auto column = make<Column>(std::vector<WidgetRef>{
      gradientStrip(std::move(colors), stripKey),
      make<Padding>(EdgeInsets::all(16), make<Column>(std::vector<WidgetRef>{
                                             make<Align>(Alignment::centerLeft(), titleText),
                                             make<SizedBox>(std::nullopt, 8.0),
                                             bodyText,
                                         })),
  });
  // The strip has no width of its own, so the column has to stretch it across the card.
  column->crossAxisAlignment = CrossAxisAlignment::stretch;
  // The decoration sits outside the clip because its shadow falls beyond the card's edge and would
  // be cut off inside it.
  return make<SizedBox>(220.0, 260.0,
                        make<DecoratedBox>(cardDecoration(), ClipRRect(BorderRadius::circular(kRadius), column)), key);
}

// Rotation about the vertical axis seen through a perspective of `depth` pixels.
QTransform perspectiveY(double radians, double depth) {
  // Projective 3x3: x' = x cos, w = 1 - x sin / depth (the far side shrinks).
  const double c = std::cos(radians), s = std::sin(radians);
  // Qt multiplies row vectors, so the third column holds the divisor's terms. With x measured from
  // the card's centre, depth 700 and the largest angle of 0.55, x = 110 gives x' = 93.8 and w =
  // 0.918, drawn at about 102; x = -110 gives w = 1.082, drawn at about -87. w must stay above
  // zero, so keep the depth well beyond the half width.
  return QTransform(c, 0, -s / depth, 0, 1, 0, 0, 0, 1);
}

WidgetRef badge() {
  BoxDecoration d;
  Gradient g;
  g.kind = Gradient::Kind::sweep;
  // The first colour is repeated at the end so that the sweep closes without a visible seam.
  g.colors = {QColor(255, 94, 98), QColor(255, 195, 113), QColor(120, 220, 160), QColor(90, 160, 255), QColor(255, 94, 98)};
  d.gradient = g;
  auto label = make<Text>(QStringLiteral("Aa"), style(34, 800, QColor(255, 255, 255)));
  return make<SizedBox>(120.0, 120.0, ClipRSuperellipse(BorderRadius::circular(36), make<DecoratedBox>(d, make<Center>(label))));
}

WidgetRef glassPane() {
  BoxDecoration tint;
  tint.color = QColor(255, 255, 255, 60);
  tint.border = BorderSide{QColor(255, 255, 255, 140), 1.0, -1.0};
  tint.borderRadius = BorderRadius::circular(24);
  auto text = make<Text>(QStringLiteral("Frosted glass blurs what lies behind it"), style(15, 600, QColor(255, 255, 255)));
  text->textAlign = TextAlign::center;
  // The clip encloses the filter so that the blur ends at the rounded outline, and the tint is the
  // filter's child so that it is painted on top of the blur. Its alpha of 60 out of 255 lets the
  // blurred backdrop show through.
  return make<SizedBox>(260.0, 110.0,
                        ClipRRect(BorderRadius::circular(24),
                                  make<BackdropFilter>(10.0, make<DecoratedBox>(tint, make<Padding>(EdgeInsets::all(16), make<Center>(text))))),
                        GalleryKeys::glass());
}

WidgetRef blob(QColor color, double size) {
  BoxDecoration d;
  d.color = color;
  d.shape = BoxShape::circle;
  return make<SizedBox>(size, size, make<DecoratedBox>(d));
}

// A pill button: a focus ring while focused, darker while hovered or pressed.
class GalleryButton final : public StatefulWidget {
 public:
  // onPressed is called without a null test from both the tap and the keyboard path, so a callable
  // must be passed.
  GalleryButton(QString label, std::function<void()> onPressed, KeyRef key)
      : StatefulWidget(std::move(key)), label(std::move(label)), onPressed(std::move(onPressed)) {}
  QString label;
  std::function<void()> onPressed;
  std::unique_ptr<StateBase> createState() const override;
};

class GalleryButtonState final : public State<GalleryButton> {
 public:
  WidgetRef build(BuildContext&) override {
    BoxDecoration d;
    d.color = _pressed ? QColor(30, 60, 150) : _hovered ? QColor(50, 90, 200) : QColor(70, 110, 230);
    d.borderRadius = BorderRadius::circular(22);
    if (_focused) d.border = BorderSide{QColor(255, 214, 90), 3.0, 1.0};
    auto label = make<Text>(widget().label, style(15, 700, QColor(255, 255, 255)));
    auto face = make<SizedBox>(120.0, 44.0, make<DecoratedBox>(d, make<Center>(label)));
    auto tap = make<GestureDetector>(face);
    // A press ends in either onTapCancel or onTap, and both clear the flag; without the cancel
    // handler the button would stay dark after a press that came to no tap.
    tap->onTapDown = [this](const TapDetails&) { setState([this] { _pressed = true; }); };
    tap->onTapCancel = [this] { setState([this] { _pressed = false; }); };
    tap->onTap = [this] {
      setState([this] { _pressed = false; });
      widget().onPressed();
    };
    auto detector = make<FocusableActionDetector>(tap);
    // Keyboard activation runs the callback directly and leaves _pressed alone, so the button
    // doesn't darken for it.
    detector->actions = {Actions::entry<ActivateIntent>(std::make_shared<CallbackAction>([this](const Intent&) { widget().onPressed(); }))};
    detector->onFocusChange = [this](bool f) { setState([this, f] { _focused = f; }); };
    detector->onShowHoverHighlight = [this](bool h) { setState([this, h] { _hovered = h; }); };
    detector->mouseCursor = MouseCursor::click;
    return detector;
  }

 private:
  bool _focused = false, _hovered = false, _pressed = false;
};

std::unique_ptr<StateBase> GalleryButton::createState() const { return std::make_unique<GalleryButtonState>(); }

// A name field, a greet button and a clear button, with the greeting above them.
class GalleryControls final : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};

class GalleryControlsState final : public State<GalleryControls> {
 public:
  void initState() override {
    // The border in build() depends on the focus node, whose changes don't rebuild this widget by
    // themselves. The mounted() test skips notifications that arrive while there is nothing to
    // rebuild.
    _fieldFocus.addListener([this] {
      if (mounted()) setState();
    });
  }
  WidgetRef build(BuildContext&) override {
    BoxDecoration box;
    box.color = QColor(255, 255, 255);
    box.borderRadius = BorderRadius::circular(12);
    box.border = _fieldFocus.hasFocus() ? BorderSide{QColor(255, 214, 90), 3.0, -1.0} : BorderSide{QColor(180, 190, 210), 1.0, -1.0};
    // The editor gets pointers to the controller and the focus node held by this state, so text
    // and focus survive rebuilds; both must live as long as the editor uses them.
    auto editable = make<EditableText>(&_name, style(17, 400, QColor(20, 24, 38)));
    editable->focusNode = &_fieldFocus;
    editable->onSubmitted = [this](const QString&) { greet(); };
    auto field = make<SizedBox>(300.0, 44.0,
                                make<DecoratedBox>(box, make<Padding>(EdgeInsets::symmetric(14, 11), editable)),
                                GalleryKeys::field());
    // Clear empties the field and returns focus to it for typing; the last greeting stays as it
    // was.
    auto row = make<Row>(std::vector<WidgetRef>{
        field, make<SizedBox>(16.0, std::nullopt),
        make<GalleryButton>(QStringLiteral("Greet"), [this] { greet(); }, GalleryKeys::greetButton()),
        make<SizedBox>(12.0, std::nullopt),
        make<GalleryButton>(QStringLiteral("Clear"), [this] { _name.setText({}); _fieldFocus.requestFocus(); },
                            GalleryKeys::clearButton())});
    row->mainAxisSize = MainAxisSize::min;
    auto greeting = make<Text>(_greeting, style(16, 600, QColor(255, 255, 255)), GalleryKeys::greeting());
    auto column = make<Column>(std::vector<WidgetRef>{greeting, make<SizedBox>(std::nullopt, 10.0), row});
    column->crossAxisAlignment = CrossAxisAlignment::start;
    column->mainAxisSize = MainAxisSize::min;
    return column;
  }

 private:
  void greet() {
    // Trimming makes a name of blanks count as empty: "  Ada " greets "Hello, Ada!", while "   "
    // brings the prompt back.
    const QString name = _name.text().trimmed();
    setState([this, name] { _greeting = name.isEmpty() ? QStringLiteral("Type a name, then press Greet") : QStringLiteral("Hello, %1!").arg(name); });
  }
  TextEditingController _name{QStringLiteral("Ada")};
  FocusNode _fieldFocus{QStringLiteral("name field")};
  QString _greeting = QStringLiteral("Type a name, then press Greet");
};

std::unique_ptr<StateBase> GalleryControls::createState() const { return std::make_unique<GalleryControlsState>(); }

class GalleryScene final : public StatefulWidget {
 public:
  GalleryScene(Duration period, bool animate) : period(period), animate(animate) {}
  Duration period;
  bool animate;
  std::unique_ptr<StateBase> createState() const override;
};

class GallerySceneState final : public State<GalleryScene> {
 public:
  void initState() override {
    // The period and the animate flag are read here once, so a later widget with other values
    // doesn't change the controller of an existing state.
    _controller = std::make_shared<AnimationController>(*this, widget().period);
    if (widget().animate) _controller->repeat(std::nullopt, std::nullopt, true);
    _eased = curved(_controller, Curves::easeInOut);
  }
  // The controller is shared: the eased animation was made from it and the builders' lambdas hold
  // that, so dropping the member need not end it. Stopping it ends the ticks for a state that is
  // going away.
  void dispose() override { _controller->stop(); }

  WidgetRef build(BuildContext&) override {
    BoxDecoration bg;
    Gradient g;
    g.colors = {QColor(28, 40, 84), QColor(48, 82, 152), QColor(88, 170, 210)};
    g.begin = Alignment::topLeft();
    g.end = Alignment::bottomRight();
    bg.gradient = g;

    auto eased = _eased;
    // Repaint boundaries keep each animated part's repaints (and the frame's damage) local.
    auto tilted = make<AnimatedBuilder>(
        eased,
        [eased](BuildContext&, const WidgetRef& child) {
          // child is the card passed as the builder's last argument; it is made once per build()
          // and reused, so a tick creates a new Transform and nothing below it.
          const double angle = (eased->value() - 0.5) * 1.1;  // about +-31 degrees
          return make<Transform>(perspectiveY(angle, 700), child, Alignment::center());
        },
        make<RepaintBoundary>(card(QStringLiteral("Perspective"),
                                   QStringLiteral("A projective transform tilts this card; hit tests follow it."),
                                   {QColor(255, 140, 90), QColor(255, 80, 140)})));
    // The inner boundary lets the card's painting be reused while the transform around it changes;
    // this outer one keeps the moving result from repainting its neighbours.
    auto tiltedBoundary = make<RepaintBoundary>(tilted, GalleryKeys::tiltedCard());

    auto bar = make<AnimatedBuilder>(eased, [eased](BuildContext&, const WidgetRef&) {
      BoxDecoration d;
      d.color = QColor(255, 255, 255, 200);
      d.borderRadius = BorderRadius::circular(6);
      // The width runs from 120 at value 0 through 300 at 0.5 to 480 at 1, the full width of the
      // fixed box below. Align loosens that box's constraints; without it the bar would be forced
      // to 480 throughout.
      return make<Align>(Alignment::centerLeft(), make<SizedBox>(120.0 + 360.0 * eased->value(), 12.0, make<DecoratedBox>(d)));
    });
    auto barBoundary = make<RepaintBoundary>(make<SizedBox>(480.0, 12.0, bar));

    auto title = make<Text>(QStringLiteral("Toolkit gallery"), style(32, 800, QColor(255, 255, 255)));
    auto subtitle = make<Text>(QStringLiteral("Clips, shadows, text, emoji \U0001F3A8\u2728, gradients, blur and animation on the raster canvas"),
                               style(15, 400, QColor(220, 230, 245)));

    auto cards = make<Row>(std::vector<WidgetRef>{
        card(QStringLiteral("Rounded clip"),
             QStringLiteral("Anti-aliased corners come from exact coverage, not from QPainter's hard clips."),
             {QColor(110, 90, 255), QColor(60, 200, 255)}, GalleryKeys::card(), GalleryKeys::cardStrip(),
             GalleryKeys::cardTitle()),
        make<SizedBox>(40.0, std::nullopt),
        tiltedBoundary,
        make<SizedBox>(40.0, std::nullopt),
        make<Column>(std::vector<WidgetRef>{badge(), make<SizedBox>(std::nullopt, 12.0),
                                            make<Text>(QStringLiteral("Superellipse"), style(14, 600, QColor(255, 255, 255)))}),
    });
    cards->crossAxisAlignment = CrossAxisAlignment::start;

    auto content = make<Column>(std::vector<WidgetRef>{
        make<Align>(Alignment::centerLeft(), title), make<SizedBox>(std::nullopt, 6.0),
        make<Align>(Alignment::centerLeft(), subtitle), make<SizedBox>(std::nullopt, 28.0), cards,
        make<SizedBox>(std::nullopt, 36.0), barBoundary});
    content->crossAxisAlignment = CrossAxisAlignment::start;

    auto blobs1 = make<Positioned>(blob(QColor(255, 120, 80), 150));
    blobs1->right = 180;
    blobs1->bottom = 40;
    auto blobs2 = make<Positioned>(blob(QColor(120, 255, 170), 110));
    blobs2->right = 90;
    blobs2->bottom = 110;
    // Measured from the right and bottom edges, the pane covers 60 to 320 by 60 to 170. The first
    // blob covers 180 to 330 by 40 to 190 and the second 90 to 200 by 110 to 220, so both reach
    // behind the glass and give the blur something to show.
    auto glass = make<Positioned>(glassPane());
    glass->right = 60;
    glass->bottom = 60;

    auto controls = make<Positioned>(make<GalleryControls>());
    controls->left = 40;
    controls->bottom = 40;

    // Later children paint over earlier ones: the glass must follow the blobs to have them as its
    // backdrop, and the controls come last so that nothing covers them.
    auto stack = make<Stack>(std::vector<WidgetRef>{
        make<DecoratedBox>(bg), blobs1, blobs2, make<Padding>(EdgeInsets::all(40), content), glass, controls});
    stack->fit = StackFit::expand;
    return stack;
  }

 private:
  AnimationControllerRef _controller;
  AnimationRef<double> _eased;
};

std::unique_ptr<StateBase> GalleryScene::createState() const { return std::make_unique<GallerySceneState>(); }

}  // namespace

WidgetRef galleryScene(Duration period, bool animate) { return make<GalleryScene>(period, animate); }

}  // namespace gallery

// Frames of a form of 50 kit text form fields (5 columns of 10, each with a validator) on a
// 1280x720 view, as the view makes them (build, layout, paint and compositing into pixels), keys
// arriving through the focus manager:
// - typing frame: one character typed into one field of a form that validates on interaction
//   (every field rebuilds and runs its validator after each edit); taken back outside the timing;
// - validate frame: the form validates all 50 fields (every seventh fails) and shows the messages;
//   the messages are cleared outside the timing;
// - context menu frame: a right click in a field and the frame that opens its popup menu; the
//   menu is popped outside the timing.
#include "bench/support/field_frames.h"
#include "bench/support/gui_bench_main.h"

#include "app/l10n/locale.h"
#include "app/tavik_ui/forms/text_form_field.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/text/clipboard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;
using benchsupport::fieldGrid;
using benchsupport::pressKey;
using benchsupport::timedTypingFrames;

constexpr int kFields = benchsupport::kGridFields;

struct FormPage {
  FormPage() {
    for (int i = 0; i < kFields; ++i) controllers.push_back(std::make_unique<tk::TextEditingController>(QStringLiteral("Value %1").arg(i)));
  }
  tk::WidgetRef build() {
    auto grid = fieldGrid([this](int i) -> tk::WidgetRef {
      auto f = tk::make<tavik::TextFormField>(controllers[size_t(i)].get(), tavik::InputDecoration{.hintText = QStringLiteral("Field %1").arg(i)});
      f->validator = [i](const QString& v) {
        return i % 7 == 3 || v.isEmpty() ? std::optional<QString>(QStringLiteral("Needed")) : std::nullopt;
      };
      f->focusNode = &nodes[size_t(i)];
      f->clipboard = &clipboard;
      return f;
    });
    auto form = tk::make<tk::Form>(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::Padding>(tk::EdgeInsets::all(16), grid)), formKey);
    form->autovalidateMode = tk::AutovalidateMode::onUserInteraction;
    auto page = std::make_shared<tk::PageRoute>([form](tk::BuildContext&) -> tk::WidgetRef { return form; });
    static const tavik::UiLocalizationsRef english =
        std::make_shared<tavik::UiLocalizationsOf<ov::AppUiLocalizations>>(ov::UiLocalizationsLoader::load(ov::Locale{"en", {}, {}}));
    return tk::make<tavik::UiLocalizationsScope>(
        english, tk::make<tavik::Theme>(tavik::ThemeData::create(),
                                        tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page})));
  }
  tk::FormState& form() { return *formKey->currentState<tk::FormState>(); }
  std::vector<std::unique_ptr<tk::TextEditingController>> controllers;
  std::array<tk::FocusNode, kFields> nodes;
  tk::MemoryClipboard clipboard;
  tk::GlobalKeyRef formKey = tk::makeGlobalKey();
};

// Runs `body` on a shown form page with field 20 focused, then takes the page down.
template <class Body>
void onFormPage(Body body) {
  FormPage page;
  {
    tk::ViewTester tester(QSizeF(1280, 720));
    tester.pumpWidget(page.build());
    page.nodes[20].requestFocus();
    tester.pumpAndSettle();
    body(page, tester);
    tester.pumpWidget(tk::SizedBox::shrink());
  }
  tk::FocusManager::instance().rootScope().requestFocus();
}

void formFieldTypingFrame(benchmark::State& state) {
  onFormPage([&](FormPage&, tk::ViewTester& tester) {
    pressKey(0, QStringLiteral("x"));  // the form now validates on every edit
    tester.pump(16ms);
    timedTypingFrames(state, tester);
  });
}
BENCHMARK(formFieldTypingFrame)->Unit(benchmark::kMillisecond);

void formValidateFrame(benchmark::State& state) {
  onFormPage([&](FormPage& page, tk::ViewTester& tester) {
    for (auto _ : state) {
      benchmark::DoNotOptimize(page.form().validate());
      tester.pump(16ms);
      benchmark::DoNotOptimize(tester.render().constBits());
      state.PauseTiming();
      page.form().reset();
      tester.pumpAndSettle();
      state.ResumeTiming();
    }
  });
}
BENCHMARK(formValidateFrame)->Unit(benchmark::kMillisecond);

void fieldContextMenuFrame(benchmark::State& state) {
  onFormPage([&](FormPage& page, tk::ViewTester& tester) {
    tk::PointerTester mouse(tester);
    auto* core = tester.find([&](tk::Element& e) {
      auto* t = dynamic_cast<const tk::EditableText*>(&e.widget());
      return t && t->focusNode == &page.nodes[20];
    });
    auto* box = dynamic_cast<tk::RenderBox*>(core->renderObject());
    const QPointF at = box->localToGlobal(QPointF(10, box->size().height() / 2));
    for (auto _ : state) {
      mouse.tap(at, tk::kSecondaryButton, 0ms);
      tester.pump(16ms);  // the popup is pushed after this frame
      tester.pump(16ms);
      benchmark::DoNotOptimize(tester.render().constBits());
      state.PauseTiming();
      tester.findState<tk::NavigatorState>()->maybePop();
      tester.pumpAndSettle();
      state.ResumeTiming();
    }
  });
}
BENCHMARK(fieldContextMenuFrame)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();

// The custom proxy editor on a stored vmess proxy over WebSocket with TLS options shown: one
// keystroke in its Server row (the write of the working copy, the form's rebuild, layout and
// paint of the frame), a letter and then Backspace by turns.

#include "bench/support/gui_bench_main.h"
#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/custom_profile/ui/edit_custom_proxy_view.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

// Host mounts the whole app around an empty home widget, stores one proxy in the global container
// and opens the editor on it by id. The benchmark then finds a text field through the semantics
// tree, focuses it and sends key events, pumping one frame for each key. Host is built before the
// timed loop and torn down after it, so only keys and their frames are measured. The final read
// goes through the editor's own context, where the working copy lives.
const QSizeF kSize(1280, 800);
constexpr qint64 kProxyId = 42;

// Its build passes its context out through the pointer, since the sheet has to be opened from a
// context inside the mounted app. The pointer's target must outlive the widget; here it is Host's
// home member.
class BenchHome final : public tk::StatelessWidget {
 public:
  explicit BenchHome(tk::BuildContext** into) : into(into) {}
  tk::BuildContext** into;
  tk::WidgetRef build(tk::BuildContext& context) const override {
    *into = &context;
    return tk::make<tk::SizedBox>(0.0, 0.0);
  }
};

ov::CustomProxy benchProxy() {
  ov::Json definition{{"name", "edge-ws"},   {"type", "vmess"},   {"server", "edge.example.test"},
                      {"port", 443},         {"uuid", "b831381d-6324-4d53-ad4f-8cda48b30811"},
                      {"alterId", 0},        {"cipher", "auto"},  {"udp", true},
                      {"network", "ws"},     {"tls", true},       {"servername", "edge.example.test"},
                      {"skip-cert-verify", false}, {"ws-opts", {{"path", "/ray"}, {"headers", {{"Host", "edge.example.test"}}}}}};
  // The id must equal the one given to showEditCustomProxySheet, which is told nothing else about
  // which proxy to edit.
  return ov::CustomProxy::fromDefinition(definition, kProxyId);
}

struct Host {
  Host() {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    auto& container = ov::globalState().container();
    held.push_back(container.listen(ov::customProxiesProvider, [](const auto&, const auto&) {}));
    container.notifier(ov::customProxiesProvider).setValue(QList<ov::CustomProxy>{benchProxy()});
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<BenchHome>(&home);
    // Mounting the app runs BenchHome::build, which sets home. Until then home is null and the
    // sheet below could not be opened from it.
    tester.pumpWidget(tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
    ov::showEditCustomProxySheet(*home, kProxyId);
    tester.pumpAndSettle();
  }
  // The order matters: the empty box replaces the app while the container still exists, then the
  // subscriptions go, and the container they belong to goes last.
  ~Host() {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    held.clear();
    ov::globalState().setContainer(nullptr);
  }
  // Focuses the text field of the row titled `title`; false when there is none.
  bool focus(const QString& title) {
    const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
    // The title must equal one whole line of the label: "Server\nedge.example.test" matches
    // "Server", while a line such as "Server name" does not.
    const tk::SemanticsNode* row = tree.find([&](const tk::SemanticsNode& n) { return n.label.split(u'\n').contains(title); });
    const tk::SemanticsNode* field = row ? row->find([](const tk::SemanticsNode& n) { return n.isTextField; }) : nullptr;
    if (!field) return false;
    field->onTap();
    tester.pumpAndSettle();
    return true;
  }
  // Sends the key press alone, with no release, then draws one frame. The event goes through the
  // global focus manager, so focus() has to succeed first.
  void key(int code, const QString& text = {}) {
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, code, Qt::NoModifier, text});
    tester.pump(std::chrono::milliseconds(16));
  }
  ov::FakeClock clock;
  // Declared after clock, which it is built from, and before tester, so it is in place before the
  // first pump and is destroyed after the tester.
  ov::ScopedAppClock scoped{clock};
  std::vector<ov::ProviderSubscription> held;
  tk::ViewTester tester{kSize};
  tk::BuildContext* home = nullptr;
};

void BM_KeystrokeProxyEditor(benchmark::State& state) {
  Host host;
  if (!host.tester.findState<ov::_EditCustomProxyViewState>()) return state.SkipWithError("the editor was not built");
  if (!host.focus(QStringLiteral("Server"))) return state.SkipWithError("no Server field");
  bool letter = true;
  for (auto _ : state) {
    // The letter travels as text with key code 0, Backspace as a code with empty text. Taking
    // turns keeps the field at most one character longer than it began, however many iterations
    // run.
    if (letter) host.key(0, QStringLiteral("x"));
    else host.key(Qt::Key_Backspace);
    letter = !letter;
  }
  auto& container = ov::StateScope::containerOf(host.tester.findState<ov::_EditCustomProxyViewState>()->context());
  if (!container.read(ov::customProxyProvider).server().value_or(QString()).contains(QStringLiteral("edge.example.test")))
    state.SkipWithError("the keys did not reach the Server row");
}
BENCHMARK(BM_KeystrokeProxyEditor)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();

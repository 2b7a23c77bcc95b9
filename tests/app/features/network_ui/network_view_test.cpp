// The network page in the app's root over a fresh state container, on the view tester's frame
// clock: its rows write the network settings and the patch, and what they write reaches the
// configuration assembled for the core.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/common/clock.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/core/core_handler_interface.h"
#include "app/common/yaml_reader.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/features/network/ui/network_list_view.h"
#include "app/models/network_props.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/providers/actions/final_config.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/mitm.h"
#include "app/tavik_ui/code_area/code_area_controller.h"
#include "app/tavik_ui/code_area/code_document.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/routes/navigator.h"
#include "toolkit/widgets/editable_text.h"
#include "tests/app/common/task_runner.h"
#include "app/tavik_ui/lists/list_header.h"
#include "tests/app/common/form/bar_placement.h"
#include "tests/app/common/form/form_view_fixture.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// Answers "tun.state" with `answer`, or fails when there is none.
class TunStateCore final : public CoreHandlerInterface {
 public:
  explicit TunStateCore(std::optional<Json> answer) : answer(std::move(answer)) {}
  std::optional<Json> answer;

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json, std::optional<CoreResultModel>, std::optional<std::chrono::milliseconds>) override {
    if (method != CoreMethod::tunState || !answer) throw CoreMethodException(u"internal"_s, u"refused"_s);
    co_return std::any(*answer);
  }
};

class NetworkViewTest : public FormViewTest {
 protected:
  void withTakeover(MitmTakeover takeover) {
    globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
        mitmTakeoverProvider.overrideWith([takeover](Ref&) -> QCoro::Task<MitmTakeover> { co_return takeover; })}));
  }
  PatchClashConfig patch() { return globalState().container().read(patchClashConfigProvider); }
  NetworkProps network() { return globalState().container().read(networkSettingProvider); }
  void storeNetwork(const std::function<void(NetworkProps&)>& change) {
    globalState().container().notifier(networkSettingProvider).update([&](NetworkProps p) {
      change(p);
      return p;
    });
  }
  void SetUp() override {
    FormViewTest::SetUp();
    if (!OrvaneLib::instance().isInitialized()) {  // the PAC script's editor
      Outcome<void> outcome;
      watch(OrvaneLib::instance().init(), &outcome);
      ASSERT_TRUE(turnLoopUntilDone(outcome));
    }
  }
  void open(tk::Brightness b = tk::Brightness::light) {
    auto view = tk::make<NetworkListView>();
    view->appDir = programDir.path();
    view->platform = platform;
    view->runElevated = [this](QString program, QStringList arguments) -> QCoro::Task<bool> {
      elevated.append(QStringList{program} + arguments);
      co_return elevationStarts;
    };
    show(BaseScaffold(u"Network"_s, view), b);
  }
  void resize(QSizeF size) {
    tk::MediaQueryData media = tester.mediaData();
    media.size = size;
    tester.setMediaData(media);
  }
  // The top of the row labelled `label`, in the view; none when it is not shown.
  std::optional<double> rowTop(const QString& label) {
    const tk::SemanticsNode* n = findTappable(label);
    if (!n) return std::nullopt;
    return n->rect.top();
  }
  tavik::InputDialogState* dialog() { return tester.findState<tavik::InputDialogState>(); }
  // Opens the text row `row`, types `text` over its field and submits.
  void enter(const QString& row, const QString& text) {
    tap(row);
    ASSERT_TRUE(dialog()) << describe();
    dialog()->controller().setText(text);
    tester.pumpAndSettle();
    tap(u"Submit"_s);
  }
  void pick(const QString& row, const QString& option) {
    tap(row);
    tap(option);
  }
  EditorPageState* editor() { return tester.findState<EditorPageState>(); }
  // Replaces the editor's whole text, then leaves it as the back button does.
  void leaveEditorWith(const QString& text) {
    for (int i = 0; i < 100 && !(editor() && editor()->controller()); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      tester.pump(std::chrono::milliseconds(16));
    }
    ASSERT_TRUE(editor() && editor()->controller()) << describe();
    auto& document = editor()->controller()->document();
    ASSERT_NE(document.text(), text);
    document.replace(0, document.length(), text);
    tester.pumpAndSettle();
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
    settle();
    // Changed text is applied only once "Save the changes?" is confirmed.
    ASSERT_TRUE(showsText(u"Save the changes?"_s)) << describe();
    tap(u"Confirm"_s);
    settle();
  }
  void settle() {
    for (int i = 0; i < 40; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      tester.pump(std::chrono::milliseconds(16));
    }
    tester.pumpAndSettle();
  }
  void placeLoopbackProgram() {
    QFile file(loopbackProgramPath(programDir.path()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  }

  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  QTemporaryDir programDir;
  QList<QStringList> elevated;
  bool elevationStarts = true;
  // The page as Windows shows it, unless a test asks for another system's.
  SupportPlatform platform = SupportPlatform::Windows;
};

TEST_F(NetworkViewTest, TheFourSectionsInTheirOrder) {
  resize({500, 2000});  // the whole page on screen
  open();
  for (const QString& header : {u"System"_s, u"Options"_s, u"TUN"_s, u"Outbound"_s})
    EXPECT_TRUE(showsText(header)) << header.toStdString();
  const QList<QString> order{u"System proxy"_s,
                             u"PAC mode"_s,
                             u"Bypass domains"_s,
                             u"UWP loopback exemption"_s,
                             u"TUN"_s,
                             u"Stack mode"_s,
                             u"Outbound interface"_s,
                             u"Bypass private addresses"_s,
                             u"Add override entry"_s,
                             u"Disable TCP keep-alive"_s,
                             u"TCP keep-alive idle"_s,
                             u"TCP keep-alive interval"_s};
  double last = -1;
  for (const QString& label : order) {
    const auto top = rowTop(label);
    ASSERT_TRUE(top) << label.toStdString() << "\n" << describe();
    EXPECT_GT(*top, last) << label.toStdString() << " comes after the row before it";
    last = *top;
  }
  EXPECT_TRUE(showsText(u"TUN works only in administrator mode."_s));
  EXPECT_TRUE(showsText(u"Stack mode: The core runs its own TUN stack, whichever stack mode is chosen."_s)) << describe();
  EXPECT_FALSE(shows(u"PAC script"_s));
  EXPECT_FALSE(shows(u"Interface name"_s));
  EXPECT_TRUE(shows(u"15 seconds"_s)) << "keep-alive idle's default";
  EXPECT_TRUE(shows(u"30 seconds"_s)) << "keep-alive interval's default";
}

// The options' footer starts with the slow-device note only while the connected core says its
// TUN device runs without offloads; no answer, or one without the figure, shows none.
TEST_F(NetworkViewTest, TheOptionsSayWhenTheRunningTunDeviceDoesNotOffload) {
  const QString note =
      u"Segmentation offload is not available on this system: the TUN device passes one packet at a time, which is slower."_s;
  const Json slow = {{"running", true}, {"device", "tun0"}, {"offloading", false}};
  struct Case {
    const char* what;
    bool connected;
    std::optional<Json> answer;
    bool shown;
  };
  const Case cases[] = {
      {"the device passes one packet at a time", true, slow, true},
      {"the core not connected", false, slow, false},
      {"TUN off", true, Json{{"running", false}, {"device", ""}, {"offloading", false}}, false},
      {"the device offloads", true, Json{{"running", true}, {"device", "tun0"}, {"offloading", true}}, false},
      {"the call failed", true, std::nullopt, false},
      {"an answer without the figure", true, Json{{"running", true}, {"device", "tun0"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
        coreHandlerProvider.overrideWithValue(std::shared_ptr<CoreHandlerInterface>(std::make_shared<TunStateCore>(c.answer)))}));
    if (c.connected) globalState().container().notifier(coreStatusProvider).setValue(CoreStatus::connected);
    resize({500, 2000});
    open();
    settle();
    EXPECT_EQ(showsText(note), c.shown) << describe();
    EXPECT_TRUE(showsText(u"TUN works only in administrator mode."_s)) << "the rest of the footer stays";
  }
}

TEST_F(NetworkViewTest, OnLinuxTheSystemSectionHasNoLoopbackExemption) {
  resize({500, 2000});  // the whole page on screen
  platform = SupportPlatform::Linux;
  placeLoopbackProgram();  // even a program in place does not bring the Windows row back
  for (const bool pac : {false, true}) {
    storeNetwork([pac](NetworkProps& p) { p.pacMode = pac; });
    open();
    const QString kept = pac ? u"PAC script"_s : u"Bypass domains"_s;
    EXPECT_TRUE(shows(kept)) << describe();
    EXPECT_FALSE(showsText(u"loopback"_s)) << "PAC mode " << pac << "\n" << describe();
    EXPECT_TRUE(shows(u"TUN"_s)) << "the sections after it stay";
  }
  EXPECT_TRUE(elevated.isEmpty());
}

TEST_F(NetworkViewTest, PacModePutsThePacScriptInTheBypassRowsPlaceAndBringsTheListBackUnchanged) {
  storeNetwork([](NetworkProps& p) { p.bypassDomain = {u"localhost"_s, u"<local>"_s}; });
  open();
  const auto bypassTop = rowTop(u"Bypass domains"_s);
  ASSERT_TRUE(bypassTop);
  EXPECT_TRUE(shows(u"2 items"_s)) << describe();

  tap(u"PAC mode"_s);
  EXPECT_TRUE(network().pacMode);
  EXPECT_FALSE(shows(u"Bypass domains"_s));
  EXPECT_EQ(rowTop(u"PAC script"_s), bypassTop) << describe();
  EXPECT_TRUE(shows(u"UWP loopback exemption"_s));

  tap(u"PAC mode"_s);
  EXPECT_FALSE(network().pacMode);
  EXPECT_FALSE(shows(u"PAC script"_s));
  EXPECT_EQ(rowTop(u"Bypass domains"_s), bypassTop);
  EXPECT_EQ(network().bypassDomain, (QList<QString>{u"localhost"_s, u"<local>"_s}));
}

TEST_F(NetworkViewTest, TheBypassListNotesLocalAndNamesTheModuleThatTookItOver) {
  MitmTakeover takeover;
  takeover.keys.insert(MitmNetworkKey::bypassDomain, u"Ad block"_s);
  withTakeover(takeover);
  storeNetwork([](NetworkProps& p) { p.bypassDomain = {u"localhost"_s, u"<local>"_s}; });
  open();
  QCoreApplication::processEvents();
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"Overridden by the module Ad block"_s)) << describe();
  EXPECT_FALSE(shows(u"2 items"_s));

  tap(u"Bypass domains"_s);
  settle();
  EXPECT_TRUE(shows(u"localhost"_s)) << describe();
  EXPECT_TRUE(showsText(u"Windows only: host names without a dot"_s)) << "the <local> entry's note";
  tree = tk::buildSemanticsTree(tester.view().renderView());
  int notes = 0;
  tree.find([&](const tk::SemanticsNode& n) {
    if (n.label.split(u'\n').contains(u"Windows only: host names without a dot"_s)) ++notes;
    return false;
  });
  EXPECT_EQ(notes, 1) << "only <local> carries the note";
}

TEST_F(NetworkViewTest, ABlankPacScriptSavesTheDefaultAndLeadingSpacesStay) {
  storeNetwork([](NetworkProps& p) {
    p.pacMode = true;
    p.pacScript = u"function FindProxyForURL(url, host) { return \"DIRECT\"; }\n"_s;
  });
  open();
  tap(u"PAC script"_s);
  leaveEditorWith(u"  \n  "_s);
  EXPECT_FALSE(editor()) << "the editor closed";
  EXPECT_EQ(network().pacScript, defaultPacScript());
  EXPECT_TRUE(network().pacScript.contains(u"FindProxyForURL"_s));

  tap(u"PAC script"_s);
  leaveEditorWith(u"  function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:1\"; }"_s);
  EXPECT_EQ(network().pacScript, u"  function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:1\"; }"_s);
}

TEST_F(NetworkViewTest, KeepAliveRowsRefuseOutOfRangeTextsAndResetToTheirDefaults) {
  open();
  enter(u"TCP keep-alive idle"_s, u"-1"_s);
  EXPECT_TRUE(showsText(u"TCP keep-alive idle must be between 0 and 32767"_s)) << describe();
  ASSERT_TRUE(dialog()) << "the dialog stays open";
  EXPECT_EQ(patch().keepAliveIdle, 15);
  dialog()->controller().setText(QString());
  tester.findState<tk::EditableTextState>()->focusNode().requestFocus();
  tester.pump(std::chrono::milliseconds(16));
  type(u"12345678901"_s);
  EXPECT_EQ(dialog()->controller().text(), u"1234567890"_s) << "an eleventh digit cannot be typed";
  dialog()->controller().setText(u" 0 "_s);
  tester.pumpAndSettle();
  tap(u"Submit"_s);
  EXPECT_FALSE(dialog());
  EXPECT_EQ(patch().keepAliveIdle, 0);
  EXPECT_TRUE(shows(u"0 seconds"_s)) << describe();

  enter(u"TCP keep-alive interval"_s, u"1"_s);
  EXPECT_EQ(patch().keepAliveInterval, 1);
  EXPECT_TRUE(shows(u"1 second"_s));
  tap(u"TCP keep-alive interval"_s);
  ASSERT_TRUE(dialog());
  tap(u"Reset"_s);
  EXPECT_FALSE(dialog());
  EXPECT_EQ(patch().keepAliveInterval, 30);
  tap(u"TCP keep-alive idle"_s);
  tap(u"Reset"_s);
  EXPECT_EQ(patch().keepAliveIdle, 15);

  tap(u"Disable TCP keep-alive"_s);
  EXPECT_TRUE(patch().disableKeepAlive);
}

TEST_F(NetworkViewTest, ACustomInterfaceNameIsStoredTrimmedAndKeptWhileHidden) {
  open();
  pick(u"Outbound interface"_s, u"Custom"_s);
  EXPECT_EQ(patch().interfaceNameMode, InterfaceNameMode::custom);
  ASSERT_TRUE(shows(u"Interface name"_s)) << describe();
  EXPECT_GT(*rowTop(u"Interface name"_s), *rowTop(u"Outbound interface"_s));

  enter(u"Interface name"_s, u"   "_s);
  EXPECT_TRUE(showsText(u"Interface name cannot be empty"_s)) << describe();
  ASSERT_TRUE(dialog());
  dialog()->controller().setText(u"  eth0 "_s);
  tester.pumpAndSettle();
  tap(u"Submit"_s);
  EXPECT_EQ(patch().interfaceName, u"eth0"_s);

  for (const QString& mode : {u"Clear"_s, u"Follow config"_s}) {
    pick(u"Outbound interface"_s, mode);
    EXPECT_FALSE(shows(u"Interface name"_s)) << mode.toStdString();
    EXPECT_EQ(patch().interfaceName, u"eth0"_s) << "the name is kept";
  }
  EXPECT_EQ(patch().interfaceNameMode, InterfaceNameMode::follow);
}

TEST_F(NetworkViewTest, TheStackRowOffersTheFourStacksAndTunOnlyWritesItsSwitch) {
  open();
  tap(u"Stack mode"_s);
  double last = -1;
  for (const QString& stack : {u"gvisor"_s, u"system"_s, u"mixed"_s}) {
    const auto top = rowTop(stack);
    ASSERT_TRUE(top) << stack.toStdString() << "\n" << describe();
    EXPECT_GT(*top, last);
    last = *top;
  }
  tap(u"system"_s);
  EXPECT_EQ(patch().tun.stack, TunStack::system);

  tap(u"TUN"_s);
  EXPECT_TRUE(patch().tun.enable);
  EXPECT_EQ(patch().tun.stack, TunStack::system);
}

TEST_F(NetworkViewTest, TheLoopbackRowStartsTheProgramElevatedOrSaysWhyItCannot) {
  open();
  tap(u"UWP loopback exemption"_s);
  settle();
  EXPECT_TRUE(elevated.isEmpty());
  EXPECT_TRUE(showsText(u"The loopback exemption needs the program enable-loopback in the app’s folder"_s)) << describe();
  tap(u"Confirm"_s);

  placeLoopbackProgram();
  elevationStarts = false;
  tap(u"UWP loopback exemption"_s);
  settle();
  ASSERT_EQ(elevated.size(), 1);
  EXPECT_EQ(elevated[0], QStringList{loopbackProgramPath(programDir.path())});
  EXPECT_TRUE(showsText(u"The loopback exemption program was not started."_s)) << describe();
  tap(u"Confirm"_s);

  elevationStarts = true;
  tap(u"UWP loopback exemption"_s);
  settle();
  EXPECT_EQ(elevated.size(), 2);
  EXPECT_FALSE(showsText(u"loopback exemption program"_s)) << "a started program is not talked about";
}

// The configuration the core gets, assembled from a profile that sets these keys its own way.
Json assembledFor(const PatchClashConfig& patch, const NetworkProps& network) {
  MakeRealProfileState state;
  state.profilesPath = u"/data/profiles"_s;
  state.profileId = 7;
  state.rawConfig = Json::parse(R"({"interface-name": "wlan9", "keep-alive-idle": 600, "proxies": [],
    "tun": {"enable": false, "stack": "gvisor"}, "rules": ["MATCH,DIRECT"]})");
  state.realPatchConfig = patch;
  state.bypassPrivateRoute = network.bypassPrivateRoute;
  state.defaultUA = u"OV/1"_s;
  return loadPlainYaml(makeRealProfile(std::move(state)).yaml);
}

TEST_F(NetworkViewTest, WhatTheRowsWriteReachesTheCoresConfiguration) {
  resize({500, 2000});
  open();
  tap(u"TUN"_s);
  pick(u"Stack mode"_s, u"mixed"_s);
  pick(u"Outbound interface"_s, u"Custom"_s);
  enter(u"Interface name"_s, u" eth0 "_s);
  enter(u"TCP keep-alive idle"_s, u"0"_s);
  enter(u"TCP keep-alive interval"_s, u"32767"_s);
  tap(u"Disable TCP keep-alive"_s);
  tap(u"Bypass private addresses"_s);

  // Read back as the saved settings are.
  const PatchClashConfig saved = PatchClashConfig::fromJson(toJson(patch()));
  const NetworkProps savedNetwork = fromJson<NetworkProps>(toJson(network()));
  Json written = assembledFor(saved, savedNetwork);
  EXPECT_EQ(written["tun"]["enable"], true);
  EXPECT_EQ(written["tun"]["stack"], "mixed");
  EXPECT_EQ(written["interface-name"], "eth0");
  EXPECT_EQ(written["keep-alive-idle"], 0);
  EXPECT_EQ(written["keep-alive-interval"], 32767);
  EXPECT_EQ(written["disable-keep-alive"], true);
  EXPECT_FALSE(written["tun"].contains("route-exclude-address")) << "private addresses are no longer bypassed";

  tap(u"Bypass private addresses"_s);
  pick(u"Outbound interface"_s, u"Clear"_s);
  written = assembledFor(PatchClashConfig::fromJson(toJson(patch())), fromJson<NetworkProps>(toJson(network())));
  EXPECT_EQ(written["interface-name"], "") << "cleared, whatever the profile names";
  ASSERT_TRUE(written["tun"].contains("route-exclude-address"));
  EXPECT_TRUE(written["tun"]["route-exclude-address"].dump().find("192.168.0.0/16") != std::string::npos);
}

TEST_F(NetworkViewTest, TheFirstSectionTitleClearsTheBar) {
  for (const QSizeF size : {QSizeF(400, 900), QSizeF(1000, 900)}) {
    SCOPED_TRACE(size.width());
    resize(size);
    open();
    const BarPlacement first = barPlacementOf(
        tester.find([](tk::Element& e) { return dynamic_cast<const tavik::ListHeader*>(&e.widget()) != nullptr; }));
    ASSERT_GT(first.barBottom, 0) << describe();
    EXPECT_GE(first.top, first.barBottom) << "\"System\" under the bar: " << describe();
  }
}

TEST_F(NetworkViewTest, Pictures) {
  struct Shot {
    const char* name;
    tk::Brightness brightness;
    QSizeF size;
  };
  for (const Shot& s : std::initializer_list<Shot>{{"network_light", tk::Brightness::light, {400, 1500}},
                                                   {"network_dark", tk::Brightness::dark, {400, 1500}},
                                                   {"network_wide_light", tk::Brightness::light, {1000, 1300}},
                                                   {"network_wide_dark", tk::Brightness::dark, {1000, 1300}}}) {
    globalState().setContainer(std::make_unique<ProviderContainer>());
    globalState().container().notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
      p.interfaceNameMode = InterfaceNameMode::custom;
      p.interfaceName = u"eth0"_s;
      return p;
    });
    resize(s.size);
    open(s.brightness);
    tavik::expectMatchesReference(tester.render(), s.name);
  }
}

}  // namespace
}  // namespace ov::testing

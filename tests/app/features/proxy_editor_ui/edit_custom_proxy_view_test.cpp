// The custom proxy editor in its nested form sheet, against the real HarbexCore for the check
// while typing, the save's check and the share links; the custom proxies in a real database.
#include "app/features/custom_profile/ui/edit_custom_proxy_view.h"
#include "app/features/custom_profile/ui/proxy_editor_link_dialog.h"

#include "app/database/rules_dao.h"
#include "app/common/form/custom_issue_text.h"
#include "app/l10n/l10n.h"
#include "app/providers/custom_profile_state.h"
#include "tests/app/common/form/form_view_fixture.h"
#include "tests/app/features/proxies_ui/proxies_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

class EditCustomProxyViewTest : public ProxiesViewFixture {
 protected:
  void SetUp() override {
    ProxiesViewFixture::SetUp();
    if (HasFatalFailure()) return;
    bindStoredProxies();
  }
  void TearDown() override {
    proxiesBinding.close();
    ProxiesViewFixture::TearDown();
  }
  // As the start-up does: the stored proxies reach the container from their copy.
  void bindStoredProxies() {
    proxiesBinding = bindCopy(container(), customProxiesProvider, *customProxies, [](const auto& v) { return v; });
  }

  CustomProxy store(Json definition) {
    CustomProxy p = CustomProxy::fromDefinition(definition);
    customProxies->put(p);
    pumpUntil([&] { return !customProxies->writes().pending(); }, 10000);
    return p;
  }
  void open(qint64 id, tk::Brightness brightness = tk::Brightness::light) {
    show(tk::make<ContextProbe>(&home), brightness);
    sheetClosed = false;
    showEditCustomProxySheet(*home, id).then([this](const tk::RouteResult&) { sheetClosed = true; });
    settle();
  }
  _EditCustomProxyViewState* editor() { return tester.findState<_EditCustomProxyViewState>(); }
  CustomProxy edited() { return StateScope::containerOf(editor()->context()).read(customProxyProvider); }
  // Lets the 400 ms check run and the core answer.
  void letTheCoreCheck() {
    advance(_EditCustomProxyView::kValidateDelay);
    settle();
    pumpUntil([] { return false; }, 300);
    settle();
  }

  const tk::SemanticsNode* rowWith(const tk::SemanticsNode& root, const QString& text) {
    return root.find([&](const tk::SemanticsNode& n) { return n.label.split(u'\n').contains(text); });
  }
  std::string describe() {
    const tk::SemanticsNode t = tree();
    std::string out;
    std::function<void(const tk::SemanticsNode&, int)> line = [&](const tk::SemanticsNode& x, int d) {
      out += std::string(size_t(d) * 2, ' ') + "[" + x.label.toStdString() + "] value[" + x.value.toStdString() +
             "] hint[" + x.hint.toStdString() + "]" + (x.hasTap() ? " tap" : "") + "\n";
      for (const auto& c : x.children) line(c, d + 1);
    };
    line(t, 0);
    return out;
  }
  bool tapLabel(const QString& label) {
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* found = nullptr;
    t.find([&](const tk::SemanticsNode& n) {
      if (n.hasTap() && (n.label == label || n.label.split(u'\n').contains(label))) found = &n;
      return false;
    });
    if (!found) found = t.find([&](const tk::SemanticsNode& n) { return n.hasTap() && n.hint == label; });
    if (!found) return false;
    found->onTap();
    settle();
    return true;
  }
  // Focuses the text field of the row titled `title` and types key by key.
  void typeInto(const QString& title, const QString& text, bool clear = false) {
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* row = rowWith(t, title);
    ASSERT_TRUE(row) << "no row " << title.toStdString() << "\n" << describe();
    const tk::SemanticsNode* field = row->find([](const tk::SemanticsNode& x) { return x.isTextField; });
    ASSERT_TRUE(field) << "no field in " << title.toStdString() << "\n" << describe();
    field->onTap();
    tester.pumpAndSettle();
    if (clear)
      for (int i = 0; i < 64; ++i)
        tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, int(Qt::Key_Backspace), Qt::NoModifier, {}});
    for (const QChar c : text) {
      tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, 0, Qt::NoModifier, QString(c)});
      tester.pump();
    }
    tester.pumpAndSettle();
  }

  // A new ss proxy named `name` that the core takes, typed into the form.
  void fillAcceptedProxy(const QString& name) {
    typeInto(u"Name"_s, name);
    typeInto(u"Server"_s, u"127.0.0.1"_s);
    typeInto(u"Port"_s, u"1080"_s);
    editor()->updateField(ProxyField::cipher, Json("aes-128-gcm"));
    typeInto(u"Password"_s, u"pw"_s);
  }

  tk::BuildContext* home = nullptr;
  bool sheetClosed = false;
  ProviderSubscription proxiesBinding;
};

QString issueText(const CustomIssue& issue) { return customIssueMessage(issue, AppLocalizationsEn()); }

TEST_F(EditCustomProxyViewTest, ANewProxyShowsTheSsFormWithServerAndPortRequired) {
  open(-1);
  const tk::SemanticsNode t = tree();
  EXPECT_TRUE(rowWith(t, u"Add proxy"_s)) << describe();
  EXPECT_TRUE(t.findByLabel(u"Proxy type\nss"_s));
  EXPECT_TRUE(t.findByLabel(u"Server\nRequired"_s));
  EXPECT_TRUE(t.findByLabel(u"Port\nRequired"_s));
  EXPECT_TRUE(t.findByLabel(u"Name\nName"_s));
  EXPECT_TRUE(rowWith(t, u"Cipher"_s));
  EXPECT_TRUE(rowWith(t, u"Password"_s));
  EXPECT_TRUE(rowWith(t, u"Authentication"_s));
  EXPECT_TRUE(rowWith(t, u"Add setting"_s));
  EXPECT_FALSE(rowWith(t, u"Delete"_s));
  EXPECT_FALSE(rowWith(t, u"Action"_s));
  // A fresh form does not complain about its empty name.
  EXPECT_FALSE(rowWith(t, issueText(EmptyNameIssue{})));
  const tk::SemanticsNode* udp = rowWith(t, u"UDP"_s);
  ASSERT_TRUE(udp);
  EXPECT_EQ(edited().valueAt({u"udp"_s}), Json());
}

TEST_F(EditCustomProxyViewTest, Pictures) {
  store({{"name", "edge"}, {"type", "vmess"}, {"server", "edge.example.test"}, {"port", 443}, {"uuid", "b831381d-6324-4d53-ad4f-8cda48b30811"},
         {"alterId", 0}, {"cipher", "auto"}, {"network", "ws"}, {"ws-opts", {{"path", "/ray"}}}, {"tfo", true}});
  const qint64 id = customProxies->value().first().id;
  for (const auto& [brightness, name] : {std::pair{tk::Brightness::light, "proxy_editor_light"},
                                         std::pair{tk::Brightness::dark, "proxy_editor_dark"}}) {
    open(id, brightness);
    tavik::expectMatchesReference(tester.render(), name);
  }
  for (const auto& [brightness, name] : {std::pair{tk::Brightness::light, "proxy_editor_new_light"},
                                         std::pair{tk::Brightness::dark, "proxy_editor_new_dark"}}) {
    open(-1, brightness);
    tavik::expectMatchesReference(tester.render(), name);
  }
}

TEST_F(EditCustomProxyViewTest, TypedTextReachesTheWorkingCopyAsEachRowAcceptsIt) {
  open(-1);
  typeInto(u"Port"_s, u"0123"_s);
  EXPECT_EQ(edited().definition.value("port", Json()), Json(123));
  typeInto(u"Port"_s, u"x"_s);  // letters have no effect
  EXPECT_EQ(edited().definition.value("port", Json()), Json(123));
  typeInto(u"Port"_s, {}, /*clear=*/true);
  EXPECT_FALSE(edited().definition.contains("port"));
  typeInto(u"Name"_s, u"a,b"_s);
  EXPECT_EQ(edited().name(), u"ab"_s);
  typeInto(u"Server"_s, u"h.test"_s);
  EXPECT_EQ(edited().server(), u"h.test"_s);
  // UDP off writes false rather than removing the key.
  ASSERT_TRUE(tapLabel(u"UDP"_s));
  EXPECT_EQ(edited().valueAt({u"udp"_s}), Json(true));
  ASSERT_TRUE(tapLabel(u"UDP"_s));
  EXPECT_EQ(edited().valueAt({u"udp"_s}), Json(false));
}

TEST_F(EditCustomProxyViewTest, PickingVmessSetsItsCipherAndAlterId) {
  open(-1);
  ASSERT_TRUE(tapLabel(u"Proxy type\nss"_s));
  ASSERT_TRUE(tapLabel(u"vmess"_s)) << describe();
  EXPECT_EQ(edited().type(), u"vmess"_s);
  EXPECT_EQ(edited().definition.value("cipher", Json()), Json("auto"));
  EXPECT_EQ(edited().definition.value("alterId", Json()), Json(0));
  EXPECT_TRUE(tree().findByLabel(u"Cipher\nauto"_s)) << describe();
}

TEST_F(EditCustomProxyViewTest, AnEasyTierProxyHasANetworkSectionInPlaceOfServerAndPort) {
  store({{"name", "et"}, {"type", "easytier"}, {"network-name", "home"}, {"peers", {"tcp://10.0.0.1:11010"}}});
  open(customProxies->value().first().id);
  const tk::SemanticsNode t = tree();
  EXPECT_FALSE(rowWith(t, u"Server"_s));
  EXPECT_FALSE(rowWith(t, u"Port"_s));
  EXPECT_TRUE(rowWith(t, u"Network name"_s)) << describe();
  EXPECT_TRUE(t.findByLabel(u"Virtual IPv4\nDHCP"_s));
  EXPECT_TRUE(t.findByLabel(u"Peers\n1 item"_s)) << describe();
  EXPECT_TRUE(t.findByLabel(u"Exit nodes\nNone"_s));
}

TEST_F(EditCustomProxyViewTest, AddedOptionsStartByKindAndAnEmptyOneIsKeptThroughASave) {
  open(-1);
  typeInto(u"Name"_s, u"opt"_s);
  typeInto(u"Server"_s, u"127.0.0.1"_s);
  typeInto(u"Port"_s, u"1080"_s);
  ASSERT_TRUE(tapLabel(u"Cipher"_s));
  ASSERT_TRUE(tapLabel(u"aes-128-gcm"_s)) << describe();
  typeInto(u"Password"_s, u"pw"_s);
  ASSERT_TRUE(tapLabel(u"Add setting"_s));
  ASSERT_TRUE(tapLabel(u"TCP Fast Open"_s)) << describe();
  ASSERT_TRUE(tapLabel(u"Interface name"_s));
  ASSERT_TRUE(tapLabel(u"Back"_s));
  EXPECT_EQ(edited().definition.value("tfo", Json()), Json(true));
  EXPECT_TRUE(rowWith(tree(), u"Interface name"_s)) << describe();
  ASSERT_TRUE(tapLabel(u"Save"_s));
  pumpUntil([&] { return sheetClosed; }, 10000);
  ASSERT_TRUE(sheetClosed) << describe();
  pumpUntil([&] { return !customProxies->writes().pending(); }, 10000);
  ASSERT_EQ(customProxies->value().size(), 1);
  const CustomProxy saved = customProxies->value().first();
  EXPECT_NE(saved.id, -1);
  EXPECT_EQ(saved.emptyOptions, OrderedSet<ProxyField>{ProxyField::interfaceName});
  open(saved.id);
  EXPECT_TRUE(rowWith(tree(), u"Interface name"_s));
  EXPECT_TRUE(rowWith(tree(), u"Edit proxy"_s));
}

TEST_F(EditCustomProxyViewTest, EachSecretRowIsRevealedAlone) {
  store({{"name", "wg"}, {"type", "wireguard"}, {"server", "127.0.0.1"}, {"port", 51820},
         {"private-key", "cHJpdmF0ZQ=="}, {"public-key", "cHVibGlj"}, {"pre-shared-key", "c2hhcmVk"}});
  open(customProxies->value().first().id);
  const auto obscured = [&] {
    return all([](const tk::SemanticsNode& n) { return n.isTextField && n.isObscured; }, tree()).size();
  };
  ASSERT_EQ(obscured(), 2u) << describe();
  ASSERT_TRUE(tapLabel(u"Show password"_s));
  EXPECT_EQ(obscured(), 1u);
  EXPECT_EQ(all([](const tk::SemanticsNode& n) { return n.hint == u"Hide password"_s; }, tree()).size(), 1u);
}

TEST_F(EditCustomProxyViewTest, NameIssuesShowAtOnceExceptTheEmptyNameOfANewProxyBeforeASave) {
  store({{"name", "taken"}, {"type", "socks5"}, {"server", "127.0.0.1"}, {"port", 1}});
  open(-1);
  typeInto(u"Name"_s, u"DIRECT"_s);
  EXPECT_TRUE(shows(issueText(ReservedNameIssue{u"DIRECT"_s}))) << describe();
  typeInto(u"Name"_s, u"taken"_s, /*clear=*/true);
  EXPECT_TRUE(shows(issueText(DuplicateNameIssue{u"taken"_s})));
  typeInto(u"Name"_s, {}, /*clear=*/true);
  EXPECT_FALSE(shows(issueText(EmptyNameIssue{})));
  ASSERT_TRUE(tapLabel(u"Save"_s));
  pumpUntil([&] { return editor()->saveAttempted(); }, 10000);
  settle();
  EXPECT_TRUE(shows(u"Can't save"_s)) << describe();
  ASSERT_TRUE(tapLabel(u"Confirm"_s));
  EXPECT_TRUE(shows(issueText(EmptyNameIssue{})));
  EXPECT_FALSE(sheetClosed);
  EXPECT_TRUE(customProxies->value().size() == 1);
}

TEST_F(EditCustomProxyViewTest, TheCoreChecksTheDefinitionOnce400MsAfterTheLastChange) {
  store({{"name", "bad"}, {"type", "ss"}, {"server", "127.0.0.1"}, {"port", 8388}, {"cipher", "no-such-cipher"},
         {"password", "pw"}});
  open(customProxies->value().first().id);
  letTheCoreCheck();
  ASSERT_TRUE(editor()->coreError()) << describe();
  const QString message = *editor()->coreError();
  EXPECT_TRUE(shows(message));
  // A fix typed: nothing is asked before 400 ms have passed since the last key.
  ASSERT_TRUE(tapLabel(u"Cipher\nno-such-cipher"_s));
  ASSERT_TRUE(tapLabel(u"aes-128-gcm"_s));
  advance(std::chrono::milliseconds(399));
  settle();
  EXPECT_EQ(editor()->coreError(), message);
  letTheCoreCheck();
  EXPECT_EQ(editor()->coreError(), std::nullopt);
  EXPECT_FALSE(shows(message));
}

TEST_F(EditCustomProxyViewTest, ASaveTheCoreRefusesKeepsTheFormWithItsMessage) {
  open(-1);
  typeInto(u"Name"_s, u"n"_s);
  typeInto(u"Server"_s, u"127.0.0.1"_s);
  typeInto(u"Port"_s, u"8388"_s);
  typeInto(u"Password"_s, u"pw"_s);
  editor()->updateField(ProxyField::cipher, Json("no-such-cipher"));
  ASSERT_TRUE(tapLabel(u"Save"_s));
  pumpUntil([&] { return editor()->saveAttempted(); }, 10000);
  settle();
  ASSERT_TRUE(editor()->coreError());
  EXPECT_TRUE(shows(u"Can't save"_s));
  EXPECT_TRUE(customProxies->value().isEmpty());
  EXPECT_FALSE(sheetClosed);
}

TEST_F(EditCustomProxyViewTest, TwoQuickSavesStoreANewProxyOnce) {
  open(-1);
  fillAcceptedProxy(u"once"_s);
  editor()->handleSave();
  editor()->handleSave();
  pumpUntil([&] { return sheetClosed; }, 10000);
  pumpUntil([&] { return !customProxies->writes().pending(); }, 10000);
  EXPECT_TRUE(sheetClosed);
  EXPECT_EQ(customProxies->value().size(), 1);
}

TEST_F(EditCustomProxyViewTest, TheQuickEditShowsTheLinkAndFillsTheFormFromANewOne) {
  const Json definition{{"name", "q"}, {"type", "ss"}, {"server", "127.0.0.1"}, {"port", 8388},
                        {"cipher", "aes-128-gcm"}, {"password", "pw"}, {"tfo", true}};
  store(definition);
  store({{"name", "other"}, {"type", "socks5"}, {"server", "127.0.0.1"}, {"port", 1}});
  open(customProxies->value().first().id);
  const QList<QString> shownLinks = run(service->encodeShareLinks({definition}));
  ASSERT_EQ(shownLinks.size(), 1);
  ASSERT_TRUE(tapLabel(u"Quick edit"_s));
  pumpUntil([&] { return tester.findState<_ShareLinkDialogState>() != nullptr; }, 10000);
  settle();
  auto* dialog = tester.findState<_ShareLinkDialogState>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->controller().text(), shownLinks.first());

  // Garbage, then two links: the message under the field, the dialog stays.
  dialog->controller().setText(u"not a link"_s);
  dialog->submit();
  pumpUntil([&] { return !dialog->busy(); }, 10000);
  settle();
  EXPECT_EQ(dialog->error(), u"No proxy could be read from the links"_s);
  EXPECT_TRUE(shows(u"No proxy could be read from the links"_s));
  const QList<QString> two = run(service->encodeShareLinks(
      {Json{{"name", "x"}, {"type", "ss"}, {"server", "10.0.0.1"}, {"port", 1}, {"cipher", "aes-128-gcm"}, {"password", "a"}},
       Json{{"name", "y"}, {"type", "ss"}, {"server", "10.0.0.2"}, {"port", 2}, {"cipher", "aes-128-gcm"}, {"password", "b"}}}));
  dialog->controller().setText(two.join(u'\n'));
  dialog->submit();
  pumpUntil([&] { return !dialog->busy(); }, 10000);
  settle();
  EXPECT_EQ(dialog->error(), u"Enter one link here; edit several from the quick edit of the list"_s);

  // Another proxy's name gets the counter; the same type keeps what the link could not carry.
  const QList<QString> next = run(service->encodeShareLinks(
      {Json{{"name", "other"}, {"type", "ss"}, {"server", "10.9.9.9"}, {"port", 9999}, {"cipher", "aes-128-gcm"}, {"password", "pw"}}}));
  const int generation = editor()->fieldGeneration();
  dialog->controller().setText(next.first());
  dialog->submit();
  pumpUntil([&] { return tester.findState<_ShareLinkDialogState>() == nullptr; }, 10000);
  settle();
  const CustomProxy filled = edited();
  EXPECT_EQ(filled.id, customProxies->value().first().id);
  EXPECT_EQ(filled.name(), u"other-01"_s);
  EXPECT_EQ(filled.server(), u"10.9.9.9"_s);
  EXPECT_EQ(filled.port(), 9999);
  EXPECT_EQ(filled.definition.value("tfo", Json()), Json(true)) << filled.definition.dump();
  EXPECT_EQ(editor()->fieldGeneration(), generation + 1);
  EXPECT_TRUE(tree().findByLabel(u"Server\n10.9.9.9"_s) || shows(u"10.9.9.9"_s)) << describe();
  EXPECT_EQ(customProxies->value().first().server(), u"127.0.0.1"_s);  // nothing stored yet
}

TEST_F(EditCustomProxyViewTest, ConfirmingTheUnchangedLinkClosesTheDialogWithoutAChange) {
  store({{"name", "q"}, {"type", "socks5"}, {"server", "127.0.0.1"}, {"port", 1080}});
  open(customProxies->value().first().id);
  const CustomProxy before = edited();
  ASSERT_TRUE(tapLabel(u"Quick edit"_s));
  pumpUntil([&] { return tester.findState<_ShareLinkDialogState>() != nullptr; }, 10000);
  settle();
  ASSERT_TRUE(tapLabel(u"Confirm"_s));
  EXPECT_EQ(tester.findState<_ShareLinkDialogState>(), nullptr);
  EXPECT_EQ(edited(), before);
  EXPECT_EQ(editor()->fieldGeneration(), 0);
}

TEST_F(EditCustomProxyViewTest, DeleteAsksAndRemovesTheStoredProxy) {
  store({{"name", "gone"}, {"type", "socks5"}, {"server", "127.0.0.1"}, {"port", 1080}});
  open(customProxies->value().first().id);
  ASSERT_TRUE(tapLabel(u"Delete"_s));
  pumpUntil([&] { return shows(u"Are you sure you want to delete this Proxies?"_s); }, 30000);
  ASSERT_TRUE(shows(u"Are you sure you want to delete this Proxies?"_s)) << describe();
  ASSERT_TRUE(tapLabel(u"Cancel"_s));
  EXPECT_FALSE(sheetClosed);
  EXPECT_EQ(customProxies->value().size(), 1);
  ASSERT_TRUE(tapLabel(u"Delete"_s));
  pumpUntil([&] { return shows(u"Are you sure you want to delete this Proxies?"_s); }, 30000);
  settle();
  ASSERT_TRUE(tapLabel(u"Delete"_s));
  pumpUntil([&] { return !customProxies->writes().pending(); }, 10000);
  for (int i = 0; i < 50 && !sheetClosed; ++i) settle();
  EXPECT_TRUE(sheetClosed);
  EXPECT_TRUE(customProxies->value().isEmpty());
}

TEST_F(EditCustomProxyViewTest, DeletingARenamedProxyWarnsOfTheProfilesNamingItsStoredName) {
  store({{"name", "gone"}, {"type", "socks5"}, {"server", "127.0.0.1"}, {"port", 1080}});
  const qint64 id = customProxies->value().first().id;
  // One profile with a label, one without: the warning tells the label shown for each.
  Profile work = Profile::custom(u"Work"_s);
  Profile unnamed = Profile::custom(QString());
  for (const Profile& p : {work, unnamed}) {
    profiles->put(p);
    const Rule rule = Rule::parse(u"MATCH,gone"_s);
    run(database->run([rule, pid = p.id](SqliteConnection& c) { RulesDao::putRule(c, rule, pid); }));
  }
  pumpUntil([&] { return !profiles->writes().pending(); }, 10000);
  open(id);
  editor()->update(u"name"_s, Json("renamed"));
  settle();
  ASSERT_EQ(edited().name(), u"renamed"_s);

  ASSERT_TRUE(tapLabel(u"Delete"_s));
  const QString warning = AppLocalizationsEn().providerInUse(u"gone"_s, work.realLabel() + u", "_s + unnamed.realLabel());
  // The profiles are looked up first: frames are drawn while waiting for the question.
  pumpUntil([&] {
    settle();
    return shows(warning);
  }, 10000);
  EXPECT_TRUE(shows(warning)) << describe();
  ASSERT_TRUE(tapLabel(u"Cancel"_s));
  EXPECT_FALSE(sheetClosed);
  EXPECT_EQ(customProxies->value().size(), 1);
}

TEST_F(EditCustomProxyViewTest, TheSaveWaitsForTheStoredProxiesBeforeCheckingTheName) {
  store({{"name", "taken"}, {"type", "socks5"}, {"server", "127.0.0.1"}, {"port", 1080}});
  // The stored proxies have not reached the container yet.
  proxiesBinding.close();
  container().notifier(customProxiesProvider).setValue(std::nullopt);
  open(-1);
  fillAcceptedProxy(u"taken"_s);
  ASSERT_TRUE(tapLabel(u"Save"_s));
  pumpUntil([] { return false; }, 300);
  settle();
  EXPECT_FALSE(sheetClosed) << "nothing is stored against a list still loading";
  EXPECT_FALSE(editor()->saveAttempted());

  bindStoredProxies();
  pumpUntil([&] { return editor()->saveAttempted(); }, 10000);
  settle();
  EXPECT_TRUE(shows(u"Can't save"_s)) << describe();
  EXPECT_TRUE(shows(issueText(DuplicateNameIssue{u"taken"_s})));
  EXPECT_FALSE(sheetClosed);
  pumpUntil([&] { return !customProxies->writes().pending(); }, 10000);
  EXPECT_EQ(customProxies->value().size(), 1);
}

}  // namespace
}  // namespace ov::testing

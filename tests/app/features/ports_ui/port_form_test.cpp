// The ports form opened in the kit's form sheet as the general page's "Port" row opens it: the
// stored ports read once, the messages and the banner following the typed text, and the one
// write of save and of a confirmed reset.

#include "app/common/ui/form/form_row.h"
#include "app/features/general/ui/port_form.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "tests/app/features/tools_ui/tools_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/pasted_text.h"
#include "toolkit/widgets/basic.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

class PortFormTest : public ToolsFixture {
 protected:
  void SetUp() override {
    // The patch lives while something reads it, as the running app's configuration does.
    held.push_back(container().listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
    mount(tk::make<tk::Builder>([this](tk::BuildContext& context) -> tk::WidgetRef {
      host = &context;
      return tk::make<tk::SizedBox>(std::nullopt, std::nullopt);
    }));
  }
  void storePorts(qint64 mixed, qint64 http, qint64 socks, qint64 redir, qint64 tproxy) {
    container().notifier(patchClashConfigProvider).update([=](PatchClashConfig p) {
      p.mixedPort = mixed;
      p.port = http;
      p.socksPort = socks;
      p.redirPort = redir;
      p.tproxyPort = tproxy;
      return p;
    });
    tester.pumpAndSettle();
  }
  std::array<qint64, 5> stored() {
    const PatchClashConfig p = container().read(patchClashConfigProvider);
    return {p.mixedPort, p.port, p.socksPort, p.redirPort, p.tproxyPort};
  }
  void open() {
    closed = std::make_shared<bool>(false);
    tavik::showFormSheet(*host, [](tk::BuildContext&) { return portForm(); }).then([closed = closed](const tk::RouteResult&) {
      *closed = true;
    });
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
    ASSERT_TRUE(form()) << probe.describe();
  }
  _PortFormState* form() { return tester.findState<_PortFormState>(); }
  void type(PortField field, const QString& text) {
    form()->controllerOf(field).setText(text);
    tester.pumpAndSettle();
  }
  void settle() {
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
  }
  // The titles of the rows marked as erroneous, in order.
  QList<QString> markedRows() {
    QList<QString> out;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(FormRow); }))
      if (const auto& row = static_cast<const FormRow&>(e->widget()); row.hasError) out.append(row.title);
    return out;
  }
  // What the field of `field` keeps of `typed` entered into it at once, through its own formatters.
  QString kept(PortField field, const QString& typed) {
    tk::TextEditingController* controller = &form()->controllerOf(field);
    const tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* f = dynamic_cast<const FormRowTextField*>(&x.widget());
      return f && f->controller == controller;
    });
    if (!e) return u"<no field>"_s;
    return keptOfPaste(static_cast<const FormRowTextField&>(e->widget()).inputFormatters, typed);
  }

  tk::BuildContext* host = nullptr;
  std::shared_ptr<bool> closed;  // the sheet may close after the test
};

TEST_F(PortFormTest, OpensWithTheStoredPortsAndStoresThemInOneWrite) {
  storePorts(7891, 0, 7892, 0, 0);
  open();
  EXPECT_EQ(form()->texts(), (PortTexts{u"7891"_s, u"0"_s, u"7892"_s, u"0"_s, u"0"_s}));
  EXPECT_EQ(frontTitle(), u"Port"_s);
  EXPECT_EQ(shownInOrder({u"TProxy port"_s, u"Redir port"_s, u"Mixed port"_s, u"SOCKS port"_s, u"Reset"_s}),
            (QStringList{u"Mixed port"_s, u"SOCKS port"_s, u"Redir port"_s, u"TProxy port"_s, u"Reset"_s}));
  EXPECT_TRUE(markedRows().isEmpty());

  // Later changes of the patch do not reach the open form.
  storePorts(7000, 0, 0, 0, 0);
  EXPECT_EQ(form()->texts()[0], u"7891"_s);

  type(PortField::mixed, u"20001"_s);
  type(PortField::http, u"20002"_s);
  type(PortField::tproxy, u"20005"_s);
  form()->handleUpdate();
  settle();
  EXPECT_FALSE(form()) << "saved: closed";
  EXPECT_TRUE(*closed);
  EXPECT_EQ(stored(), (std::array<qint64, 5>{20001, 20002, 7892, 0, 20005}));
}

TEST_F(PortFormTest, MessagesFollowTheTextAndSaveStoresNothingWhileAnyIsShown) {
  open();
  const QString mixedRange = u"Mixed port must be between 1024 and 49151"_s;
  type(PortField::http, u"0"_s);
  EXPECT_TRUE(markedRows().isEmpty()) << "HTTP port 0: that listener is off";
  type(PortField::mixed, u"0"_s);
  EXPECT_TRUE(probe.showsText(mixedRange)) << probe.describe();
  EXPECT_EQ(markedRows(), QList<QString>{u"Mixed port"_s});
  form()->handleUpdate();
  settle();
  ASSERT_TRUE(form()) << "refused: the form stays";
  EXPECT_EQ(stored(), (std::array<qint64, 5>{7890, 0, 0, 0, 0}));

  // Two fields on one port are both marked; the banner shows the first field's message.
  type(PortField::mixed, u"7890"_s);
  type(PortField::socks, u"7890"_s);
  type(PortField::tproxy, u"80"_s);
  EXPECT_EQ(markedRows(), (QList<QString>{u"Mixed port"_s, u"SOCKS port"_s, u"TProxy port"_s}));
  EXPECT_TRUE(probe.showsText(u"Please enter a different port"_s)) << probe.describe();
  EXPECT_FALSE(probe.showsText(u"TProxy port must be between 1024 and 49151"_s)) << "only the first message";

  type(PortField::socks, u""_s);
  EXPECT_TRUE(probe.showsText(u"SOCKS port cannot be empty"_s)) << probe.describe();
  type(PortField::socks, u"0"_s);
  type(PortField::tproxy, u"0"_s);
  EXPECT_TRUE(markedRows().isEmpty());
  EXPECT_FALSE(probe.showsText(u"Please enter a different port"_s));
}

TEST_F(PortFormTest, FieldsTakeAtMostFiveDigits) {
  open();
  EXPECT_EQ(kept(PortField::mixed, u"12a345678"_s), u"12345"_s);
  EXPECT_EQ(kept(PortField::tproxy, u"-80 "_s), u"80"_s);
}

TEST_F(PortFormTest, ResetAsksFirstAndStoresTheDefaults) {
  storePorts(20001, 20002, 20003, 20004, 20005);
  open();
  type(PortField::mixed, u"9999"_s);
  form()->handleReset();
  settle();
  EXPECT_TRUE(probe.showsText(u"Are you sure you want to reset?"_s)) << probe.describe();
  ASSERT_TRUE(probe.tap(u"Cancel"_s)) << probe.describe();
  settle();
  ASSERT_TRUE(form()) << "refused: the form stays with what was typed";
  EXPECT_EQ(form()->texts()[0], u"9999"_s);
  EXPECT_EQ(stored(), (std::array<qint64, 5>{20001, 20002, 20003, 20004, 20005}));

  ASSERT_TRUE(probe.tap(u"Reset"_s)) << probe.describe();
  settle();
  ASSERT_TRUE(probe.showsText(u"Are you sure you want to reset?"_s)) << "the row asks too" << probe.describe();
  // The dialog's confirm button, in front of the row of the same name.
  ASSERT_TRUE(probe.tap(u"Reset"_s)) << probe.describe();
  settle();
  EXPECT_FALSE(form()) << "confirmed: closed";
  EXPECT_EQ(stored(), (std::array<qint64, 5>{7890, 0, 0, 0, 0}));
}

TEST_F(PortFormTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    mount(tk::make<tk::Builder>([this](tk::BuildContext& context) -> tk::WidgetRef {
            host = &context;
            return tk::make<tk::SizedBox>(std::nullopt, std::nullopt);
          }),
          QSizeF(400, 760), b);
    open();
    type(PortField::socks, u"7890"_s);
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "port_form_dark" : "port_form_light");
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
    settle();
  }
}

}  // namespace
}  // namespace ov::testing

// The account page against a loopback account stub: the sign-in form and its refusals, the
// subscription cards with their allowance, footnotes and sync buttons, where each outcome is
// told, and its pictures.
#include "app/features/ostrel/ui/account_view.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>

#include "app/features/ostrel/account_controller.h"
#include "app/tavik_ui/fields/text_field.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "tests/app/common/task_runner.h"
#include "tests/app/features/ostrel/account_stub.h"
#include "tests/app/features/ostrel/controller_fakes.h"
#include "tests/app/features/tools_ui/tools_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/text/text_editing.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;
using ov::test::AccountStub;
using ov::test::StubRequest;
using ov::test::stubData;
using ov::test::stubReply;
using ov::test::stubSession;
using ov::test::stubSubscription;

// Mounts the real account page on a real controller and API client, which talk to the stub over
// loopback. The vault's storage and the managed profiles are fakes that a test can set up or
// empty. Usual order: fill `list`, open the page, sign in, then look at texts and semantics.
class AccountViewTest : public ToolsFixture {
 protected:
  AccountViewTest() {
    // `list` is read when a request arrives, so a test fills it before signing in or refreshing.
    // Session times are in seconds, hence the division by 1000; the session lasts seven days from
    // the fake clock's time. Other actions, logout among them, get an empty object.
    stub.handler = [this](const StubRequest& r) -> std::optional<QByteArray> {
      const QString action = r.action();
      if (action == u"login"_s) {
        if (r.body["password"] != "right") return stubReply(401, R"({"error":"invalid_credentials"})");
        return stubData(stubSession(appClock().nowMillis() / 1000 + 7 * 86400));
      }
      if (action == u"subscriptions"_s) return stubData({{"subscriptions", list}});
      if (action == u"config"_s) return stubData({{"config", {{"rules", Json::array()}}}});
      return stubData(Json::object());
    };
  }
  ~AccountViewTest() override {
    // The page is taken down first, so it is no longer mounted on the controller when that is
    // disposed.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    controller->dispose();
  }

  // Turns the real loop (the stub) and the frames until the controller and the page are idle.
  // The fake clock fires only what is due now: moved on while a reply is on its way, it would
  // run the client's time-outs and the refresh timer against the stub's real time.
  void settle() {
    // Ten seconds of real time. When they run out the loop just ends, and the caller's next
    // expectation reports what is wrong.
    QDeadlineTimer deadline(10000);
    // The body runs before the first check, so work that a tap has only queued gets a turn before
    // the page can be taken for idle.
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      clock.flush();
      tester.pump(std::chrono::milliseconds(16));
    } while ((controller->busy() || probe.named(u"Checking your session and subscriptions…"_s) || busyShown()) &&
             !deadline.hasExpired());
    tester.pumpAndSettle();
  }
  bool busyShown() {
    return tester.find([](tk::Element& e) { return dynamic_cast<const tavik::ActivityIndicator*>(&e.widget()) != nullptr; }) != nullptr;
  }
  void open(QSizeF size = {700, 1300}, tk::Brightness brightness = tk::Brightness::light) {
    mount(tk::make<OstrelAccountView>(controller), size, brightness);
    settle();
  }
  void signIn() {
    type(u"ostrel-email"_s, u"user@example.com"_s);
    type(u"ostrel-password"_s, u"right"_s);
    // A fatal assertion here leaves only this helper. Callers wrap it in ASSERT_NO_FATAL_FAILURE
    // so that the test stops as well.
    ASSERT_TRUE(probe.tap(u"Sign in"_s)) << probe.describe();
    settle();
    ASSERT_TRUE(controller->isSignedIn());
  }
  // Null when no text field carries the key, which the tests also use to tell whether the sign-in
  // form is shown.
  tk::TextEditingController* field(const QString& key) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* f = dynamic_cast<const tavik::TextField*>(&x.widget());
      const auto* k = f ? dynamic_cast<const tk::ValueKey<QString>*>(f->key.get()) : nullptr;
      return k && k->value() == key;
    });
    return e ? static_cast<const tavik::TextField&>(e->widget()).controller : nullptr;
  }
  void type(const QString& key, const QString& text) {
    tk::TextEditingController* c = field(key);
    ASSERT_NE(c, nullptr) << key.toStdString();
    // Replaces the whole text through the controller, with no key events.
    c->setText(text);
    tester.pumpAndSettle();
  }
  // A name that is not on the page also gives false, as does a node that is enabled but has no tap
  // action.
  bool enabled(const QString& name) {
    const auto node = probe.named(name);
    return node && node->isEnabled && node->hasTap();
  }
  // Texts holding `text`, whole.
  int countOf(const QString& text) {
    return int(tester.findAll([&](tk::Element& e) {
                       const auto* t = dynamic_cast<const tk::Text*>(&e.widget());
                       return t && t->data == text;
                     }).size());
  }
  bool pageStatusShown() {
    return tester.find([](tk::Element& e) {
             const auto* k = dynamic_cast<const tk::ValueKey<QString>*>(e.widget().key.get());
             return k && k->value() == u"ostrel-operation-status"_s;
           }) != nullptr;
  }

  std::vector<tk::SemanticsNode> syncButtons() {
    std::vector<tk::SemanticsNode> found;
    probe.tree().find([&](const tk::SemanticsNode& n) {
      if (n.label == u"Sync and import profile"_s) found.push_back(n);
      // Returning false keeps the search going, so it visits the whole tree and the lambda
      // collects each match on the way.
      return false;
    });
    // Sorted from top to bottom, so an index here is the position of the card on the page.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.rect.top() < b.rect.top(); });
    return found;
  }
  std::vector<bool> syncButtonsEnabled() {
    std::vector<bool> out;
    for (const tk::SemanticsNode& n : syncButtons()) out.push_back(n.isEnabled && n.hasTap());
    return out;
  }

  AccountStub stub;
  Json list = Json::array();
  std::shared_ptr<test::MemorySecureStorage> storage = std::make_shared<test::MemorySecureStorage>();
  std::shared_ptr<test::FakeManagedProfiles> profiles = std::make_shared<test::FakeManagedProfiles>();
  // Needs the stub's endpoint, the storage and the profiles, so it is declared after them and
  // destroyed before them.
  std::shared_ptr<OstrelAccountController> controller = std::make_shared<OstrelAccountController>(
      std::make_shared<OstrelApi>(stub.endpoint()), SecureOstrelVault(storage), profiles);
};

TEST_F(AccountViewTest, SignInNeedsAnEmailAndAPasswordAndAWrongOneKeepsTheEmail) {
  open();
  EXPECT_EQ(frontTitle(), u"Ostrel Veltra"_s);
  EXPECT_TRUE(probe.showsText(u"Use your website account to access your subscriptions."_s));
  const QString required = u"Enter your website account email and password to sign in."_s;
  EXPECT_EQ(countOf(required), 1);
  // Spaces alone do not count as an email: the button stays disabled and the hint stays, although
  // the password is filled in.
  type(u"ostrel-email"_s, u"   "_s);
  type(u"ostrel-password"_s, u"pw"_s);
  EXPECT_FALSE(enabled(u"Sign in"_s));
  EXPECT_EQ(countOf(required), 1);

  type(u"ostrel-email"_s, u"user@example.com"_s);
  EXPECT_TRUE(enabled(u"Sign in"_s)) << probe.describe();
  EXPECT_EQ(countOf(required), 0);
  ASSERT_TRUE(probe.tap(u"Sign in"_s));
  settle();
  EXPECT_TRUE(pageStatusShown());
  EXPECT_EQ(countOf(u"Incorrect email or password. Please try again."_s), 1) << probe.describe();
  EXPECT_EQ(field(u"ostrel-email"_s)->text(), u"user@example.com"_s);
  // After the refusal the password is emptied while the email is kept, so only the password has to
  // be typed again.
  EXPECT_EQ(field(u"ostrel-password"_s)->text(), QString());
  EXPECT_EQ(stub.requests.last().body["platform"], "windows");
}

TEST_F(AccountViewTest, CardsShowTheAllowanceAndWhichSubscriptionCanSync) {
  Json unlimited = stubSubscription(1, "Unlimited");
  unlimited["unlimited"] = true;
  Json metered = stubSubscription(2, "Metered");
  // 1610612736 / 1073741824 = 1.5, shown below as "1.50 GB".
  metered["remaining_bytes"] = 1610612736;
  Json expired = stubSubscription(3, "Expired");
  // One minute in the past, in seconds. The subscription is still listed, but it cannot sync.
  expired["expires_at"] = appClock().nowMillis() / 1000 - 60;
  Json closed = stubSubscription(4, "Closed", false);
  list = Json::array({unlimited, metered, expired, closed});
  open();
  ASSERT_NO_FATAL_FAILURE(signIn());
  EXPECT_TRUE(probe.showsText(u"user@example.com"_s));
  EXPECT_EQ(countOf(u"Remaining data: ∞"_s), 1);
  EXPECT_EQ(countOf(u"Remaining data: 1.50 GB"_s), 1);
  // Every card but "Expired" has no expiry date, "Closed" included: access and term are separate
  // conditions.
  EXPECT_EQ(countOf(u"Never expires"_s), 3);
  EXPECT_EQ(shownInOrder({u"Unlimited"_s, u"Metered"_s, u"Expired"_s, u"Closed"_s}),
            (QStringList{u"Unlimited"_s, u"Metered"_s, u"Expired"_s, u"Closed"_s}));
  EXPECT_EQ(countOf(u"Sync this subscription first, then choose a route in Proxies."_s), 2);
  EXPECT_EQ(countOf(u"This subscription cannot sync now. Refresh its status or check its term and access on the website."_s), 2);
  EXPECT_EQ(syncButtonsEnabled(), (std::vector<bool>{true, true, false, false}));

  // The outcome of an import stands under its own card, not in the page-wide line.
  probe.tapAt(syncButtons()[1].rect.center());
  settle();
  EXPECT_EQ(controller->managedProfileIds().keys(), QList<qint64>{2});
  // The message has to lie below the title of its own card and above the title of the next one.
  const double done = textTop(u"Profile synced. Choose a route in Proxies, then connect from Dashboard."_s);
  EXPECT_GT(done, textTop(u"Metered"_s));
  EXPECT_LT(done, textTop(u"Expired"_s));
  EXPECT_FALSE(pageStatusShown());
  EXPECT_EQ(countOf(u"A local profile is saved. Sync for the latest routes, then connect from Dashboard."_s), 1);

  // A day after the last confirmation no card can sync until a refresh succeeds.
  clock.setWallMicros(clock.nowMicros() + 86400LL * 1000 * 1000);
  // Mounted again so that the cards are built against the new time.
  mount(tk::make<OstrelAccountView>(controller), {700, 1300});
  settle();
  // The need to refresh takes precedence over the other notes, so the expired and the closed card
  // show it too.
  EXPECT_EQ(countOf(u"Refresh subscriptions to verify your session before syncing."_s), 4);
  EXPECT_EQ(syncButtonsEnabled(), (std::vector<bool>{false, false, false, false}));
  ASSERT_TRUE(probe.tap(u"Refresh subscriptions"_s));
  settle();
  EXPECT_EQ(countOf(u"Subscriptions and allowance refreshed. Sync a profile for the latest routes."_s), 1);
  // The refresh restores just the first two buttons; the expired and the closed subscription stay
  // unable to sync.
  EXPECT_EQ(syncButtonsEnabled(), (std::vector<bool>{true, true, false, false}));
}

TEST_F(AccountViewTest, AStartThatCannotReadTheVaultOffersSignInWithTheGeneralFailure) {
  // Set before the page opens, because the vault is read at the start.
  storage->failReads = true;
  open();
  EXPECT_TRUE(pageStatusShown());
  EXPECT_EQ(countOf(u"Unable to complete. Check your account or connection and retry."_s), 1);
  EXPECT_TRUE(field(u"ostrel-email"_s) != nullptr);
}

TEST_F(AccountViewTest, SigningOutReturnsToTheForm) {
  list = Json::array({stubSubscription(1, "One")});
  open();
  ASSERT_NO_FATAL_FAILURE(signIn());
  ASSERT_TRUE(probe.tap(u"Sign out"_s));
  settle();
  EXPECT_FALSE(controller->isSignedIn());
  EXPECT_TRUE(field(u"ostrel-email"_s) != nullptr);
  // The session is revoked at the service without the page waiting for it.
  EXPECT_TRUE(turnLoopUntil([&] { return stub.count(u"logout"_s) == 1; }, 10000));
}

TEST_F(AccountViewTest, Pictures) {
  Json unlimited = stubSubscription(1, "Unlimited plan");
  unlimited["unlimited"] = true;
  Json metered = stubSubscription(2, "Monthly 100 GB");
  // 50 * 1073741824 bytes, which is 50 GB in the units used on the cards.
  metered["remaining_bytes"] = 53687091200;
  list = Json::array({unlimited, metered});
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const std::string suffix = b == tk::Brightness::dark ? "_dark" : "_light";
    // Each brightness starts signed out. Without emptying the storage, the session saved in the
    // light pass would still be in the vault when the dark pass opens, and the "signed_out"
    // picture could not be relied on.
    controller->dispose();
    storage->entries.clear();
    controller = std::make_shared<OstrelAccountController>(std::make_shared<OstrelApi>(stub.endpoint()),
                                                           SecureOstrelVault(storage), profiles);
    open({600, 900}, b);
    tavik::expectMatchesReference(tester.render(), ("signed_out" + suffix).c_str());
    ASSERT_NO_FATAL_FAILURE(signIn());
    tavik::expectMatchesReference(tester.render(), ("signed_in" + suffix).c_str());
  }
}

}  // namespace
}  // namespace ov::testing

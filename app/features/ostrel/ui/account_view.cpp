/*
 * Draws the account page and runs its actions on the controller one at a time. The session
 * restore, sign-in, refresh, sign-out and import go through _run, which marks the page busy, hands
 * the task to runAccountTask and turns the outcome into _statusText. build reads that state
 * together with the controller's to choose the signed-in or signed-out block and the place of the
 * status line. A button whose action is not possible at the moment gets an empty callback.
 * Listeners on both text fields and on the controller cause the rebuilds.
 */
#include "app/features/ostrel/ui/account_view.h"

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/openers.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/ostrel/account_controller.h"
#include "app/features/ostrel/account_texts.h"
#include "app/features/ostrel/providers.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/fields/text_field.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/box.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tk::WidgetRef;

constexpr double kAccountGap = 12;      // between the page's blocks
constexpr double kAccountCardGap = 8;   // between the lines of a card

WidgetRef accountGap(double height = kAccountGap) { return tk::make<tk::SizedBox>(std::nullopt, height); }

WidgetRef accountText(tk::BuildContext& context, const QString& text, tavik::AppTextStyle style, bool muted = false) {
  tk::TextStyle s = tavik::AppTextStyleExt::of(style, context);
  if (muted) s.color = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;
  return tk::make<tk::Text>(text, s);
}

// A status line that assistive technology announces when it changes.
WidgetRef accountStatusLine(tk::BuildContext& context, const QString& text, const char* key) {
  tk::SemanticsProperties live;
  live.liveRegion = tk::SemanticsLiveRegion::polite;
  auto line = tk::make<tk::Semantics>(live, accountText(context, text, tavik::AppTextStyle::subheadline),
                                      key ? std::make_shared<tk::ValueKey<QString>>(QString::fromLatin1(key)) : nullptr);
  line->container = true;  // the line alone is told, not the page around it
  return line;
}

// The infinite width makes the button fill whatever width its parent allows, so inside an Expanded
// it takes that share of the row and in the column the full line.
WidgetRef accountWideButton(WidgetRef button) { return tk::make<tk::SizedBox>(tk::kInfinity, std::nullopt, std::move(button)); }

// Runs the task; `done` hears its outcome only while the page is still there.
QCoro::Task<void> runAccountTask(std::shared_ptr<bool> alive, QCoro::Task<void> task,
                                 std::function<void(std::exception_ptr)> done) {
  // Stays null when the task succeeds, which is how the callback tells success from failure.
  std::exception_ptr failure;
  try {
    co_await task;
  } catch (...) {
    failure = std::current_exception();
  }
  // The callback runs after the catch block, so an exception of its own is not mistaken for a
  // failure of the task. The flag has to be tested first: the callback holds a plain pointer to
  // the page's state, which may be gone by the time the task ends.
  if (*alive) done(failure);
}

// Holds what the page itself knows (field texts, running action, last outcome); the account data
// stays in the controller and is read again on each build.
class OstrelAccountViewState final : public tk::State<OstrelAccountView> {
 public:
  void initState() override {
    // Typing must rebuild the page, because whether sign-in is possible is computed from the field
    // texts in build.
    _emailListener = _email.addListener([this] { if (mounted()) setState(); });
    _passwordListener = _password.addListener([this] { if (mounted()) setState(); });
    _controllerListener = widget().controller->addListener([this] { if (mounted()) setState(); });
    std::shared_ptr<OstrelAccountController> controller = widget().controller;
    // Neither a progress nor a success text is given: while this runs the page falls back to the
    // restoring text, and a successful restore leaves no status line. A failure is worded like
    // that of any other action.
    _run([controller] { return controller->initialize(); }, std::nullopt, std::nullopt);
  }
  // Tasks may still be running here. Clearing the flag keeps their outcome away from this object,
  // and the controller's listener must go because the controller is shared and can outlive the
  // page.
  void dispose() override {
    *_alive = false;
    widget().controller->removeListener(_controllerListener);
    _email.removeListener(_emailListener);
    _password.removeListener(_passwordListener);
  }

  WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations t = AppLocalizations::of(context);
    const OstrelAccountController& controller = *widget().controller;
    const bool signedIn = controller.isSignedIn();
    std::vector<WidgetRef> children{accountText(context, t.ostrelIntro(), tavik::AppTextStyle::body)};
    if (controller.offline()) {
      children.push_back(accountGap());
      children.push_back(accountText(context, t.ostrelOffline(), tavik::AppTextStyle::subheadline, true));
    }
    // The page-wide line steps aside only when signed in and the action concerns one subscription,
    // since that card then shows the status. Signed out there are no cards, so even an import's
    // outcome appears here. When nothing is running, the condition guarantees that _statusText is
    // set before it is dereferenced.
    if ((!signedIn || !_statusSubscription) && (_busy || _statusText)) {
      children.push_back(accountGap());
      children.push_back(accountStatusLine(context, _busy ? _progress.value_or(t.ostrelRestoring()) : *_statusText,
                                           "ostrel-operation-status"));
    }
    children.push_back(accountGap(16));
    if (signedIn)
      signedInBlock(context, t, children);
    else
      signedOutBlock(context, t, children);
    children.push_back(accountGap(16));
    // Left empty while an action runs, so the about page cannot be opened from here during it.
    std::function<void()> openAbout;
    if (!_busy) openAbout = [this] { tavik::BaseNavigator::push<bool>(this->context(), screenOpeners().aboutPage()); };
    children.push_back(accountWideButton(tk::make<tavik::TextButton>(openAbout, tk::make<tk::Text>(t.about()))));
    if (_busy) {
      children.push_back(accountGap());
      children.push_back(tk::make<tk::Center>(tk::make<tavik::ActivityIndicator>()));
    }

    // The blocks stretch to the column's width, which is capped at kOstrelAccountMaxWidth and
    // centred: in a window 1000 wide the column is 560 wide, in one 400 wide it is 368 after the
    // two side paddings of 16.
    auto column = tk::make<tk::Column>(std::move(children));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    tk::BoxConstraints limit;
    limit.maxWidth = kOstrelAccountMaxWidth;
    const double top = contentTopPadding(context);
    const double bottom = tavik::BuildContextExtension::bottomInset(context) + 16;
    auto body = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(
        tk::EdgeInsets::only(16, top, 16, bottom),
        tk::make<tk::Align>(tk::Alignment::topCenter(), tk::make<tk::ConstrainedBox>(limit, column))));
    auto scaffold = tk::make<Scaffold>(body);
    scaffold->title = t.ostrelAccount();
    return scaffold;
  }

 private:
  // Appends to the caller's list: the e-mail if known, the two account actions, one card per
  // subscription or the empty text, and the closing note.
  void signedInBlock(tk::BuildContext& context, const AppLocalizations& t, std::vector<WidgetRef>& children) {
    const OstrelAccountController& controller = *widget().controller;
    if (const std::optional<QString> email = controller.api().email()) {
      children.push_back(accountText(context, *email, tavik::AppTextStyle::headline));
      children.push_back(accountGap());
    }
    std::function<void()> refresh, logout;
    if (!_busy) {
      // The task lambdas capture the controller rather than the page, so the work itself does not
      // depend on this object; only the outer callbacks, which run on a press, use it.
      std::shared_ptr<OstrelAccountController> c = widget().controller;
      refresh = [this, c] { _run([c] { return c->refresh(); }, currentL10n().ostrelRefreshing(), currentL10n().ostrelRefreshed()); };
      logout = [this, c] { _run([c] { return c->logout(); }, currentL10n().ostrelSigningOut(), std::nullopt); };
    }
    children.push_back(tk::make<tk::Row>(std::vector<WidgetRef>{
        tk::make<tk::Expanded>(accountWideButton(tk::make<tavik::FilledButton>(refresh, tk::make<tk::Text>(t.ostrelRefreshSubscriptions())))),
        tk::make<tk::SizedBox>(kAccountGap, std::nullopt),
        tk::make<tk::Expanded>(accountWideButton(tk::make<tavik::OutlinedButton>(logout, tk::make<tk::Text>(t.ostrelLogout()))))}));
    children.push_back(accountGap(16));
    if (controller.subscriptions().isEmpty()) {
      children.push_back(accountText(context, t.ostrelEmpty(), tavik::AppTextStyle::subheadline, true));
      children.push_back(accountGap());
    }
    // Read once, so that all cards of one build are judged against the same moment.
    const qint64 now = appClock().nowMillis();
    for (const OstrelSubscription& subscription : controller.subscriptions()) {
      children.push_back(subscriptionCard(context, t, subscription, now));
      children.push_back(accountGap());
    }
    children.push_back(accountText(context, t.ostrelGroups(), tavik::AppTextStyle::footnote, true));
  }

  // The footnote and the sync button both get the same canConnect value and the same time, which
  // keeps the explanation in step with whether the button can be pressed.
  WidgetRef subscriptionCard(tk::BuildContext& context, const AppLocalizations& t, const OstrelSubscription& subscription,
                             qint64 now) {
    const OstrelAccountController& controller = *widget().controller;
    // An empty _importing equals no id, so without an import this is false for every card.
    const bool importing = _importing == std::optional<qint64>(subscription.id);
    std::vector<WidgetRef> lines{
        accountText(context, subscription.name, tavik::AppTextStyle::headline),
        accountGap(4),
        accountText(context, subscription.state, tavik::AppTextStyle::subheadline, true),
        accountText(context, ostrelValidityText(t, subscription), tavik::AppTextStyle::subheadline, true),
        accountGap(kAccountCardGap),
        tk::make<tk::SizedBox>(std::nullopt, 1.0, tk::make<tk::DecoratedBox>(dividerFill(context), nullptr)),
        accountGap(kAccountCardGap),
        accountText(context, ostrelRemainingText(t, subscription), tavik::AppTextStyle::body),
        accountGap(4),
        accountText(context,
                    ostrelFootnote(t, subscription, controller.canConnect(), controller.managedProfileIds().contains(subscription.id), now),
                    tavik::AppTextStyle::footnote, true),
        accountGap(kAccountCardGap)};
    std::function<void()> sync;
    // The callback keeps its own copy of the subscription, because the reference points into the
    // controller's list, which may have changed by the time of the press.
    if (ostrelCanImport(subscription, controller.canConnect(), _busy, now))
      sync = [this, subscription] { _import(subscription); };
    lines.push_back(accountWideButton(
        tk::make<tavik::FilledButton>(sync, tk::make<tk::Text>(importing ? t.ostrelImporting() : t.ostrelSync()))));
    // _importing is cleared when an import ends but _statusSubscription is kept, so the outcome
    // stays under this card until the next action starts.
    const bool ownStatus = !_busy && _statusText && _statusSubscription == std::optional<qint64>(subscription.id);
    if (importing || ownStatus) {
      lines.push_back(accountGap(kAccountCardGap));
      lines.push_back(accountStatusLine(context, importing ? t.ostrelImporting() : *_statusText, nullptr));
    }
    auto column = tk::make<tk::Column>(std::move(lines));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    auto card = tk::make<tavik::Card>(column);
    card->inert = true;
    card->padding = tk::EdgeInsets::all(16);
    return card;
  }

  // The fill of the one-pixel-high box that serves as the line between a card's heading and its
  // allowance.
  static tk::BoxDecoration dividerFill(tk::BuildContext& context) {
    tk::BoxDecoration fill;
    fill.color = tavik::BuildContextExtension::colorScheme(context).outlineVariant;
    return fill;
  }

  // Fields are disabled while an action runs. Submitting the e-mail moves the focus to the
  // password, and submitting the password attempts the sign-in.
  void signedOutBlock(tk::BuildContext& context, const AppLocalizations& t, std::vector<WidgetRef>& children) {
    const bool canLogin = ostrelCanLogin(_busy, _email.text(), _password.text());
    auto email = tk::make<tavik::TextField>(&_email, std::make_shared<tk::ValueKey<QString>>(QStringLiteral("ostrel-email")));
    tavik::InputDecoration emailLabel;
    emailLabel.hintText = t.ostrelEmail();
    email->decoration = emailLabel;
    email->keyboardType = tk::TextInputType::emailAddress;
    email->textInputAction = tk::TextInputAction::next;
    email->autocorrect = false;
    email->enabled = !_busy;
    email->onSubmitted = [this](const QString&) { _passwordFocus.requestFocus(); };
    auto password = tk::make<tavik::TextField>(&_password, std::make_shared<tk::ValueKey<QString>>(QStringLiteral("ostrel-password")));
    tavik::InputDecoration passwordLabel;
    passwordLabel.hintText = t.ostrelPassword();
    password->decoration = passwordLabel;
    password->focusNode = &_passwordFocus;
    password->obscureText = true;
    password->autocorrect = false;
    password->enableSuggestions = false;
    password->textInputAction = tk::TextInputAction::done;
    password->enabled = !_busy;
    password->onSubmitted = [this](const QString&) { _login(); };
    children.push_back(email);
    children.push_back(accountGap());
    children.push_back(password);
    // Tells why the button is inactive, but only when the cause is the input and not a running
    // action.
    if (!_busy && !canLogin) {
      children.push_back(accountGap());
      children.push_back(accountText(context, t.ostrelLoginRequired(), tavik::AppTextStyle::footnote, true));
    }
    children.push_back(accountGap(16));
    // The progress text is what tells a sign-in from other actions: during the initial restore
    // _progress is empty, so the button keeps its normal label although the page is busy.
    const bool signingIn = _busy && _progress == std::optional<QString>(t.ostrelSigningIn());
    std::function<void()> login;
    if (canLogin) login = [this] { _login(); };
    children.push_back(accountWideButton(
        tk::make<tavik::FilledButton>(login, tk::make<tk::Text>(signingIn ? t.ostrelSigningIn() : t.ostrelLogin()))));
  }

  // Looks the texts up through the page's context, so it is called when an action starts and not
  // from its completion.
  AppLocalizations currentL10n() { return AppLocalizations::of(context()); }

  void _login() {
    // Checked again because the password field's submit key calls this directly, without the
    // button's empty callback to stop it.
    if (!ostrelCanLogin(_busy, _email.text(), _password.text())) return;
    std::shared_ptr<OstrelAccountController> c = widget().controller;
    const QString email = _email.text();
    const QString password = _password.text();
    // The password field is emptied after a failed attempt as well as a successful one; the e-mail
    // stays for another try.
    _run([c, email, password] { return c->login(email, password); }, currentL10n().ostrelSigningIn(), std::nullopt,
         [this] { _password.setText(QString()); });
  }

  void _import(const OstrelSubscription& subscription) {
    if (_busy) return;
    // Must be set before _run, which copies it into _statusSubscription. The busy check above
    // comes first so that a refused import does not mark its card as importing.
    _importing = subscription.id;
    std::shared_ptr<OstrelAccountController> c = widget().controller;
    _run([c, subscription] { return c->importSubscription(subscription); }, currentL10n().ostrelImporting(),
         currentL10n().ostrelImported());
  }

  // One action at a time; its outcome becomes the status text.
  void _run(std::function<QCoro::Task<void>()> task, std::optional<QString> progress, std::optional<QString> success,
            std::function<void()> after = {}) {
    if (_busy) return;
    // Set before task() is called: a QCoro task starts at once and may even finish before this
    // function returns, and its completion must find the busy state already in place to clear it.
    _busy = true;
    _progress = std::move(progress);
    // Empty for every action but an import, which makes the outcome of the others page-wide.
    _statusSubscription = _importing;
    _statusText.reset();
    if (mounted()) setState();
    const AppLocalizations t = currentL10n();
    // The returned task is dropped on purpose; a QCoro coroutine runs on without its handle. The
    // texts are captured by value, so the outcome is worded without touching the context later.
    runAccountTask(_alive, task(), [this, t, success, after](std::exception_ptr failure) {
      if (failure)
        _statusText = ostrelFailureText(t, failure);
      else if (success)
        _statusText = success;
      // Runs on success and failure alike, while the page still counts as busy.
      if (after) after();
      _busy = false;
      _progress.reset();
      _importing.reset();
      if (mounted()) setState();
    });
  }

  // Shared with each running task, so the flag can still be read after the state is destroyed.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  tk::TextEditingController _email;
  tk::TextEditingController _password;
  tk::FocusNode _passwordFocus;
  tk::ListenerId _emailListener = 0;
  tk::ListenerId _passwordListener = 0;
  int _controllerListener = 0;
  bool _busy = false;
  std::optional<QString> _progress;
  std::optional<qint64> _importing;
  // The subscription the last action concerned, kept after it ends; _importing holds an id only
  // during an import.
  std::optional<qint64> _statusSubscription;
  std::optional<QString> _statusText;
};

}  // namespace

std::unique_ptr<tk::StateBase> OstrelAccountView::createState() const { return std::make_unique<OstrelAccountViewState>(); }

// The page shares the container's controller, so its account state carries over when the page is
// closed and opened again.
tk::WidgetRef ostrelAccountPage() {
  return tk::make<OstrelAccountView>(StateScope::rootContainer().read(ostrelAccountProvider));
}

}  // namespace ov

/*
 * Shows forms, input dialogs, text menus and collapsible sections at work. The first three pages
 * each sit on a navigator of their own, so that dialogs and menus open within the page. Text that
 * must survive a rebuild lives in the page states, either in a controller they own or in form
 * state reached through a key. Dialog answers come back asynchronously, and a guard token is
 * tested before the state is touched. The sections page opens nothing and stands without a
 * navigator.
 */
#include "pages.h"
#include "app/tavik_ui/guard/view_guard.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/forms/text_form_field.h"
#include "app/tavik_ui/fields/text_field.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/sections/collapsible_section.h"
#include "app/tavik_ui/selection/selection_area.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace tavik::gallery {

namespace {

using tk::WidgetRef;

// Follows the validator convention used here: an empty optional means valid, a string is the
// message to show. "80" passes, "70000" parses but is over the range, and "abc", an empty text or
// a number too large for an int all fail to parse and get the same message.
std::optional<QString> portError(const QString& v) {
  bool ok = false;
  const int port = v.toInt(&ok);
  if (ok && port >= 1 && port <= 65535) return std::nullopt;
  return QStringLiteral("A port from 1 to 65535");
}

// Makes a new dialog on each call, since both the forms page and the open dialog page use it.
std::shared_ptr<InputDialog> nameDialog() {
  auto d = tk::make<InputDialog>(QStringLiteral("Rename profile"), QStringLiteral("Home network"));
  d->hintText = QStringLiteral("Profile name");
  d->resetValue = QStringLiteral("Home network");
  d->selectAll = true;
  // Trims before testing, so a name made only of spaces is refused like an empty one.
  d->validator = [](const QString& v) { return v.trimmed().isEmpty() ? std::optional<QString>(QStringLiteral("A name is needed")) : std::nullopt; };
  return d;
}

// A form of three fields with its validate and reset buttons, and buttons that open input dialogs.
class FormsPage final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Each build makes new field widgets, but the entered text is kept elsewhere: the controller of
// the key field belongs to this state, and the other two pass no controller and rely on the state
// kept beneath the form.
class FormsPageState final : public tk::State<FormsPage> {
 public:
  WidgetRef build(tk::BuildContext&) override {
    auto name = tk::make<TextFormField>(nullptr, InputDecoration{.hintText = QStringLiteral("Profile name")});
    name->validator = [](const QString& v) { return v.isEmpty() ? std::optional<QString>(QStringLiteral("A name is needed")) : std::nullopt; };
    auto port = tk::make<TextFormField>(nullptr, InputDecoration{.hintText = QStringLiteral("Port")});
    // Starts out of range on purpose for the demo: portError accepts at most 65535, so Validate
    // has something to report before anything is typed.
    port->initialValue = QStringLiteral("70000");
    port->validator = portError;
    auto secret = tk::make<SecretTextFormField>(&_secret, InputDecoration{.hintText = QStringLiteral("Subscription key")});
    secret->maxLength = 64;
    auto fields = tk::make<tk::Column>(std::vector<WidgetRef>{name, port, secret});
    fields->spacing = 12;
    fields->mainAxisSize = tk::MainAxisSize::min;
    // The key is what connects the form to the buttons below, which are its siblings and could not
    // find it by looking up the tree.
    auto form = tk::make<tk::Form>(fields, _formKey);
    // Errors wait until a field has been used, so the bad port is not flagged as soon as the page
    // opens; Validate checks without waiting for that.
    form->autovalidateMode = tk::AutovalidateMode::onUserInteraction;

    // The state is looked up at the moment of the press. The form and this button are built in the
    // same column, so the form is mounted whenever the button can be pressed.
    auto validate = tk::make<TextButton>([this] { _formKey->currentState<tk::FormState>()->validate(); }, tk::make<tk::Text>(QStringLiteral("Validate")));
    auto reset = tk::make<TextButton>([this] { _formKey->currentState<tk::FormState>()->reset(); }, tk::make<tk::Text>(QStringLiteral("Reset")));
    auto ask = tk::make<FilledButton>([this] { open(nameDialog()); }, tk::make<tk::Text>(QStringLiteral("Rename…")));
    auto askSecret = tk::make<OutlinedButton>(
        [this] {
          auto d = tk::make<InputDialog>(QStringLiteral("Subscription key"), QString());
          d->obscureText = true;
          d->hintText = QStringLiteral("Key");
          open(d);
        },
        tk::make<tk::Text>(QStringLiteral("Enter a key…")));
    auto buttons = tk::make<tk::Row>(std::vector<WidgetRef>{validate, reset, ask, askSecret});
    buttons->spacing = 12;
    buttons->mainAxisSize = tk::MainAxisSize::min;
    // An empty string stands for no answer so far. Real results carry a prefix or read
    // "Cancelled", so an empty answer is not mistaken for that case.
    auto answer = tk::make<tk::Text>(_answer.isEmpty() ? QStringLiteral("No answer yet") : _answer);
    auto column = tk::make<tk::Column>(std::vector<WidgetRef>{tk::make<tk::SizedBox>(360.0, std::nullopt, form), buttons, answer});
    column->spacing = 18;
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::Padding>(tk::EdgeInsets::all(24), column));
  }

 private:
  // Shows the dialog on the nearest navigator and returns at once; the callback stores the result
  // when the dialog closes. The page may be gone by then, so the token is tested first and a late
  // answer is dropped.
  void open(std::shared_ptr<InputDialog> d) {
    showInputDialog(tk::Navigator::of(context()), std::move(d)).then([this, alive = _guard.token()](const std::optional<QString>& r) {
      if (!alive) return;
      // An empty optional means the dialog was dismissed, while an empty string is still an answer
      // and shows as "Answer: " with nothing after it.
      setState([&] { _answer = r ? QStringLiteral("Answer: %1").arg(*r) : QStringLiteral("Cancelled"); });
    });
  }
  // Made once per state and not in build: a new key on each build would give the form a new
  // identity and lose what was typed.
  tk::GlobalKeyRef _formKey = tk::makeGlobalKey();
  tk::TextEditingController _secret;
  QString _answer;
  ViewGuard _guard{this};
};

std::unique_ptr<tk::StateBase> FormsPage::createState() const { return std::make_unique<FormsPageState>(); }

// The dialog as it stands open over a page.
class OpenDialogPage final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class OpenDialogPageState final : public tk::State<OpenDialogPage> {
 public:
  void didChangeDependencies() override {
    // This method can run again whenever something the page depends on changes, for instance the
    // theme. The flag limits the dialog to one opening, so closing it leaves the bare page.
    if (_opened) return;
    _opened = true;
    // After the frame that builds the page: a push reshapes the navigator being built.
    tk::Scheduler::instance().addPostFrameCallback([this, alive = _guard.token()](tk::Duration) {
      // The answer is ignored, as this page only shows how the dialog looks.
      if (alive) showInputDialog(tk::Navigator::of(context()), nameDialog());
    });
  }
  WidgetRef build(tk::BuildContext&) override { return tk::make<tk::Center>(tk::make<tk::Text>(QStringLiteral("The page under the dialog"))); }

 private:
  bool _opened = false;
  ViewGuard _guard{this};
};

std::unique_ptr<tk::StateBase> OpenDialogPage::createState() const { return std::make_unique<OpenDialogPageState>(); }

// A field and a paragraph whose right click opens the kit's text menu.
class TextMenusPage final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class TextMenusPageState final : public tk::State<TextMenusPage> {
 public:
  WidgetRef build(tk::BuildContext&) override {
    // The field borrows the controller by address, so the controller is a member of the state and
    // lasts as long as the field is shown.
    auto field = tk::make<TextField>(&_text);
    field->decoration = InputDecoration{.hintText = QStringLiteral("Right-click to cut, copy or paste")};
    auto area = tk::make<SelectionArea>(tk::make<tk::Text>(QStringLiteral("Right-click this paragraph to select all of it or copy what is selected.")));
    auto column = tk::make<tk::Column>(std::vector<WidgetRef>{tk::make<tk::SizedBox>(360.0, std::nullopt, field), tk::make<tk::SizedBox>(360.0, std::nullopt, area)});
    column->spacing = 24;
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::Padding>(tk::EdgeInsets::all(24), column));
  }

 private:
  tk::TextEditingController _text{QStringLiteral("Select a word and right-click it")};
};

std::unique_ptr<tk::StateBase> TextMenusPage::createState() const { return std::make_unique<TextMenusPageState>(); }

// Proxy groups that fold open and shut, above a section whose header does not toggle.
WidgetRef sectionsPage() {
  // Three groups of very different length, 6, 40 and 3 rows, so that folding can be tried on a
  // section longer than the screen as well as on short ones.
  const std::vector<CollapsibleGroup> groups{{"auto", "Auto select", 6}, {"region", "Regions", 40}, {"relay", "Relays", 3}};
  // Rows are built from a group index and a row index, both counted from zero: group 1 and row 0
  // give "Regions 1". The groups are captured by value because rows are requested while scrolling,
  // long after this function has returned.
  auto folding = tk::make<SliverCollapsibleGroups>(groups, [groups](tk::BuildContext&, int g, int i) -> WidgetRef {
    return tk::make<tk::Padding>(tk::EdgeInsets::symmetric(16, 0), tk::make<DecorationListItem>(tk::make<tk::Text>(QStringLiteral("%1 %2").arg(groups[size_t(g)].title).arg(i + 1))));
  }, true);
  auto plain = tk::make<SliverCollapsibleSection>(QStringLiteral("Direct"), 2, [](tk::BuildContext&, int i) -> WidgetRef {
    return tk::make<tk::Padding>(tk::EdgeInsets::symmetric(16, 0), tk::make<DecorationListItem>(tk::make<tk::Text>(QStringLiteral("Direct %1").arg(i + 1))));
  }, false);
  return tk::make<tk::Scrollable>([folding, plain](tk::BuildContext&, tk::ScrollPosition& p) -> WidgetRef {
    // Slivers are laid out in list order, so the "Direct" section comes first and the groups
    // scroll after it in the same viewport.
    return tk::make<tk::Viewport>(&p, std::vector<WidgetRef>{plain, folding});
  });
}

// Wraps a page as the only route of a new navigator. The page is made inside the route's builder,
// so it stands below the navigator and its lookups by context find this one.
WidgetRef onNavigator(std::function<WidgetRef()> page) {
  auto home = std::make_shared<FadePageRoute>([page](tk::BuildContext&) { return page(); });
  return tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{home});
}

}  // namespace

std::vector<KitGalleryPage> inputPages() {
  return {{QStringLiteral("Form fields"), [] { return onNavigator([] { return tk::make<FormsPage>(); }); }},
          {QStringLiteral("Input dialog"), [] { return onNavigator([] { return tk::make<OpenDialogPage>(); }); }},
          {QStringLiteral("Text menus"), [] { return onNavigator([] { return tk::make<TextMenusPage>(); }); }},
          {QStringLiteral("Collapsible sections"), [] { return sectionsPage(); }}};
}

}  // namespace tavik::gallery

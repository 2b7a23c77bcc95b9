/*
 * Collects NamedUrl records in a form sheet, either one typed field by field or many from a batch
 * text. The show functions at the end configure a NamedUrlForm and share showForm, which turns the
 * route result into a future. In the state, _batch picks the mode: single mode checks the
 * controllers through problem(), while batch mode relies on the last parse kept in _parsed. Both
 * modes pass through handleSubmit to finish(), which pops the records at once or first waits for
 * the caller's submit to answer true.
 */
#include "app/common/ui/form/named_url_form.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/entry_dialog.h"
#include "app/common/ui/form/batch_section.h"
#include "app/common/ui/form/form_page.h"
#include "app/common/ui/form/form_row.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/theme/context_lookups.h"

namespace ov {

using tk::WidgetRef;

namespace {

// Built on first use and kept in a static, so the returned reference stays valid. Single mode
// shows this glyph on the button that leads to batch mode.
const Glyph& linesPlusGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M4 7H14M4 12H14M4 17H10"}, {GlyphRole::line, "M17 14V20M14 17H20"}});
  return glyph;
}

const Glyph& twoLinesGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M5 9H19M5 15H19"}});
  return glyph;
}

}  // namespace

std::unique_ptr<tk::StateBase> NamedUrlForm::createState() const { return std::make_unique<NamedUrlFormState>(); }

void NamedUrlFormState::initState() {
  _label.setText(widget().initialLabel);
  _url.setText(widget().initialUrl);
}

// Names the URL both in the row's title and in the validation and batch input, so messages and
// form use the same word.
QString NamedUrlFormState::urlLabel() const {
  return widget().urlLabel.value_or(AppLocalizations::of(const_cast<NamedUrlFormState*>(this)->context()).url());
}

// Reports one problem at a time, the label's first: with both fields wrong, the URL's message
// appears only after the label is corrected. An empty labelValidator skips the label check.
std::optional<NamedUrlFormState::Problem> NamedUrlFormState::problem() const {
  const auto& w = widget();
  if (w.labelValidator) {
    if (auto message = w.labelValidator(_label.text())) return Problem{Field::label, *message};
  }
  const AppLocalizations t = AppLocalizations::of(const_cast<NamedUrlFormState*>(this)->context());
  if (auto message = validateNamedUrl(_url.text(), urlLabel(), w.urlValidator, t)) return Problem{Field::url, *message};
  return std::nullopt;
}

// Built anew for each parse and each build, so it follows the widget's current values and the
// current localization.
BatchInput<QString> NamedUrlFormState::batchInput() const {
  const AppLocalizations t = AppLocalizations::of(const_cast<NamedUrlFormState*>(this)->context());
  return urlBatchInput(urlLabel(), widget().batchTip, widget().existingUrls, widget().urlValidator, t);
}

void NamedUrlFormState::toggleBatch() {
  setState([&] {
    _batch = !_batch;
    // The new mode starts without error marks, even if a submit was refused in the old one.
    _submitted = false;
    if (_batch) {
      // A URL typed in single mode carries over.
      if (_batchText.text().isEmpty()) _batchText.setText(_url.text().trimmed());
      // Parsed here because handleSubmit reads _parsed and not the text: without this, a submit
      // right after the switch would find no parse, or one of older text.
      _parsed = batchInput().parse(_batchText.text());
    }
  });
}

// Keeps _parsed in step with the text; build and handleSubmit both depend on that.
void NamedUrlFormState::handleBatchChanged(const QString& text) {
  setState([&] { _parsed = batchInput().parse(text); });
}

// Before a refused submit no error is shown, so typing needs no rebuild. The secret field doesn't
// call this, as problem() doesn't look at the secret.
void NamedUrlFormState::handleChanged() {
  if (_submitted) setState();
}

void NamedUrlFormState::handleSubmit() {
  if (!_batch) {
    if (problem()) {
      setState([&] { _submitted = true; });
      return;
    }
    // The fields are positional: secret, label, URL. The secret stays empty when its row isn't
    // shown.
    finish({{_secret.text().trimmed(), _label.text().trimmed(), _url.text().trimmed()}});
    return;
  }
  // All or nothing: two good values beside one issue submit nothing, while two values without
  // issues give two records. An empty parse is refused as well.
  if (_parsed && _parsed->issues.isEmpty() && !_parsed->values.isEmpty()) {
    QList<NamedUrl> records;
    // Batch records carry only a URL; secret and label stay empty.
    for (const QString& url : _parsed->values) records.append({QString(), QString(), url});
    finish(std::move(records));
    return;
  }
  setState([&] { _submitted = true; });
}

void NamedUrlFormState::finish(QList<NamedUrl> records) {
  const auto& submit = widget().submit;
  if (!submit) {
    tavik::BuildContextExtension::safeNestedPop(context(), tk::RouteResult(records));
    return;
  }
  // A second press while the caller's submit is still running is dropped, so the records aren't
  // handed over twice.
  if (_submitting) return;
  _submitting = true;
  _guard.then(submit(records), [this, records](const bool& done) {
    // Reset before the answer is looked at, so that after false the form stays open and can be
    // submitted again.
    _submitting = false;
    if (done) tavik::BuildContextExtension::safeNestedPop(context(), tk::RouteResult(records));
  });
}

WidgetRef NamedUrlFormState::build(tk::BuildContext& context) {
  const auto& w = widget();
  const AppLocalizations t = AppLocalizations::of(context);
  std::vector<WidgetRef> sections;
  std::optional<QString> error;
  if (_batch) {
    const BatchInput<QString> input = batchInput();
    error = input.errorOf(t, _parsed, _submitted);
    sections.push_back(tk::make<BatchSection>(input, &_batchText, _parsed, [this](const QString& text) { handleBatchChanged(text); }));
  } else {
    // Validation runs during build only after a refused submit, so the error and the marked row
    // always match the current texts.
    const std::optional<Problem> current = _submitted ? problem() : std::nullopt;
    if (current) error = current->message;
    const auto changed = [this](const QString&) { handleChanged(); };
    auto name = tk::make<FormRowTextField>();
    name->controller = &_label;
    name->hintText = t.optional();
    name->inputFormatters = TextInputLimits::limit(64);
    name->onChanged = changed;
    name->onSubmitted = [this](const QString&) { _urlFocus.requestFocus(); };
    auto nameRow = tk::make<FormRow>(t.name());
    nameRow->trailing = name;
    nameRow->hasError = current && current->field == Field::label;
    auto url = tk::make<FormRowTextField>();
    url->controller = &_url;
    url->focusNode = &_urlFocus;
    url->hintText = t.required();
    url->inputFormatters = TextInputLimits::limit(kNamedUrlMaxLength);
    url->autofocus = true;
    url->autocorrect = false;
    url->onChanged = changed;
    // Enter in the URL field moves on to the secret when that row exists, and otherwise submits.
    const bool secret = w.withAgeSecretKey;
    url->onSubmitted = [this, secret](const QString&) {
      if (secret) _secretFocus.requestFocus();
      else handleSubmit();
    };
    auto urlRow = tk::make<FormRow>(urlLabel());
    urlRow->trailing = url;
    urlRow->hasError = current && current->field == Field::url;
    std::vector<WidgetRef> rows{nameRow, urlRow};
    if (secret) {
      auto key = tk::make<FormRowSecretTextField>();
      key->controller = &_secret;
      key->focusNode = &_secretFocus;
      key->hintText = t.optional();
      key->onSubmitted = [this](const QString&) { handleSubmit(); };
      auto keyRow = tk::make<FormRow>(t.ageSecretKey());
      keyRow->trailing = key;
      rows.push_back(keyRow);
    }
    sections.push_back(tavik::generateSection(rows, {.atTop = true, .footer = std::nullopt, .last = true, .title = std::nullopt}));
  }
  auto page = tk::make<FormPage>(_batch ? t.batchImport() : w.title, std::move(sections));
  page->saveLabel = t.submit();
  page->onSave = [this] { handleSubmit(); };
  page->error = error;
  if (w.allowBatch) {
    tavik::IconButtonData toggle;
    // Glyph and tooltip show the mode the button leads to, not the current one.
    toggle.glyph = _batch ? twoLinesGlyph() : linesPlusGlyph();
    toggle.tooltip = _batch ? t.singleImport() : t.batchImport();
    toggle.onPressed = tavik::ActionRef([this] { toggleBatch(); });
    page->actions = {toggle};
  }
  return page;
}

namespace {

// Completes with the list the form popped, or with none when the route ended without one. The
// builder returns the same form object each time, so the form must be fully configured before this
// call.
tk::Future<std::optional<QList<NamedUrl>>> showForm(tk::BuildContext& context, std::shared_ptr<NamedUrlForm> form) {
  tk::Completer<std::optional<QList<NamedUrl>>> done;
  tavik::showFormSheet(context, [form](tk::BuildContext&) -> WidgetRef { return form; }).then([done](const tk::RouteResult& r) mutable {
    const auto* records = std::any_cast<QList<NamedUrl>>(&r);
    done.complete(records ? std::optional(*records) : std::nullopt);
  });
  return done.future();
}

}  // namespace

tk::Future<std::optional<NamedUrl>> showNamedUrlForm(tk::BuildContext& context, QString title, QString label, QString url) {
  auto form = tk::make<NamedUrlForm>(std::move(title));
  form->initialLabel = std::move(label);
  form->initialUrl = std::move(url);
  tk::Completer<std::optional<NamedUrl>> done;
  showForm(context, form).then([done](const std::optional<QList<NamedUrl>>& records) mutable {
    // allowBatch stays false here, so a submit yields exactly one record. The isEmpty check keeps
    // first() from being called on an empty list.
    done.complete(records && !records->isEmpty() ? std::optional(records->first()) : std::nullopt);
  });
  return done.future();
}

// Unlike showNamedUrlForm, this sets no initial texts; an empty submit lets finish() close the
// form at once.
tk::Future<std::optional<QList<NamedUrl>>> showNamedUrlsForm(tk::BuildContext& context, QSet<QString> existingUrls, QString title,
                                                             UrlValidator urlValidator, std::optional<QString> batchTip,
                                                             UrlValidator labelValidator, std::optional<QString> urlLabel,
                                                             bool withAgeSecretKey,
                                                             std::function<tk::Future<bool>(QList<NamedUrl>)> submit) {
  auto form = tk::make<NamedUrlForm>(std::move(title));
  form->allowBatch = true;
  form->existingUrls = std::move(existingUrls);
  form->urlValidator = std::move(urlValidator);
  form->batchTip = std::move(batchTip);
  form->labelValidator = std::move(labelValidator);
  form->urlLabel = std::move(urlLabel);
  form->withAgeSecretKey = withAgeSecretKey;
  form->submit = std::move(submit);
  return showForm(context, form);
}

}  // namespace ov

/*
 * Turns lists and maps into lines of text for editing, and the edited text back into values
 * through apply coroutines that report bad input by throwing. The page's onPop drives the flow: it
 * reads the current text, quickEditAskAndLeave settles whether to save it, and quickEditLeave runs
 * the apply step and turns the outcome into the bool that closes the page or keeps it open. A
 * failure travels as an exception from a parser or the caller's own callback up to quickEditLeave,
 * which picks the message. The show functions put such a page on the sheet navigator.
 */
#include "app/common/ui/form/quick_edit.h"

#include "app/common/exception.h"
#include "app/common/future.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/common/print.h"
#include "app/common/yaml_reader.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/l10n/locale.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/sheets/sheet_navigator.h"

#include <QSet>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <yaml-cpp/exceptions.h>

#include <regex>

namespace ov {

namespace {

constexpr qsizetype kIssuesShown = 3;

// A failure of a text parser: the YAML readers, JSON, regular expressions.
bool isFormatError(const std::exception_ptr& error) {
  // An exception_ptr cannot be inspected directly, so the stored exception is rethrown and sorted
  // by the handlers. The pointer must not be null, since rethrowing a null one is undefined.
  try {
    std::rethrow_exception(error);
  } catch (const YamlFormatException&) {
    return true;
  } catch (const YAML::Exception&) {
    return true;
  } catch (const nlohmann::json::exception&) {
    return true;
  } catch (const std::regex_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Shows the text of a MessageException unaltered and leaves every other exception to compactError.
QString messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const MessageException& e) {
    return e.message();
  } catch (...) {
    return compactError(error);
  }
}

}  // namespace

QString listQuickEditText(const QList<QString>& items) { return QStringList(items).join(u'\n'); }

// The pairs (a, 1) and (b, 2) become the lines "a: 1" and "b: 2", with no newline after the last;
// an empty list gives an empty text.
QString mapQuickEditText(const QList<InputPair>& entries) {
  QStringList lines;
  for (const auto& [key, value] : entries) lines << key + QStringLiteral(": ") + value;
  return lines.join(u'\n');
}

// Five issues give three lines and no issues give an empty text. The parameter messageOf hides the
// helper of the same name above, so the wording here is the caller's.
QString quickEditIssuesText(const QList<InputIssue>& issues, const std::function<QString(const InputIssue&)>& messageOf) {
  const AppLocalizations messages = currentAppLocalizations();
  QStringList lines;
  for (qsizetype i = 0; i < issues.size() && i < kIssuesShown; ++i)
    lines << messages.lineIssueTip(issues[i].line, messageOf(issues[i]));
  return lines.join(u'\n');
}

// The returned lambda is a coroutine whose captures live in the function object, not in the
// coroutine frame. That object must therefore outlive the running task; quickEditLeave sees to
// this by holding apply as its own by-value parameter while it awaits.
QuickEditApply listQuickEditApply(qsizetype maxItemLength, std::function<QCoro::Task<void>(QList<QString>)> apply,
                                  std::function<std::optional<QString>(const QString&)> itemValidator) {
  return [=](QString text) -> QCoro::Task<void> {
    std::function<bool(const QString&)> isValid;
    // Stays empty when there is no validator. Capturing by reference is enough because parsing
    // ends before the coroutine can suspend.
    if (itemValidator) isValid = [&](const QString& item) { return !itemValidator(item).has_value(); };
    const ParsedInput<QString> parsed = parseListInput(text, isValid, maxItemLength);
    if (!parsed.isValid()) {
      const AppLocalizations messages = currentAppLocalizations();
      // The parser keeps only the kind and raw text of a rejected item, so the validator runs
      // again to get its message. It has to give the same answer both times, or the line ends up
      // with an empty message.
      throw MessageException(quickEditIssuesText(parsed.issues, [&](const InputIssue& issue) {
        if (issue.kind == InputIssueKind::invalidValue && itemValidator) return itemValidator(issue.raw).value_or(QString());
        return messages.maxLengthTip(messages.value(), maxItemLength);
      }));
    }
    // Reached only when no line had an issue, so the callback never receives part of a list.
    co_await apply(parsed.values);
  };
}

QuickEditApply mapQuickEditApply(qsizetype maxKeyLength, qsizetype maxValueLength,
                                 std::function<QCoro::Task<void>(QList<InputPair>)> apply, bool ignoreKeyCase,
                                 QList<QString> reservedKeys) {
  return [=](QString text) -> QCoro::Task<void> {
    const ParsedInput<InputPair> parsed = parseMapInput(text, ignoreKeyCase, maxKeyLength, maxValueLength);
    const AppLocalizations messages = currentAppLocalizations();
    if (!parsed.isValid()) {
      throw MessageException(quickEditIssuesText(parsed.issues, [&](const InputIssue& issue) {
        switch (issue.kind) {
          case InputIssueKind::keyTooLong: return messages.maxLengthTip(messages.key(), maxKeyLength);
          case InputIssueKind::valueTooLong: return messages.maxLengthTip(messages.value(), maxValueLength);
          default: return messages.emptyTip(messages.value());
        }
      }));
    }
    // With ignoreKeyCase both sides are lowered before comparing: a reserved "Host" blocks a typed
    // "HOST", and the message still shows "HOST". Without it only an exact match is blocked. The
    // first reserved key found ends the step before the callback runs.
    QSet<QString> reserved;
    for (const QString& key : reservedKeys) reserved.insert(ignoreKeyCase ? key.toLower() : key);
    for (const auto& [key, value] : parsed.values)
      if (reserved.contains(ignoreKeyCase ? key.toLower() : key)) throw MessageException(messages.existsTip(key));
    co_await apply(parsed.values);
  };
}

QCoro::Task<bool> quickEditLeave(QString original, QString edited, QuickEditApply apply,
                                 std::optional<QString> invalidMessage, QuickEditAsk ask) {
  if (edited == original) co_return true;
  // co_await is not allowed inside a catch handler, so the exception is kept here and the question
  // is asked after the try block.
  std::exception_ptr failure;
  try {
    co_await apply(edited);
    co_return true;
  } catch (const QuickEditCancelled&) {
    // This handler has to come before the catch-all, otherwise a question the user declined would
    // be followed by the discard prompt.
    co_return false;
  } catch (...) {
    failure = std::current_exception();
  }
  // invalidMessage replaces only parser failures. A MessageException from the list and map steps
  // keeps its own text, with its line numbers, even when invalidMessage is given.
  const QString message = invalidMessage && isFormatError(failure) ? *invalidMessage : messageOf(failure);
  const AppLocalizations messages = currentAppLocalizations();
  // Confirming the discard returns true and closes the editor without the edit; declining returns
  // false and leaves the text open for correction.
  co_return co_await ask(messages.tip(), message + QStringLiteral("\n\n") + messages.discardChanges());
}

QCoro::Task<bool> quickEditAskAndLeave(QString original, QString edited, QuickEditApply apply,
                                       std::optional<QString> invalidMessage, QuickEditSaveAsk saveAsk, QuickEditAsk ask) {
  if (edited == original) co_return true;
  // Asked only after the comparison above, so unchanged text raises no question. The optional must
  // be tested for a value before it is read, because a dismissal and "Cancel" lead to opposite
  // results.
  const std::optional<bool> save = co_await saveAsk();
  if (!save) co_return false;
  if (!*save) co_return true;  // the changes are dropped
  co_return co_await quickEditLeave(std::move(original), std::move(edited), std::move(apply), std::move(invalidMessage),
                                    std::move(ask));
}

std::shared_ptr<EditorPage> quickEditPage(QuickEditApply apply, QString text, QString title,
                                          std::optional<QString> invalidMessage, Language language, EditorSchema schema,
                                          QuickEditAsk ask, QuickEditSaveAsk saveAsk) {
  // The defaults are filled in before onPop copies both functions, so the page never calls an
  // empty one.
  if (!saveAsk) {
    saveAsk = []() -> QCoro::Task<std::optional<bool>> { co_return co_await awaitable(dialogs().showSaveChanges()); };
  }
  if (!ask) {
    ask = [](QString dialogTitle, QString message) -> QCoro::Task<bool> {
      Completer<bool> answer;
      MessageOptions options;
      options.title = dialogTitle;
      options.destructive = true;
      dialogs().showMessage(message, options).then([answer](const std::optional<bool>& confirmed) mutable {
        // A dismissed dialog counts as not confirmed, which keeps the editor open instead of
        // losing the edit.
        answer.complete(confirmed.value_or(false));
      });
      co_return co_await answer.future();
    };
  }
  auto page = tk::make<EditorPage>(title);
  page->text = text;
  page->language = language;
  page->schema = schema;
  page->readOnly = false;
  // Captures copies, since it runs long after this function has returned. The captured text stays
  // the one the page was opened with, and the edited text is read from the content at the moment
  // of leaving.
  page->onPop = [apply, text, invalidMessage, ask, saveAsk](tk::BuildContext&, QString, EditorContentRef content) -> QCoro::Task<bool> {
    const QString edited = co_await content->readText();
    co_return co_await quickEditAskAndLeave(text, edited, apply, invalidMessage, saveAsk, ask);
  };
  return page;
}

tk::Future<tk::RouteResult> showQuickEdit(tk::BuildContext& context, QuickEditApply apply, QString text, QString title,
                                          std::optional<QString> invalidMessage, Language language, EditorSchema schema) {
  // The page is created once and the builder hands back the same widget on each call, so a rebuilt
  // route does not get a new page.
  tk::WidgetRef page = quickEditPage(std::move(apply), std::move(text), std::move(title), std::move(invalidMessage), language, schema);
  auto builder = [page](tk::BuildContext&) -> tk::WidgetRef { return page; };
  tk::RouteRef route;
  if (tavik::BaseNavigator::isMobileView(context)) route = std::make_shared<tavik::CardPageRoute>(builder);
  else route = std::make_shared<tavik::FadePageRoute>(builder);
  return tavik::sheetNavigatorOf(context).push(std::move(route));
}

tk::Future<tk::RouteResult> showListQuickEdit(tk::BuildContext& context, qsizetype maxItemLength, const QList<QString>& items,
                                              std::function<QCoro::Task<void>(QList<QString>)> apply, QString title,
                                              std::function<std::optional<QString>(const QString&)> itemValidator) {
  // No invalidMessage is needed, as the list step words its own failures; plain text is chosen
  // because the lines are not YAML.
  return showQuickEdit(context, listQuickEditApply(maxItemLength, std::move(apply), std::move(itemValidator)),
                       listQuickEditText(items), std::move(title), std::nullopt, Language::text);
}

tk::Future<tk::RouteResult> showMapQuickEdit(tk::BuildContext& context, const QList<InputPair>& entries, qsizetype maxKeyLength,
                                             std::function<QCoro::Task<void>(QList<InputPair>)> apply, QString title,
                                             qsizetype maxValueLength, bool ignoreKeyCase, QList<QString> reservedKeys) {
  return showQuickEdit(context,
                       mapQuickEditApply(maxKeyLength, maxValueLength, std::move(apply), ignoreKeyCase, std::move(reservedKeys)),
                       mapQuickEditText(entries), std::move(title), std::nullopt, Language::text);
}

namespace {

tavik::IconButtonData barAction(const Glyph& glyph, const QString& tooltip, std::function<void()> action) {
  tavik::IconButtonData data;
  data.glyph = glyph;
  data.tooltip = tooltip;
  // An empty action leaves onPressed unset instead of wrapping a function that cannot be called.
  if (action) data.onPressed = tavik::ActionRef(std::move(action));
  return data;
}

}  // namespace

tavik::IconButtonData customSaveAction(tk::BuildContext& context, std::function<void()> action) {
  // Static, so the path is turned into a glyph on the first call only and shared by later ones.
  static const Glyph check = pathGlyph({{GlyphRole::line, "M5 12.5l4.5 4.5L19 7.5"}});
  return barAction(check, AppLocalizations::of(context).save(), std::move(action));
}

tavik::IconButtonData customQuickEditAction(tk::BuildContext& context, std::function<void()> action) {
  static const Glyph pagePencil = pathGlyph({{GlyphRole::line, "M13 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h4M13 3l5 5h-5V3"},
                                             {GlyphRole::line, "M19.5 12.5l2 2-6 6H13.5v-2l6-6z"}});
  return barAction(pagePencil, AppLocalizations::of(context).quickEdit(), std::move(action));
}

}  // namespace ov

#pragma once

// Editing a list, a map or a record as text: the texts, the apply steps that turn the edited
// text back into values (naming the first three bad lines), and the answer to leaving the
// editor: unchanged text closes without applying, changed text asks whether to save it, and a
// failing apply asks whether to discard.

#include "app/common/input_entries.h"
#include "app/enum/editor.h"
#include "app/common/editor/yaml_schema.h"
#include "app/tavik_ui/icons/icon_button_data.h"

#include "toolkit/navigation/navigator.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace ov {

// Thrown by an apply step when the user declined a question it asked: the editor stays open
// and nothing is said.
class QuickEditCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "QuickEditCancelled"; }
};

using QuickEditApply = std::function<QCoro::Task<void>(QString)>;
// Asks title and text with "Cancel" and "Confirm" (destructive); whether the user confirmed.
using QuickEditAsk = std::function<QCoro::Task<bool>(QString title, QString text)>;

QString listQuickEditText(const QList<QString>& items);
QString mapQuickEditText(const QList<InputPair>& entries);

// The first three issues as "Line n: message" lines.
QString quickEditIssuesText(const QList<InputIssue>& issues, const std::function<QString(const InputIssue&)>& messageOf);

// Parses the edited list; fails with the issues' text, else hands on the clean items.
QuickEditApply listQuickEditApply(qsizetype maxItemLength, std::function<QCoro::Task<void>(QList<QString>)> apply,
                                  std::function<std::optional<QString>(const QString&)> itemValidator = {});
// Parses the edited map; fails with the issues' text, then with a reserved key, else hands on
// the pairs.
QuickEditApply mapQuickEditApply(qsizetype maxKeyLength, qsizetype maxValueLength,
                                 std::function<QCoro::Task<void>(QList<InputPair>)> apply, bool ignoreKeyCase = false,
                                 QList<QString> reservedKeys = {});

// Whether the editor may close after the user left it with `edited`.
QCoro::Task<bool> quickEditLeave(QString original, QString edited, QuickEditApply apply,
                                 std::optional<QString> invalidMessage, QuickEditAsk ask);

// Asks "Save the changes?": true for "Confirm", false for "Cancel", none when dismissed.
using QuickEditSaveAsk = std::function<QCoro::Task<std::optional<bool>>()>;
// Leaving as the list pages do: changed text asks `saveAsk` first. "Confirm" goes on as
// quickEditLeave, "Cancel" closes without applying, a dismissal stays; unchanged text closes.
QCoro::Task<bool> quickEditAskAndLeave(QString original, QString edited, QuickEditApply apply,
                                       std::optional<QString> invalidMessage, QuickEditSaveAsk saveAsk, QuickEditAsk ask);

class EditorPage;

// The editor page of a quick edit: `text` under `title`, no save of its own, not read-only;
// leaving with changed text asks whether to save it (through `saveAsk`, by default the app's
// "Save the changes?"), applies it when confirmed, and a failure asks (through `ask`, by
// default the app's destructive message dialog) whether to discard the edit.
std::shared_ptr<EditorPage> quickEditPage(QuickEditApply apply, QString text, QString title,
                                          std::optional<QString> invalidMessage = std::nullopt,
                                          Language language = Language::yaml, EditorSchema schema = EditorSchema::config,
                                          QuickEditAsk ask = {}, QuickEditSaveAsk saveAsk = {});

// Opens the quick-edit page over any sheet's pages of `context` (a card in the mobile layout,
// else a fade page); completes with the value the page is closed with.
tk::Future<tk::RouteResult> showQuickEdit(tk::BuildContext& context, QuickEditApply apply, QString text, QString title,
                                          std::optional<QString> invalidMessage = std::nullopt,
                                          Language language = Language::yaml, EditorSchema schema = EditorSchema::config);
// A list as one item per line, in plain text.
tk::Future<tk::RouteResult> showListQuickEdit(tk::BuildContext& context, qsizetype maxItemLength, const QList<QString>& items,
                                              std::function<QCoro::Task<void>(QList<QString>)> apply, QString title,
                                              std::function<std::optional<QString>(const QString&)> itemValidator = {});
// A map as one "key: value" pair per line, in plain text.
tk::Future<tk::RouteResult> showMapQuickEdit(tk::BuildContext& context, const QList<InputPair>& entries, qsizetype maxKeyLength,
                                             std::function<QCoro::Task<void>(QList<InputPair>)> apply, QString title,
                                             qsizetype maxValueLength, bool ignoreKeyCase = false,
                                             QList<QString> reservedKeys = {});

// The two bar actions of the custom editors: save (a check mark) and quick edit (a page with a
// pencil).
tavik::IconButtonData customSaveAction(tk::BuildContext& context, std::function<void()> action);
tavik::IconButtonData customQuickEditAction(tk::BuildContext& context, std::function<void()> action);

}  // namespace ov

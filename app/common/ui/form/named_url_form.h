#pragma once

// A URL with an optional name (and, for encrypted subscriptions, an age secret key) in a form
// sheet; where many may be added at once, a batch mode takes one URL per line.

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/common/form/named_url.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/foundation/future.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

namespace ov {

class NamedUrlForm final : public tk::StatefulWidget {
 public:
  explicit NamedUrlForm(QString title, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), title(std::move(title)) {}
  QString title;  // of the single mode
  QString initialLabel, initialUrl;
  std::optional<QString> urlLabel;  // none: "URL"
  std::optional<QString> batchTip;  // none: "One URL per line"
  UrlValidator labelValidator;
  UrlValidator urlValidator;  // replaces the web-URL check
  bool allowBatch = false;
  QSet<QString> existingUrls;  // counted as skipped in batch mode
  bool withAgeSecretKey = false;
  // When given, a valid submit hands the records here, and the form closes (with them as its
  // result) only once this answers true; until then it stays open with what was typed.
  std::function<tk::Future<bool>(QList<NamedUrl>)> submit;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class NamedUrlFormState final : public tk::State<NamedUrlForm> {
 public:
  enum class Field { label, url };
  struct Problem {
    Field field;
    QString message;
  };
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  bool batch() const { return _batch; }
  void toggleBatch();
  void handleSubmit();
  void handleBatchChanged(const QString& text);
  tk::TextEditingController& labelController() { return _label; }
  tk::TextEditingController& urlController() { return _url; }
  tk::TextEditingController& secretController() { return _secret; }
  tk::TextEditingController& batchController() { return _batchText; }

 private:
  QString urlLabel() const;
  std::optional<Problem> problem() const;
  BatchInput<QString> batchInput() const;
  void handleChanged();
  void finish(QList<NamedUrl> records);
  tk::TextEditingController _label, _url, _secret, _batchText;
  tk::FocusNode _urlFocus{QStringLiteral("NamedUrl")}, _secretFocus{QStringLiteral("NamedUrlSecret")};
  bool _batch = false;
  bool _submitted = false;
  bool _submitting = false;  // the caller's submit runs
  std::optional<ParsedInput<QString>> _parsed;
  tavik::ViewGuard _guard{this};
};

// The single mode only, no existing URLs, no secret, no validators: the record, or none.
tk::Future<std::optional<NamedUrl>> showNamedUrlForm(tk::BuildContext& context, QString title, QString label = {},
                                                     QString url = {});
// Batch mode offered: one record in single mode, one per URL in batch mode, or none.
tk::Future<std::optional<QList<NamedUrl>>> showNamedUrlsForm(tk::BuildContext& context, QSet<QString> existingUrls,
                                                             QString title, UrlValidator urlValidator,
                                                             std::optional<QString> batchTip = std::nullopt,
                                                             UrlValidator labelValidator = {},
                                                             std::optional<QString> urlLabel = std::nullopt,
                                                             bool withAgeSecretKey = false,
                                                             std::function<tk::Future<bool>(QList<NamedUrl>)> submit = {});

}  // namespace ov

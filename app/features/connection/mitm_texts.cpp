/*
 * Words the parts of a captured exchange for display and, for paths and authorities, for the
 * exports. The functions are stateless: they map codes and kinds to localized labels or cut pieces
 * out of a URL, and values they do not know mostly pass through unchanged. The larger ones build
 * on the smaller, so a status or action reads the same in an outcome label, a row mark or on its
 * own.
 */
#include "app/features/connection/mitm_texts.h"

#include <QUrl>

namespace ov {

QString httpMillisText(qint64 ms) {
  // The limit is tested before rounding: 999 stays "999 ms" and 1949 becomes "1.9 s". There is no
  // larger unit, so 90000 reads "90.0 s".
  if (ms <= 999) return QString::number(ms) + QStringLiteral(" ms");
  return QString::number(double(ms) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

QString httpStatusText(qint64 status, const QString& reason) {
  return reason.isEmpty() ? QString::number(status) : QString::number(status) + u' ' + reason;
}

RecordTone httpStatusTone(qint64 status) {
  if (status >= 200 && status <= 299) return RecordTone::success;
  if (status >= 400) return RecordTone::error;
  // Reached by 1xx and 3xx, and by 0, which stands for a status not yet known.
  return RecordTone::neutral;
}

std::optional<QString> urlAuthorityOf(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const qsizetype schemeEnd = url.scheme().isEmpty() ? 0 : url.scheme().size() + 1;
  if (text.mid(schemeEnd, 2) != u"//") return std::nullopt;
  const qsizetype start = schemeEnd + 2;
  qsizetype end = start;
  while (end < text.size() && text.at(end) != u'/' && text.at(end) != u'?' && text.at(end) != u'#') ++end;
  return text.mid(start, end - start);
}

QString exchangePathOf(const QString& text) {
  // Keeps a bare "h:443", as a CONNECT request has it, from being read as scheme and path.
  if (!urlAuthorityOf(text)) return text;
  const QUrl url(text, QUrl::StrictMode);
  const QString path = url.path(QUrl::FullyEncoded);
  QString out = path.isEmpty() ? QStringLiteral("/") : path;
  if (url.hasQuery()) out += u'?' + url.query(QUrl::FullyEncoded);
  return out;
}

QString mitmActionLabel(const AppLocalizations& l10n, const QString& kind) {
  if (kind == u"url-rewrite") return l10n.urlRewrite();
  if (kind == u"header-rewrite") return l10n.headerRewrite();
  if (kind == u"body-rewrite") return l10n.bodyRewrite();
  if (kind == u"request-body-mock") return l10n.requestBodyMock();
  if (kind == u"map-local") return l10n.mapLocal();
  if (kind == u"script") return l10n.script();
  return kind;
}

QString mitmActionDetail(const AppLocalizations& l10n, const MitmAction& action) {
  const qsizetype space = action.detail.indexOf(u' ');
  // Only header rewrites start with a translatable word. A detail without a space, or with an
  // unknown first word, is returned whole.
  if (action.kind != u"header-rewrite" || space < 0) return action.detail;
  const QString word = action.detail.left(space);
  QString label;
  if (word == u"header-add") label = l10n.add();
  else if (word == u"header-del") label = l10n.delete_();
  else if (word == u"header-replace") label = l10n.replace();
  else if (word == u"header-replace-regex" || word == u"header-text-replace") label = l10n.regexReplace();
  else return action.detail;
  return label + u' ' + action.detail.mid(space + 1);
}

QList<TonedText> outcomeLabels(const AppLocalizations& l10n, const QString& error, const QList<QString>& details,
                               bool pending, qint64 status, const QString& reason) {
  QList<TonedText> labels;
  // The status comes first and does not depend on the rest: a pending exchange with status 200
  // shows "200" and then the progress label. An error takes the place of both details and
  // progress.
  if (status != 0) labels.append(TonedText{httpStatusText(status, reason), httpStatusTone(status)});
  if (!error.isEmpty()) {
    labels.append(TonedText{error, RecordTone::error});
  } else if (!pending) {
    for (const QString& detail : details) labels.append(TonedText{detail});
  } else {
    labels.append(TonedText{l10n.inProgress()});
  }
  return labels;
}

std::optional<QString> exchangeMark(const AppLocalizations& l10n, const MitmExchangeSummary& summary) {
  std::optional<QString> answerLabel;
  // The action kind the answer label already tells of, left out of the count below. Answer
  // "reject" with kinds url-rewrite and script gives the reject label and " +1". An unknown answer
  // stands for no kind, so all of them count.
  std::optional<QString> standsFor;
  const QString& answer = summary.answer;
  if (answer == u"reject") {
    answerLabel = l10n.httpAnswerReject();
    standsFor = QStringLiteral("url-rewrite");
  } else if (answer == u"redirect") {
    answerLabel = l10n.httpAnswerRedirect();
    standsFor = QStringLiteral("url-rewrite");
  } else if (answer == u"map-local") {
    answerLabel = l10n.mapLocal();
    standsFor = QStringLiteral("map-local");
  } else if (answer == u"script") {
    answerLabel = l10n.httpAnswerScript();
    standsFor = QStringLiteral("script");
  } else if (!answer.isEmpty()) {
    answerLabel = answer;
  }
  const QList<QString>& kinds = summary.actionKinds;
  QString label;
  qsizetype further = 0;
  if (answerLabel) {
    label = *answerLabel;
    for (const QString& kind : kinds)
      if (!standsFor || kind != *standsFor) ++further;
  } else if (!kinds.isEmpty()) {
    label = mitmActionLabel(l10n, kinds.first());
    // The first action is the label itself: three kinds without an answer give its label and "
    // +2".
    further = kinds.size() - 1;
  } else {
    return std::nullopt;
  }
  return further < 1 ? label : label + QStringLiteral(" +") + QString::number(further);
}

}  // namespace ov

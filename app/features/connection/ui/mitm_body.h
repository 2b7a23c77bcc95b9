#pragma once

// The body section of one side of a captured exchange (its header with the reported size and the
// body's type, the text preview, picture or binary row, the rows that open the full text and the
// hex view, and the footnote), and the hex view page with its Base64 copy. Needs: the decoded
// content (mitmBodyProvider), the side's reported size and Content-Type value.

#include <QString>

#include <optional>

#include "app/common/mitm_body.h"
#include "app/l10n/l10n.h"
#include "toolkit/widgets/component.h"

namespace ov {

// "Protobuf", "Binary data", "Image", "JSON", "JavaScript", "HTML" or "XML", else "Text".
QString mitmBodyTypeLabel(const AppLocalizations& l10n, const MitmBodyContent& content, const QString& contentType);
// The footnote: why the body is shown as it is (undecoded, else truncated; then a Protobuf guess);
// none when there is nothing to say.
std::optional<QString> mitmBodyFooter(const AppLocalizations& l10n, const MitmBodyContent& content);
// Bytes per hex line for a usable width: 16, 12 or 8, whichever fits first, else 4; 16 when the
// width is not a number. `length` is the body's byte count (it sets the offset's digits).
int mitmHexPerLine(double width, double charWidth, qint64 length);

class MitmBodySection final : public tk::StatelessWidget {
 public:
  MitmBodySection(QString title, MitmBodyContent content, qint64 size, QString contentType, bool atTop,
                  tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), title(std::move(title)), content(std::move(content)), size(size),
        contentType(std::move(contentType)), atTop(atTop) {}
  QString title;  // "Request body" or "Response body"
  MitmBodyContent content;
  qint64 size;  // what the exchange reports for this side
  QString contentType;
  bool atTop;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The hex dump of a body, one lazily built line of fixed height per block of bytes.
class MitmHexView final : public tk::StatelessWidget {
 public:
  MitmHexView(QString title, MitmBodyContent content, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), title(std::move(title)), content(std::move(content)) {}
  QString title;
  MitmBodyContent content;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov

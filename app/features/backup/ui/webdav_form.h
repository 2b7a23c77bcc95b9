#pragma once

// The WebDAV account form: address, account and password, checked on the first submit and from
// then on at every edit; "Delete" below them when it was opened on stored settings. A valid submit
// stores the settings and closes the sheet.

#include <optional>

#include "app/models/dav_props.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

namespace ov {

class WebDAVForm final : public tk::StatefulWidget {
 public:
  explicit WebDAVForm(std::optional<DAVProps> settings, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), settings(std::move(settings)) {}
  std::optional<DAVProps> settings;  // a copy of the stored ones, none to bind new ones
  std::unique_ptr<tk::StateBase> createState() const override;
};

class WebDAVFormState final : public tk::State<WebDAVForm> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  void submit();
  void remove();
  tk::TextEditingController& uri() { return _uri; }
  tk::TextEditingController& user() { return _user; }
  tk::TextEditingController& password() { return _password; }

 private:
  void handleChanged();
  tk::TextEditingController _uri, _user, _password;
  tk::FocusNode _userFocus{QStringLiteral("WebDAVUser")}, _passwordFocus{QStringLiteral("WebDAVPassword")};
  bool _submitted = false;
};

// Opens the form as a form sheet on `context`.
void showWebDAVForm(tk::BuildContext& context, std::optional<DAVProps> settings);

}  // namespace ov

#pragma once
// Forms: fields of any value type that register with the nearest form, which validates, saves
// and resets them together. A field shows the error text its validator returned at the last
// validation; validation runs when asked, or on every build as the field's or the form's
// autovalidate mode says.

#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace tk {

enum class AutovalidateMode {
  disabled,           // only when the form or the field is asked
  always,             // on every build
  onUserInteraction,  // on every build once the user has changed a field
};

class FormState;

// What a form holds of each of its fields, whatever the value type.
class FormFieldStateBase : public StateBase {
 public:
  virtual bool validate() = 0;
  virtual void save() = 0;
  virtual void reset() = 0;
  virtual bool hasError() const = 0;
  virtual bool hasInteractedByUser() const = 0;

 protected:
  friend class FormState;
  // The form this field registered with; cleared when that form goes first.
  FormState* _form = nullptr;
};

class Form final : public StatefulWidget {
 public:
  explicit Form(WidgetRef child, KeyRef key = nullptr) : StatefulWidget(std::move(key)), child(std::move(child)) {}
  WidgetRef child;
  AutovalidateMode autovalidateMode = AutovalidateMode::disabled;
  // After any field's value changed (by the user or by a reset).
  std::function<void()> onChanged;
  std::unique_ptr<StateBase> createState() const override;
  // The form around `context` (rebuilds `context` with the form), or null.
  static FormState* maybeOf(BuildContext& context);
};

class FormState final : public State<Form> {
 public:
  // Validates every field (each shows its message); true when none has an error. Fields
  // validate on every build from then on when the form's mode is onUserInteraction.
  bool validate();
  void save();
  // Every field back to its initial value, without error texts.
  void reset();
  // Whether validation runs in the fields' builds now.
  bool autovalidates() const;

  void dispose() override;
  WidgetRef build(BuildContext& context) override;

  void registerField(FormFieldStateBase& field);
  void unregisterField(FormFieldStateBase& field);
  void fieldDidChange();

 private:
  void forceRebuild();
  std::vector<FormFieldStateBase*> _fields;
  int _generation = 0;
  bool _hasInteractedByUser = false;
};

template <class T>
class FormFieldState;

// A form field of a T. The field's look comes from its state's buildField (by default
// `builder`); its value starts at `initialValue`.
template <class T>
class FormField : public StatefulWidget {
 public:
  using Builder = std::function<WidgetRef(FormFieldState<T>&)>;
  using Validator = std::function<std::optional<QString>(const T&)>;
  explicit FormField(KeyRef key = nullptr) : StatefulWidget(std::move(key)) {}
  Builder builder;
  Validator validator;
  std::function<void(const T&)> onSaved;
  T initialValue{};
  bool enabled = true;
  AutovalidateMode autovalidateMode = AutovalidateMode::disabled;
  std::unique_ptr<StateBase> createState() const override { return std::make_unique<FormFieldState<T>>(); }
};

template <class T>
class FormFieldState : public FormFieldStateBase {
 public:
  const FormField<T>& widget() const { return static_cast<const FormField<T>&>(widgetBase()); }
  const T& value() const { return _value; }
  const std::optional<QString>& errorText() const { return _errorText; }
  bool hasError() const override { return _errorText.has_value(); }
  bool hasInteractedByUser() const override { return _interacted; }
  // Whether the validator accepts the value now (shows nothing).
  bool isValid() const { return !widget().validator || !widget().validator(_value); }

  // A user's change: the value and a rebuild, and the form is told.
  virtual void didChange(const T& value) {
    setState([&] {
      _value = value;
      _interacted = true;
    });
    if (_form) _form->fieldDidChange();
  }
  // The value without a rebuild (a controller that already shows it).
  void setValue(const T& value) { _value = value; }

  bool validate() override {
    setState([this] { runValidator(); });
    return !hasError();
  }
  void save() override {
    if (widget().onSaved) widget().onSaved(_value);
  }
  void reset() override {
    setState([this] {
      _value = widget().initialValue;
      _interacted = false;
      _errorText.reset();
    });
    if (_form) _form->fieldDidChange();
  }

  void initState() override { _value = widget().initialValue; }
  void deactivate() override {
    if (_form) _form->unregisterField(*this);
  }
  void dispose() override {
    if (_form) _form->unregisterField(*this);
  }
  WidgetRef build(BuildContext& context) override {
    FormState* form = Form::maybeOf(context);
    if (form != _form) {
      if (_form) _form->unregisterField(*this);
      if (form) form->registerField(*this);
    }
    if (widget().enabled) {
      const AutovalidateMode mode = widget().autovalidateMode;
      if (mode == AutovalidateMode::always || (mode == AutovalidateMode::onUserInteraction && _interacted) ||
          (form && form->autovalidates()))
        runValidator();
    }
    return buildField(context);
  }

 protected:
  virtual WidgetRef buildField(BuildContext&) { return widget().builder(*this); }

 private:
  void runValidator() { _errorText = widget().validator ? widget().validator(_value) : std::nullopt; }
  T _value{};
  std::optional<QString> _errorText;
  bool _interacted = false;
};

}  // namespace tk

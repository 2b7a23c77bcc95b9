#pragma once

// Global hot keys.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include <QList>
#include <QString>

#include "app/common/record.h"

namespace ov {

// The action of a global hot key.
enum class HotAction {
  start, view, mode, proxy, tun, ruleMode, globalMode, directMode, delayTest, updateProfiles,
  copyEnv, exit
};

// A modifier of a hot key.
enum class KeyboardModifier { alt, capsLock, control, fn, meta, shift };

template <>
struct EnumTraits<HotAction> {
  static constexpr std::string_view typeName = "HotAction";
  static constexpr std::array<EnumEntry<HotAction>, 12> entries{{
      {HotAction::start, "start", "start"},
      {HotAction::view, "view", "view"},
      {HotAction::mode, "mode", "mode"},
      {HotAction::proxy, "proxy", "proxy"},
      {HotAction::tun, "tun", "tun"},
      {HotAction::ruleMode, "ruleMode", "ruleMode"},
      {HotAction::globalMode, "globalMode", "globalMode"},
      {HotAction::directMode, "directMode", "directMode"},
      {HotAction::delayTest, "delayTest", "delayTest"},
      {HotAction::updateProfiles, "updateProfiles", "updateProfiles"},
      {HotAction::copyEnv, "copyEnv", "copyEnv"},
      {HotAction::exit, "exit", "exit"}}};
};

template <>
struct EnumTraits<KeyboardModifier> {
  static constexpr std::string_view typeName = "KeyboardModifier";
  static constexpr std::array<EnumEntry<KeyboardModifier>, 6> entries{{
      {KeyboardModifier::alt, "alt", "alt"},
      {KeyboardModifier::capsLock, "capsLock", "capsLock"},
      {KeyboardModifier::control, "control", "control"},
      {KeyboardModifier::fn, "fn", "fn"},
      {KeyboardModifier::meta, "meta", "meta"},
      {KeyboardModifier::shift, "shift", "shift"}}};
};

// The keyboard keys that count as the modifier, by key label ("Shift Left").
const QList<QString>& modifierKeys(KeyboardModifier modifier);

}  // namespace ov

#pragma once
#include "toolkit/widgets/basic.h"

namespace gallery {

// Keys of the parts a headless test inspects.
struct GalleryKeys {
  static tk::KeyRef card();
  static tk::KeyRef cardStrip();
  static tk::KeyRef cardTitle();
  static tk::KeyRef tiltedCard();
  static tk::KeyRef glass();
  static tk::KeyRef field();
  static tk::KeyRef greetButton();
  static tk::KeyRef clearButton();
  static tk::KeyRef greeting();
};

// An animated scene: gradient backdrop, shadowed cards with rounded clips and text, a card
// tilting in perspective, a superellipse badge, a frosted glass pane and a pulsing bar; below
// them a name field and two buttons that work by pointer and keyboard (Tab moves focus, Enter
// or Space presses, Enter in the field greets).
// The animation repeats every `period`; without `animate` the scene holds still.
tk::WidgetRef galleryScene(tk::Duration period = tk::Duration(2000000), bool animate = true);

}  // namespace gallery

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
};

// An animated scene: gradient backdrop, shadowed cards with rounded clips and text, a card
// tilting in perspective, a superellipse badge, a frosted glass pane and a pulsing bar.
// The animation repeats every `period`.
tk::WidgetRef galleryScene(tk::Duration period = tk::Duration(2000000));

}  // namespace gallery

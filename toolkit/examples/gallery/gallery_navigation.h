#pragma once
#include "toolkit/navigation/navigator.h"

namespace gallery {

// The gallery under a navigator: a home page with the animated scene beside a 10,000-row
// list; a detail page and a modal dialog can be pushed on top of it.
struct GalleryNavigation {
  static tk::KeyRef list();
  static tk::KeyRef detail();
  static tk::KeyRef dialog();
  static tk::KeyRef backButton();  // on the detail page
  static void pushDetail(tk::NavigatorState& navigator, int row);
  static void showDialog(tk::NavigatorState& navigator);
};

// With `demo`, pushes the detail page after 1.5 s and the dialog after 3 s of scheduler time.
// Escape, Alt+Left, the mouse's back button and the detail page's Back control pop the top route.
tk::WidgetRef galleryWithNavigation(bool demo = true);

}  // namespace gallery

#pragma once
// A stand-in for the desktop portal, run as a child of the test program: it owns
// org.freedesktop.portal.Desktop on the bus at `address`, answers FileChooser.OpenFile/SaveFile
// and OpenURI.OpenURI as a portal does (a request path from the caller's name and handle_token,
// then the Response signal), and prints each call it gets as one JSON line on stdout.
//
// `answer`: "uri:<uri>" (response 0 with that uri), "cancel" (1), "fail" (2), "spoof:<uri>" (a
// Response with file:///spoofed sent first from another bus name, then 0 with <uri>),
// "no-chooser" (FileChooser calls refused as an unknown method; OpenURI still taken).

namespace ov::testing {

inline constexpr char kFakePortalOption[] = "--fake-portal";
int runFakePortal(int argc, char** argv, const char* address, const char* answer);

}  // namespace ov::testing

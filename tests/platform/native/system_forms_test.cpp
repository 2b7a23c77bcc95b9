/*
 * Checks the desktop-facing helpers through the exact forms they read and write: Exec lines,
 * desktop entries, MIME defaults, proxy commands, tool output, icon files, socket paths, wire
 * counts and text encodings. Tests that need files point the code at a TempHome, and external
 * tools are replaced by command runners that answer from a lambda and keep the argument lists, so
 * expectations compare whole commands and whole files. The proxy tests also depend on
 * XDG_CURRENT_DESKTOP, which is process-wide, so each sets or clears it before it builds its
 * SystemProxy.
 */
#include "platform/native/app_icons.h"
#include "platform/native/desktop_integration.h"
#include "platform/native/desktop_paths.h"
#include "platform/native/device.h"
#include "platform/native/pipe_path.h"
#include "platform/native/system_proxy.h"
#include "platform/native/wire.h"
#include "platform/os/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace ovplat::native {
namespace {

namespace fs = std::filesystem;

struct TempHome {
  // mkdtemp writes the unique name over the X's, so the pattern has to be a modifiable string. The
  // folders named in paths are not created here; code under test meets a home where they are still
  // missing.
  TempHome() {
    std::string pattern = ::testing::TempDir() + "/ovnative-XXXXXX";
    root = ::mkdtemp(pattern.data());
    paths.configHome = root + "/config";
    paths.dataHome = root + "/data";
    paths.dataDirs = {root + "/share"};
    paths.appData = root + "/appdata";
  }
  ~TempHome() { fs::remove_all(root); }
  // A failed ASSERT_TRUE returns from this helper only: the test is marked failed, but its body
  // runs on.
  void write(const std::string& rel, const std::string& content) {
    fs::create_directories(fs::path(root + "/" + rel).parent_path());
    ASSERT_TRUE(writeFileAtomically(root + "/" + rel, content).ok());
  }
  std::string root;
  DesktopPaths paths;
};

CommandOutput ok(std::string out = {}) { return {0, std::move(out)}; }

TEST(ExecArguments, QuoteAndUnquoteRoundTrip) {
  struct Case {
    std::string argument;
    std::string written;
  };
  // Two layers of escaping meet here: quoting puts a backslash before a quote or dollar sign, and
  // the entry's string rules double that backslash. A percent sign is doubled because it would
  // otherwise start a field code, and needs no quotes.
  const Case cases[] = {
      {"/opt/ov/OstrelVeltra", "/opt/ov/OstrelVeltra"},
      {"/opt/Ostrel Veltra/ov", "\"/opt/Ostrel Veltra/ov\""},
      {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
      {"/opt/$HOME", "\"/opt/\\\\$HOME\""},
      {"/opt/100%", "/opt/100%%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoteExecArgument(c.argument), c.written) << c.argument;
    // The appended field code must not leak into the program path that is read back.
    EXPECT_EQ(firstExecArgument(c.written + " %u"), c.argument) << c.written;
  }
  // A quote that never closes yields an empty string, not a partial path.
  EXPECT_EQ(firstExecArgument("\"/unterminated"), "");
  EXPECT_EQ(desktopEntryValue("[Other]\nExec=x\n[Desktop Entry]\nExec = y z\n", "Exec"), "y z");
}

TEST(DesktopIntegration, AutostartIgnoresHiddenEntriesAndOtherPrograms) {
  TempHome home;
  FakeCommandRunner commands([](const auto&) { return ok(); });
  DesktopIntegration desktop(commands, home.paths);
  ASSERT_TRUE(desktop.setAutostart("OstrelVeltra", "Ostrel Veltra", "/opt/ov/OstrelVeltra", true));
  EXPECT_TRUE(desktop.isAutostartEnabled("OstrelVeltra", "/opt/ov/OstrelVeltra"));
  // Same program and same file, but Hidden=true counts as a deleted entry, so the file's existence
  // alone must not read as enabled.
  home.write("config/autostart/OstrelVeltra.desktop", "[Desktop Entry]\nExec=/opt/ov/OstrelVeltra\nHidden=true\n");
  EXPECT_FALSE(desktop.isAutostartEnabled("OstrelVeltra", "/opt/ov/OstrelVeltra"));
  // The id becomes a file name, so one that would leave the autostart folder is refused.
  EXPECT_FALSE(desktop.setAutostart("../escape", "x", "/opt/ov/OstrelVeltra", true));
  EXPECT_TRUE(desktop.setAutostart("OstrelVeltra", "x", "/opt/ov/OstrelVeltra", false));
  EXPECT_TRUE(desktop.setAutostart("OstrelVeltra", "x", "/opt/ov/OstrelVeltra", false));  // already absent
}

TEST(DesktopIntegration, SchemeDefaultGoesThroughXdgMimeWhereInstalled) {
  TempHome home;
  FakeCommandRunner commands([](const auto&) { return ok(); });
  DesktopIntegration desktop(commands, home.paths);
  EXPECT_TRUE(desktop.registerUrlScheme("harbex", "/opt/ov/OstrelVeltra"));
  ASSERT_EQ(commands.commands.size(), 1u);
  EXPECT_EQ(commands.commands[0], (std::vector<std::string>{"xdg-mime", "default", "ostrel-veltra-harbex.desktop", "x-scheme-handler/harbex"}));
  // The fake runner writes nothing, so this file could only come from the library, which must
  // leave it to xdg-mime where that tool works.
  EXPECT_FALSE(fs::exists(home.paths.configHome + "/mimeapps.list"));

  // A tool that runs and exits with 4 is a failure; the next test covers a tool that cannot be
  // started at all.
  FakeCommandRunner failing([](const auto&) { return CommandOutput{4, "boom"}; });
  EXPECT_FALSE(DesktopIntegration(failing, home.paths).registerUrlScheme("clash", "/opt/ov/OstrelVeltra"));
}

TEST(DesktopIntegration, WithoutXdgMimeTheDefaultReplacesAnOlderOne) {
  TempHome home;
  home.write("config/mimeapps.list", "[Added Associations]\nx-scheme-handler/clash=a.desktop\n[Default Applications]\n"
                                     "x-scheme-handler/clash=old.desktop\ntext/plain=editor.desktop\n");
  // Fails to start with ENOENT instead of returning an exit status, which is what leads to editing
  // mimeapps.list directly.
  struct Missing final : CommandRunner {
    Result<CommandOutput> run(const std::vector<std::string>&) override { return Error::fromOs(ENOENT); }
  } missing;
  DesktopIntegration desktop(missing, home.paths);
  EXPECT_TRUE(desktop.registerUrlScheme("clash", "/opt/ov/OstrelVeltra"));
  // Only the line under Default Applications changes. The same key under Added Associations, the
  // other entries and their order stay as they were.
  EXPECT_EQ(readWholeFile(home.paths.configHome + "/mimeapps.list").value(),
            "[Added Associations]\nx-scheme-handler/clash=a.desktop\n[Default Applications]\n"
            "x-scheme-handler/clash=ostrel-veltra-clash.desktop\ntext/plain=editor.desktop\n");
}

TEST(SystemProxy, GnomeSettingsAndTheStateFile) {
  TempHome home;
  ::unsetenv("XDG_CURRENT_DESKTOP");
  FakeCommandRunner gnome([](const auto&) { return ok("'none'"); });
  SystemProxy proxy(gnome, home.paths);
  ASSERT_TRUE(proxy.start(7890, {"localhost", "10.0.0.0/8"}, std::nullopt));
  using V = std::vector<std::string>;
  // A reference, so it also sees the commands that stop() adds later.
  const auto& c = gnome.commands;
  // Values are written as gsettings parses them: strings carry their own single quotes, numbers
  // none, and lists are bracketed.
  EXPECT_NE(std::find(c.begin(), c.end(), V{"gsettings", "set", "org.gnome.system.proxy.http", "host", "'127.0.0.1'"}), c.end());
  EXPECT_NE(std::find(c.begin(), c.end(), V{"gsettings", "set", "org.gnome.system.proxy.socks", "port", "7890"}), c.end());
  EXPECT_NE(std::find(c.begin(), c.end(), V{"gsettings", "set", "org.gnome.system.proxy", "ignore-hosts", "['localhost', '10.0.0.0/8']"}), c.end());
  // The mode must come last, so that the hosts, ports and exceptions are in place when the desktop
  // switches to them.
  EXPECT_EQ(c.back(), (V{"gsettings", "set", "org.gnome.system.proxy", "mode", "'manual'"}));
  EXPECT_EQ(proxy.read(), (SystemProxyState{"gnome", 7890, {"localhost", "10.0.0.0/8"}, ""}));
  ASSERT_TRUE(proxy.stop());
  EXPECT_EQ(c.back(), (V{"gsettings", "set", "org.gnome.system.proxy", "mode", "'none'"}));
  EXPECT_EQ(proxy.read(), std::nullopt);
}

TEST(SystemProxy, KdeWithAPacScriptAndFailuresReportFalse) {
  TempHome home;
  ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  // Status 127 is what a shell gives for a command not found; the KDE 6 tool is thus absent and
  // its predecessor must be used.
  FakeCommandRunner kde([](const std::vector<std::string>& argv) {
    return argv[0] == "kwriteconfig6" ? CommandOutput{127, ""} : ok();
  });
  SystemProxy proxy(kde, home.paths);
  ASSERT_TRUE(proxy.start(7891, {}, std::string("function FindProxyForURL(u, h) { return 'DIRECT'; }")));
  ::unsetenv("XDG_CURRENT_DESKTOP");
  EXPECT_EQ(kde.commands.back(),
            (std::vector<std::string>{"kwriteconfig5", "--file", "kioslaverc", "--group", "Proxy Settings", "--key", "ProxyType", "2"}));
  EXPECT_EQ(proxy.read()->pacFile, proxy.pacFile());
  EXPECT_EQ(readWholeFile(proxy.pacFile()).value(), "function FindProxyForURL(u, h) { return 'DIRECT'; }");

  // Lookups succeed while other commands exit with 1, so start() gets as far as writing settings
  // and fails there.
  FakeCommandRunner broken([](const std::vector<std::string>& argv) {
    return argv[1] == "get" ? ok() : CommandOutput{1, "no"};
  });
  SystemProxy failing(broken, home.paths);
  EXPECT_FALSE(failing.start(7890, {}, std::nullopt));
  EXPECT_EQ(failing.read()->port, 7890u);  // still readable back, so a stop can undo it
}

TEST(Device, NmcliOutput) {
  struct Case {
    std::string output;
    std::optional<std::string> ssid;
  };
  // Fields are separated by a colon, and a colon or backslash inside a name is escaped with a
  // backslash. An active network with an empty name counts as none.
  const Case cases[] = {
      {"no:Neighbour\nyes:Home Net\n", "Home Net"},
      {"yes:a\\:b\\\\c\n", "a:b\\c"},
      {"no:Other\n", std::nullopt},
      {"", std::nullopt},
      {"yes:\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseActiveSsid(c.output), c.ssid) << c.output;

  FakeCommandRunner failing([](const auto&) { return CommandOutput{8, "Error: NetworkManager is not running."}; });
  auto ssid = currentWifiSsid(failing);
  ASSERT_FALSE(ssid.ok());
  // A failed command is an error that carries the tool's own words, distinct from having no active
  // network.
  EXPECT_NE(ssid.error().text().find("NetworkManager is not running"), std::string::npos);
}

TEST(Device, FontFamiliesAreSortedOnce) {
  FakeCommandRunner fc([](const auto&) { return ok("Noto Serif\nNoto Sans\nNoto Serif\n\n"); });
  EXPECT_EQ(systemFontFamilies(fc).value(), (std::vector<std::string>{"Noto Sans", "Noto Serif"}));
}

TEST(AppIcons, TheDesktopEntryNamesTheIconAndTheClosestSizeWins) {
  TempHome home;
  home.write("data/applications/foo.desktop", "[Desktop Entry]\nExec=/opt/foo/bin/foo %U\nIcon=foo-icon\n");
  home.write("share/icons/hicolor/32x32/apps/foo-icon.png", "png32");
  home.write("share/icons/hicolor/64x64/apps/foo-icon.png", "png64");
  home.write("share/icons/hicolor/256x256/apps/foo-icon.png", "png256");
  home.write("share/pixmaps/bar.png", "bar");
  const std::string cache = home.root + "/cache/app_icons";
  // 32 and 64 are both 16 away from the wanted 48, and the larger one wins. For 512 nothing is
  // large enough, so 256 is the closest.
  auto icon = appIconFile(home.paths, "/opt/foo/bin/foo", 48, cache);
  ASSERT_TRUE(icon.ok());
  ASSERT_TRUE(icon->has_value());
  // The cached name carries the requested size, 48, although the bytes are those of the 64 pixel
  // file.
  EXPECT_EQ(**icon, cache + "/foo-icon_48.png");
  EXPECT_EQ(readWholeFile(**icon).value(), "png64");
  EXPECT_EQ(readWholeFile(appIconFile(home.paths, "/opt/foo/bin/foo", 512, cache).value().value()).value(), "png256");
  // No entry: the program's own name, found in pixmaps.
  EXPECT_EQ(readWholeFile(appIconFile(home.paths, "/usr/bin/bar", 16, cache).value().value()).value(), "bar");
  // An unknown program is a success without a value, not an error.
  EXPECT_EQ(appIconFile(home.paths, "/usr/bin/unknown", 16, cache).value(), std::nullopt);
}

TEST(PipePath, NamesBecomeSocketsInThePrivateFolder) {
  EXPECT_EQ(pipeFolder("/run/user/1000", 1000), "/run/user/1000/ostrel-veltra");
  // Without an absolute runtime folder the path falls back to /tmp, with the user id in the name
  // to keep users apart.
  EXPECT_EQ(pipeFolder("", 1000), "/tmp/ostrel-veltra-1000");
  EXPECT_EQ(pipeFolder("relative", 7), "/tmp/ostrel-veltra-7");
  const std::string hex32(32, 'a');
  EXPECT_EQ(pipeSocketPath("\\\\.\\pipe\\HarbexCore_" + hex32, "/run/user/1000/ostrel-veltra").value(),
            "/run/user/1000/ostrel-veltra/HarbexCore_" + hex32 + ".sock");
  for (const char* bad : {"", "\\\\.\\pipe\\", "\\\\.\\pipe\\..", "\\\\.\\pipe\\a/b", "\\\\.\\pipe\\a b"})
    EXPECT_FALSE(pipeSocketPath(bad, "/tmp/x").ok()) << bad;
  // 101 bytes of folder, a slash, the one-letter name and ".sock" make 108, one more than a Linux
  // socket address holds beside its terminating zero.
  EXPECT_FALSE(pipeSocketPath("x", std::string(101, 'd')).ok());
}

TEST(PipePath, PrivateFolderIsTightenedAndLinksRefused) {
  TempHome home;
  const std::string folder = home.root + "/pipes";
  ASSERT_TRUE(ensurePrivateFolder(folder).ok());
  ::chmod(folder.c_str(), 0755);
  // The folder exists by now with mode 0755, so this call has to tighten it, not merely create it.
  ASSERT_TRUE(ensurePrivateFolder(folder).ok());
  struct stat st {};
  ::stat(folder.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string link = home.root + "/link";
  ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
  // The link's target is a folder that was just accepted, so the refusal is about the link itself.
  EXPECT_FALSE(ensurePrivateFolder(link).ok());
}

TEST(NativeWire, RequestCountsAreCheckedAgainstTheBytesLeft) {
  // As a signed count this is -1, as an unsigned one about four billion; neither may be used as a
  // length.
  const uint8_t negative[] = {0xff, 0xff, 0xff, 0xff};
  const uint8_t oversized[] = {0x05, 0, 0, 0, 'a', 'b'};
  // The length is right, but 0x80 is a continuation byte and cannot begin a character.
  const uint8_t badUtf8[] = {0x01, 0, 0, 0, 0x80};
  // Two texts are announced, yet the four bytes left hold just one empty text, whose length field
  // alone takes four.
  const uint8_t listTooLong[] = {0x02, 0, 0, 0, 0, 0, 0, 0};
  WireIn a(negative, sizeof negative);
  EXPECT_THROW(a.bytes(), WireError);
  WireIn b(oversized, sizeof oversized);
  EXPECT_THROW(b.text(), WireError);
  WireIn c(badUtf8, sizeof badUtf8);
  EXPECT_THROW(c.text(), WireError);
  WireIn d(listTooLong, sizeof listTooLong);
  EXPECT_THROW(d.texts(), WireError);
}

TEST(Transcode, StrictAndLossy) {
  EXPECT_EQ(transcodeToUtf8("\xa4\xa2", "EUC-JP", false), std::optional<std::string>("\xe3\x81\x82"));
  EXPECT_EQ(transcodeToUtf8("\xff", "UTF-8", false), std::nullopt);
  // Lossy mode puts U+FFFD in place of the bad byte.
  EXPECT_EQ(transcodeToUtf8("\xff", "UTF-8", true), std::optional<std::string>("\xef\xbf\xbd"));
  // An unknown encoding has no lossy answer, so even that mode returns no value.
  EXPECT_EQ(transcodeToUtf8("x", "bogus-label", true), std::nullopt);
}

}  // namespace
}  // namespace ovplat::native

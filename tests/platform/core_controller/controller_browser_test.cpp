// A dashboard page in a real browser against the external controller: Debian's chromium,
// headless, shows a page of the test's own (dashboard.html) served from a loopback port that
// external-controller-cors lists, and the same page from a port it does not list. The page's
// result is read through chromium's DevTools endpoint (page_result.py).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "controller_fixture.h"

namespace ovcoretest {
namespace {

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr int kPageSeconds = 90;

// Chromium showing `url`, in a process group of its own (its helpers in it too), so that all of
// it ends by the group's id. Its own profile folder under `dir`; its log in `dir`/chromium.log.
class HeadlessChromium {
public:
  HeadlessChromium(const TempDir& dir, const std::string& name, const std::string& url, uint16_t devtoolsPort) {
    std::vector<std::string> argv = {kChromium, "--headless=new",
                                     // The page is the test's own; as root chromium runs only so.
                                     "--no-sandbox", "--user-data-dir=" + dir.path + "/" + name,
                                     "--remote-debugging-port=" + std::to_string(devtoolsPort), "--no-first-run",
                                     "--no-default-browser-check", "--disable-gpu", "--disable-dev-shm-usage",
                                     "--disable-extensions", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync",
                                     // Anything not on loopback would go to a closed port: nothing leaves the machine.
                                     "--proxy-server=http://127.0.0.1:9", url};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const std::string log = dir.path + "/" + name + ".log";
    _pid = fork();
    if (_pid == 0) {
      setpgid(0, 0);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(out, 2);
      execv(args[0], args.data());
      _exit(127);
    }
    if (_pid > 0) setpgid(_pid, _pid);  // also here: the group exists before any kill
  }
  ~HeadlessChromium() {
    if (_pid <= 0) return;
    kill(-_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
  }
  HeadlessChromium(const HeadlessChromium&) = delete;
  HeadlessChromium& operator=(const HeadlessChromium&) = delete;

private:
  pid_t _pid = -1;
};

class ControllerBrowserTest : public ControllerTest {
public:
  // A loopback HTTP server (Debian's python3) for the page's folder, ended by pid.
  Process pageServer(uint16_t at) {
    return Process({"/bin/sh", "-c", "exec /usr/bin/python3 -m http.server \"$0\" --bind 127.0.0.1 --directory \"$1\" >/dev/null 2>&1",
                    std::to_string(at), site.path},
                   at);
  }
  // What the dashboard, loaded from `pagePort`, got: {"proxies", "select", "traffic"}.
  Json dashboardFrom(uint16_t pagePort, const std::string& name) {
    const uint16_t devtools = freePort();
    const HeadlessChromium browser(dir, name,
                                   "http://127.0.0.1:" + std::to_string(pagePort) + "/dashboard.html#port=" +
                                       std::to_string(controllerPort) + "&secret=" + kSecret,
                                   devtools);
    const std::string got = programOutput({"/usr/bin/python3", std::string(OV_TEST_SOURCE_DIR) + "/page_result.py",
                                           std::to_string(devtools), std::to_string(kPageSeconds)});
    return Json::parse(got, nullptr, false);
  }
  void SetUp() override {
    ControllerTest::SetUp();
    ASSERT_EQ(access(kChromium, X_OK), 0) << "chromium is not installed (scripts/install-deps installs it)";
    std::ifstream page(std::string(OV_TEST_SOURCE_DIR) + "/dashboard.html");
    std::stringstream text;
    text << page.rdbuf();
    site.write("dashboard.html", text.str());
  }
  TempDir site;
};

TEST_F(ControllerBrowserTest, AListedPagesDashboardWorksAndTheSamePageElsewhereIsRefused) {
  const uint16_t listedPort = freePort(), otherPort = freePort();
  start(kSecret, "external-controller-cors: {allow-origins: [\"http://127.0.0.1:" + std::to_string(listedPort) + "\"]}\n");
  const Process listedSite = pageServer(listedPort);
  const Process otherSite = pageServer(otherPort);

  EXPECT_EQ(dashboardFrom(listedPort, "listed"), (Json{{"proxies", "200 a,b"}, {"select", "204"}, {"traffic", "down,up"}}));
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["pick"]["now"], "b");

  pipe.result("proxy.select", {{"group-name", "pick"}, {"proxy-name", "a"}});
  EXPECT_EQ(dashboardFrom(otherPort, "other"), (Json{{"proxies", "refused"}, {"select", "refused"}, {"traffic", "refused"}}));
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["pick"]["now"], "a");
}

}  // namespace
}  // namespace ovcoretest

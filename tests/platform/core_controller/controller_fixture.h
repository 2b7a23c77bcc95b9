#pragma once

// A core with its external controller on a free loopback port, and its clients: curl for one
// request, the answer's status, headers and body.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_fixture.h"

namespace ovcoretest {

// The secret the tests' controllers are given, as a client presents it.
inline const std::string kSecret = "s3cret";
inline const std::string kBearer = "Authorization: Bearer " + kSecret;
// The pages external-controller-cors lists; of the entries written, only those that name one
// page's origin count ("*", "null" and an entry with a path are left out).
inline const std::string kListed = "http://127.0.0.1:8080";
inline const std::string kCors =
    "external-controller-cors:\n"
    "  allow-origins: [\"" + kListed + "\", \"HTTPS://Dash.Example.test/\", \"*\", \"null\", \"http://127.0.0.1:8081/ui\"]\n";

class ControllerTest : public CoreTest {
public:
  // `extra`: more top-level keys, before the rules.
  void start(const std::string& secret, const std::string& extra = "") {
    controllerPort = freePort();
    setup("log-level: info\nexternal-controller: 127.0.0.1:" + std::to_string(controllerPort) + "\n" +
          (secret.empty() ? "" : "secret: " + secret + "\n") +
          "proxies:\n"
          "  - {name: a, type: socks5, server: 127.0.0.1, port: 9}\n"
          "  - {name: b, type: socks5, server: 127.0.0.1, port: 9}\n"
          "proxy-groups:\n  - {name: pick, type: select, proxies: [a, b]}\n" + extra +
          "rules:\n  - DOMAIN,gone.test,REJECT\n  - MATCH,DIRECT\n");
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(controllerPort) + path; }
  // "<status line, headers and body>\n<status>" of one request (status 0: closed unanswered).
  std::string curl(const std::string& method, const std::string& path, const std::vector<std::string>& headers,
                   const std::string& body = "") {
    return curlAt("127.0.0.1", controllerPort, method, path, headers, body);
  }
  static std::string curlAt(const std::string& host, uint16_t port, const std::string& method, const std::string& path,
                            const std::vector<std::string>& headers, const std::string& body = "") {
    std::vector<std::string> argv = {"curl", "-s", "-i", "--noproxy", "*", "--max-time", "10", "-X", method, "-w", "\n%{http_code}"};
    for (const auto& h : headers) argv.insert(argv.end(), {"-H", h});
    if (!body.empty()) argv.insert(argv.end(), {"--data-binary", body});
    argv.push_back("http://" + host + ":" + std::to_string(port) + path);
    return programOutput(argv);
  }
  static int status(const std::string& answer) {
    const size_t cut = answer.rfind('\n');
    return cut == std::string::npos ? -1 : std::atoi(answer.c_str() + cut + 1);
  }
  static Json body(const std::string& answer) {
    const size_t start = answer.find("\r\n\r\n");
    const size_t end = answer.rfind('\n');
    if (start == std::string::npos || end <= start) return nullptr;
    return Json::parse(answer.substr(start + 4, end - start - 4), nullptr, false);
  }
  // The value of the answer's header `name` (as the controller writes its names); "-" when absent.
  static std::string header(const std::string& answer, const std::string& name) {
    const size_t at = answer.find("\r\n" + name + ": ");
    if (at == std::string::npos || at > answer.find("\r\n\r\n")) return "-";
    const size_t start = at + name.size() + 4;
    return answer.substr(start, answer.find("\r\n", start) - start);
  }
  uint16_t controllerPort = 0;
};

}  // namespace ovcoretest

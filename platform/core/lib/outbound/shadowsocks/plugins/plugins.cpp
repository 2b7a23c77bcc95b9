/*
 * Matches a proxy's plugin name to its implementation, reads the plugin's options from YAML and
 * explains why a proxy cannot be carried. One table ties each name to its checks and its way of
 * opening a stream, so callers need not know the plugins apart. Refusals come back as text, empty
 * for acceptance, whereas malformed YAML throws. The options have to be read before the checks,
 * which look at the parsed fields.
 */
#include "platform/core/lib/outbound/shadowsocks/plugins/plugins.h"

#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/kcptun.h"
#include "platform/core/lib/outbound/shadowsocks/plugins/obfs.h"
#include "platform/core/lib/outbound/shadowsocks/plugins/v2ray_plugin.h"

namespace ovplat::core {

namespace {

namespace asio = boost::asio;
using yaml_read::at;
using yaml_read::scalar;

std::string obfsRefusal(const ProxyDef& p, const std::string& of) {
  const std::string& mode = p.pluginOpts.mode;
  if (mode == "http" || mode == "tls") return {};
  if (mode.empty()) return "obfs" + of + " needs a mode (http or tls)";
  return "obfs mode \"" + mode + "\"" + of + " is not spoken (http or tls)";
}

// Relies on obfsRefusal() having accepted the mode, since anything other than "tls" is treated as
// http here.
asio::awaitable<void> openObfs(StreamStack& stack, asio::ip::tcp::socket&, const ProxyDef& p) {
  ObfsOptions o;
  o.mode = p.pluginOpts.mode == "tls" ? ObfsMode::tls : ObfsMode::http;
  o.host = p.pluginOpts.host.empty() ? p.server : p.pluginOpts.host;
  o.port = p.port;
  // The new layer keeps a reference to the one beneath it, so that layer must outlive it.
  stack.push(std::make_unique<ObfsStream>(stack.top(), std::move(o)));
  co_return;
}

std::string v2rayPluginRefusal(const ProxyDef& p, const std::string& of) {
  const ProxyDef::PluginOptions& o = p.pluginOpts;
  // An empty mode is accepted as websocket.
  if (!o.mode.empty() && o.mode != "websocket") return "v2ray-plugin mode \"" + o.mode + "\"" + of + " is not spoken (websocket)";
  if (!o.unspoken.empty()) return "v2ray-plugin " + o.unspoken + of + " is not spoken";
  return {};
}

std::string kcptunRefusal(const ProxyDef& p, const std::string& of) {
  std::string why;
  // Only the verdict is used here; the parsed options are dropped.
  if (kcptun::readOptions(p.pluginOpts, why)) return {};
  return "kcptun" + of + ": " + why;
}

// A working entry has a refusal check and either open or connect; one with an unbuilt reason has
// no functions, so that reason must be looked at before any call.
const SsPlugin kPlugins[] = {
    {.name = "obfs", .refusal = obfsRefusal, .open = openObfs},
    {.name = "v2ray-plugin", .refusal = v2rayPluginRefusal, .open = openV2rayPlugin},
    {.name = "kcptun", .refusal = kcptunRefusal, .connect = kcptun::connect,
     .udpRefusal = "its KCP takes the server's UDP port"},
    {.name = "gost-plugin", .unbuilt = "no server of it is packaged for Debian to check a client against"},
    {.name = "shadow-tls", .unbuilt = "it needs a ClientHello of the core's own making (version 3), which the TLS library does not give"},
    {.name = "restls", .unbuilt = "it rewrites the TLS handshake's records, which the TLS library does not let the core do"},
    {.name = "jls", .unbuilt = "it hides its key in the ClientHello's random, which the TLS library does not let the core set"},
};

}  // namespace

// The result points into a static table, so it stays valid and nobody frees it. Names are compared
// exactly, including case.
const SsPlugin* findSsPlugin(std::string_view name) {
  // The share links' names of simple-obfs.
  if (name == "obfs-local" || name == "simple-obfs") name = "obfs";
  for (const SsPlugin& plugin : kPlugins)
    if (plugin.name == name) return &plugin;
  return nullptr;
}

std::string ssPluginRefusal(const ProxyDef& p) {
  if (p.plugin.empty()) return {};
  // Starts with a space so that it can be put straight behind a word in the messages.
  const std::string of = " of " + p.name;
  const SsPlugin* plugin = findSsPlugin(p.plugin);
  if (!plugin) return "shadowsocks plugin \"" + p.plugin + "\"" + of + " is not supported";
  // The name shown is the one the user wrote, which may be an alias of the table's.
  if (!plugin->unbuilt.empty()) return "shadowsocks plugin \"" + p.plugin + "\"" + of + " is not spoken: " + std::string(plugin->unbuilt);
  return plugin->refusal ? plugin->refusal(p, of) : std::string();
}

void readSsPluginOptions(const yaml_read::Fields& field, ProxyDef& p) {
  const YAML::Node opts = field["plugin-opts"];
  if (!opts || opts.IsNull()) return;
  if (!opts.IsMap()) throw ConfigError("proxy \"" + p.name + "\": plugin-opts must be a mapping" + at(opts));
  const yaml_read::Fields o(opts);
  ProxyDef::PluginOptions& into = p.pluginOpts;
  // A missing key leaves the value as it was, whereas flag() below reads a missing key as false.
  auto text = [&](const char* key, std::string& value) {
    if (o[key]) value = scalar<std::string>(o[key], std::string("proxy plugin-opts ") + key);
  };
  auto flag = [&](const char* key) { return o[key] && scalar<bool>(o[key], std::string("proxy plugin-opts ") + key); };
  text("mode", into.mode);
  text("host", into.host);
  text("path", into.path);
  into.tls = flag("tls");
  into.skipCertVerify = flag("skip-cert-verify");
  // Stored only when written, because openV2rayPlugin() takes an unset mux as on and must tell it
  // from an explicit false.
  if (o["mux"]) into.mux = flag("mux");
  if (const YAML::Node headers = o["headers"]; headers && !headers.IsNull()) {
    if (!headers.IsMap()) throw ConfigError("proxy \"" + p.name + "\": plugin-opts headers must be a mapping" + at(headers));
    for (const auto& entry : headers)
      into.headers.emplace_back(scalar<std::string>(entry.first, "plugin-opts header"), scalar<std::string>(entry.second, "plugin-opts header"));
  }
  // Keeps the text of each scalar option by its key, including those already read into fields
  // above. Nested values such as headers are left out.
  for (const auto& entry : opts)
    if (entry.second.IsScalar()) into.values[scalar<std::string>(entry.first, "plugin-opts key")] = entry.second.Scalar();
  // The mere presence of fingerprint counts, whatever its value, while v2ray-http-upgrade counts
  // only when true. Nothing is refused here: v2rayPluginRefusal() reports it, so the other
  // plugins' checks in this table ignore these keys.
  if (o["fingerprint"]) into.unspoken = "fingerprint";
  else if (flag("v2ray-http-upgrade")) into.unspoken = "v2ray-http-upgrade";
}

}  // namespace ovplat::core

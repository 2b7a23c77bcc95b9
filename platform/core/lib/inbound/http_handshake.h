#pragma once

// The mixed port's HTTP side: an HTTP CONNECT tunnel or a plain request proxied, its head read
// strictly (http_head), its credentials checked in the source's turn. The Session members it
// defines are declared in mixed_session.h; here, the authority forms it reads and writes.

#include <cstdint>
#include <string>
#include <string_view>

namespace ovplat::core::mixed {

// host:port, [v6]:port or a bare host with the default port. False when malformed.
bool splitAuthority(std::string_view authority, uint16_t defaultPort, std::string& host, uint16_t& port);
std::string authorityText(const std::string& host, uint16_t port);

}  // namespace ovplat::core::mixed

#pragma once

#include <string>

namespace ovplat::core {

// A destination as VMess and VLESS request heads carry it: 1 and four bytes for IPv4, 3 and
// sixteen for IPv6, else 2, a length byte and the name. Throws std::invalid_argument for a name
// that is empty or longer than 255 bytes.
std::string destinationAddress(const std::string& host);

}  // namespace ovplat::core

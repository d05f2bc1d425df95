// Host file names for DOS names: DOS names are bytes of code page 437, host names UTF-8. A
// name with bytes 80h and above becomes the UTF-8 of those characters, and a host name
// comes back to the same bytes, so names round-trip.
#pragma once

#include <string>
#include <string_view>

namespace pc::dos {

// The host name for a DOS name component: ASCII lower-cased, bytes 80h-FFh as UTF-8.
std::string HostNameOf(std::string_view dos_name);
// The DOS bytes of a host name: ASCII upper-cased, UTF-8 of code page 437 characters as their
// bytes; any other byte or character becomes "?", which no DOS name may hold.
std::string DosBytesOf(std::string_view host_name);

}  // namespace pc::dos

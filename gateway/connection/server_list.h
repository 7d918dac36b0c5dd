// The address part of a connection URL may name several servers of one
// cluster, "h1:p1,h2:p2,h3:p3"; the platform tries them in that order.
#pragma once

#include <string>
#include <string_view>

namespace morva {

// The address part of a URL: the text after "://" up to the first ';'.
std::string_view urlAddress(std::string_view url);

// True when the address lists more than one server.
bool isServerList(std::string_view address);

// Checks a list "host:port[,host:port...]": every item a host name or
// address (letters, digits, '.', '-', '_') and a port 1..65535 in decimal
// digits, nothing else, no empty item.  False with the reason in `why`.
bool checkServerList(std::string_view address, std::string &why);

} // namespace morva

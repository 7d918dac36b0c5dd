// The password of a platform login, checked by the router itself: a short
// connection of its own signs in with the user and password, over the same
// servers and TLS as the platform connection, and ends.  So the password
// goes to the router only, as the router's own credentials, and never into
// a message that another client could receive.
#pragma once

#include <cstdint>
#include <string>

#include "mq/connect_settings.h"

namespace w6::mq {

// W6ERR_OK when the router admits `user` with `password`;
// W6ERR_MQ_LOGIN_FAILED when it refuses them; W6ERR_MQ_CONNECT_FAILED when
// it cannot be reached within the connection's time-out.
uint32_t checkRouterLogin(const ConnectSettings &connection, const std::string &user, const std::string &password);

} // namespace w6::mq

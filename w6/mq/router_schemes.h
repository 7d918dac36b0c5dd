// Schemes kept in the router: a key/value bucket per repository, the
// scheme's name as key and its ini text as value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "w6sys.h"

namespace w6::mq {

// Reads the text of scheme `name` of `repository` through `conn`, waiting
// at most `timeoutMs`.  W6ERR_SCHEME_NOT_FOUND when the repository or the
// scheme is missing, W6ERR_SCHEME_BAD_URL for names that cannot be a bucket
// or a key, W6ERR_MQ_NOT_CONNECTED or W6ERR_MQ_TIMEOUT when the router does
// not answer.
uint32_t readRouterScheme(W6HCONN conn, std::string_view repository, std::string_view name, uint32_t timeoutMs,
                          std::string &text);

// Bucket names: letters, digits, '_' and '-'.  Keys also '.', '/' and '=',
// not at either end a '.'.
bool validRepositoryName(std::string_view name);
bool validSchemeKey(std::string_view key);

} // namespace w6::mq

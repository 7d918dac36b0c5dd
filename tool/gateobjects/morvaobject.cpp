#include "morvaobject.h"

namespace glintor {

tMorvaObject::tMorvaObject(std::string url) : env_(tMorvaEnv::Acquire()), url_(std::move(url)) {}

std::string tMorvaObject::GetProtocol() const
{
    const size_t end = url_.find("://");
    return end == std::string::npos ? std::string() : url_.substr(0, end);
}

} // namespace glintor

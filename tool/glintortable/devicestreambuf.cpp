/*
 * Passes stream output on to a QIODevice: the put area fills first, then overflow, sync or the
 * destructor empties it through flushBuffer, and one short write makes Good() false for the
 * buffer's remaining life.
 */
#include "devicestreambuf.h"

namespace glintor {

DeviceStreamBuf::DeviceStreamBuf(QIODevice &device) : device_(device)
{
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DeviceStreamBuf::~DeviceStreamBuf()
{
    flushBuffer();
}

bool DeviceStreamBuf::flushBuffer()
{
    const qint64 pending = pptr() - pbase();
    if (pending > 0 && device_.write(pbase(), pending) != pending)
        good_ = false;
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return good_;
}

DeviceStreamBuf::int_type DeviceStreamBuf::overflow(int_type ch)
{
    if (!flushBuffer())
        return traits_type::eof();
    // An eof argument asks for a flush only; otherwise the emptied buffer has room.
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int DeviceStreamBuf::sync()
{
    return flushBuffer() ? 0 : -1;
}

} // namespace glintor

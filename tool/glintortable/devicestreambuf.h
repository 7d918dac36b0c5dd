// A std::streambuf that writes through to a QIODevice in 64 KiB pieces, so
// a table of a million rows is exported without holding its text in memory.
#pragma once

#include <QIODevice>

#include <array>
#include <streambuf>

namespace glintor {

class DeviceStreamBuf : public std::streambuf {
public:
    explicit DeviceStreamBuf(QIODevice &device);
    ~DeviceStreamBuf() override;
    DeviceStreamBuf(const DeviceStreamBuf &) = delete;
    DeviceStreamBuf &operator=(const DeviceStreamBuf &) = delete;

    // Whether every byte so far reached the device.
    bool Good() const { return good_; }

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    bool flushBuffer();

    QIODevice &device_;
    std::array<char, 65536> buffer_;
    bool good_ = true;
};

} // namespace glintor

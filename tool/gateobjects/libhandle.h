// A library object's handle together with the calls the wrappers' lifecycle
// makes on it, so that each wrapper names its kind's functions once instead
// of wrapping each of them by hand.
#pragma once

#include <morva.h>

#include <cstdint>

namespace glintor {

// What the lifecycle (NewHandle, Open, Step, Close, FreeHandle) needs of a
// wrapped library object, whatever its kind.
class tLibObject {
public:
    virtual bool Exists() const = 0;
    // The handle is gone afterwards whatever the library said.
    virtual uint32_t Destroy() = 0;
    virtual uint32_t Open(const char *params) = 0;
    virtual uint32_t Close() = 0;
    virtual uint32_t State(uint32_t *state) = 0;

protected:
    ~tLibObject() = default;
};

template <typename Handle>
class tLibHandle final : public tLibObject {
public:
    // The library functions of one kind of object.
    struct Calls {
        uint32_t (*destroy)(Handle *);
        uint32_t (*open)(Handle *, const char *);
        uint32_t (*close)(Handle *);
        uint32_t (*state)(Handle *, uint32_t *);
    };

    explicit tLibHandle(const Calls &calls) : calls_(calls) {}

    Handle *Get() const { return handle_; }
    // Keeps `made` when `result`, the answer of the library call that made
    // it, is MV_ERR_OK; answers `result`.
    uint32_t Keep(uint32_t result, Handle *made)
    {
        if (result == MV_ERR_OK)
            handle_ = made;
        return result;
    }

    bool Exists() const override { return handle_ != nullptr; }
    uint32_t Destroy() override
    {
        const uint32_t result = calls_.destroy(handle_);
        handle_ = nullptr;
        return result;
    }
    uint32_t Open(const char *params) override { return calls_.open(handle_, params); }
    uint32_t Close() override { return calls_.close(handle_); }
    uint32_t State(uint32_t *state) override { return calls_.state(handle_, state); }

private:
    Calls calls_;
    Handle *handle_ = nullptr;
};

} // namespace glintor

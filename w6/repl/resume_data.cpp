/*
 * Packs a datastream's resume position into a flat byte string and reads it back. The encoder
 * appends fields in a fixed order with put, and the decoder pulls them in that same order through
 * a Reader, so a change to one side needs the same change to the other. Numbers are copied in the
 * host's byte order, which matches the little-endian layout only on a little-endian host.
 */
#include "repl/resume_data.h"

#include <cstring>

namespace w6::repl {
namespace {

constexpr char kMagic[4] = {'W', '6', 'R', '1'};

template <typename T>
void put(std::vector<uint8_t> &out, T value)
{
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    template <typename T>
    bool get(T &value)
    {
        // at_ never passes size_, so this subtraction cannot wrap; adding to at_ instead could
        // overflow for a large count.
        if (size_ - at_ < sizeof(T))
            return false;
        std::memcpy(&value, data_ + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    bool bytes(size_t count, std::string &out)
    {
        if (size_ - at_ < count)
            return false;
        out.assign(reinterpret_cast<const char *>(data_ + at_), count);
        at_ += count;
        return true;
    }
    bool done() const { return at_ == size_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace

int64_t ResumeState::lastOf(const std::string &table) const
{
    for (const auto &[name, revision] : tables) {
        if (name == table)
            return revision;
    }
    // Revision 0 stands for a table without an entry.
    return 0;
}

void ResumeState::setLast(const std::string &table, int64_t revision)
{
    for (auto &[name, last] : tables) {
        if (name == table) {
            last = revision;
            return;
        }
    }
    tables.emplace_back(table, revision);
}

std::vector<uint8_t> encodeResume(const ResumeState &state)
{
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    put<uint32_t>(out, state.lifeNumber);
    put<uint64_t>(out, state.position);
    put<uint32_t>(out, static_cast<uint32_t>(state.tables.size()));
    for (const auto &[name, revision] : state.tables) {
        // The length must fit its one-byte prefix. A single table "ab" makes 4 + 4 + 8 + 4 + 1 + 2
        // + 8 = 31 bytes.
        size_t length = name.size() < 255 ? name.size() : 255;
        out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
        put<int64_t>(out, revision);
    }
    return out;
}

bool decodeResume(const uint8_t *data, size_t size, ResumeState &state)
{
    if (data == nullptr || size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return false;
    Reader in(data + sizeof kMagic, size - sizeof kMagic);
    ResumeState read;
    uint32_t count = 0;
    if (!in.get(read.lifeNumber) || !in.get(read.position) || !in.get(count))
        return false;
    // The count is not used to reserve memory: a huge one just fails at the first entry the bytes
    // cannot fill.
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t length = 0;
        std::string name;
        int64_t revision = 0;
        if (!in.get(length) || length == 0 || !in.bytes(length, name) || !in.get(revision) || revision < 0)
            return false;
        read.tables.emplace_back(std::move(name), revision);
    }
    if (!in.done())
        return false;
    // Assigned only after the last check, so a refused input leaves the caller's state untouched.
    state = std::move(read);
    return true;
}

} // namespace w6::repl

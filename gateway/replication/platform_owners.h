// Owners of platform handles that the replication listeners hold for a
// while or pass from one step to the next, so that no early return leaks
// one.
#pragma once

#include <memory>

#include "w6repl.h"

namespace morva {

struct SchemeRelease {
    void operator()(W6HSCHEME scheme) const { W6SchemeFreeScheme(scheme); }
};
struct TableRelease {
    void operator()(W6HTABLE table) const { W6SchemeFreeTableScheme(table); }
};
struct IndexRelease {
    void operator()(W6HINDEX index) const { W6SchemeFreeIndex(index); }
};
struct ParseRelease {
    void operator()(W6HPARSE parse) const { W6MsgFreeParse(parse); }
};

using OwnedScheme = std::unique_ptr<std::remove_pointer_t<W6HSCHEME>, SchemeRelease>;
using OwnedTable = std::unique_ptr<std::remove_pointer_t<W6HTABLE>, TableRelease>;
using OwnedIndex = std::unique_ptr<std::remove_pointer_t<W6HINDEX>, IndexRelease>;
using OwnedParse = std::unique_ptr<std::remove_pointer_t<W6HPARSE>, ParseRelease>;

// Receives a handle from a platform call that writes it through a pointer:
//   OwnedScheme scheme; W6ReplGetDatastreamScheme(ds, Receiver(scheme));
template <class Owned>
class Receiver {
public:
    explicit Receiver(Owned &owner) : owner_(owner) {}
    ~Receiver() { owner_.reset(handle_); }
    Receiver(const Receiver &) = delete;
    Receiver &operator=(const Receiver &) = delete;
    operator typename Owned::pointer *() { return &handle_; }

private:
    Owned &owner_;
    typename Owned::pointer handle_ = nullptr;
};

} // namespace morva

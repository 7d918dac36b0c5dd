// The handles of the C interface over the scheme model.  Each handle holds
// the model it reads through a shared_ptr, so a table or index handle stays
// valid after its scheme handle is freed.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "scheme/scheme_model.h"

struct W6Scheme {
    explicit W6Scheme(std::shared_ptr<const w6::Scheme> s) : model(std::move(s)) {}
    std::shared_ptr<const w6::Scheme> model;
};

struct W6Table {
    W6Table(std::shared_ptr<const w6::Scheme> s, size_t t) : model(std::move(s)), table(t) {}
    const w6::SchemeTable &get() const { return model->tables[table]; }
    std::shared_ptr<const w6::Scheme> model;
    size_t table;
};

struct W6Index {
    W6Index(std::shared_ptr<const w6::Scheme> s, size_t t, size_t i)
        : model(std::move(s)), table(t), index(i) {}
    const w6::SchemeIndex &get() const { return model->tables[table].indexes[index]; }
    std::shared_ptr<const w6::Scheme> model;
    size_t table;
    size_t index;
};

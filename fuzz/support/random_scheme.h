// A scheme made from the first bytes of a fuzz input: a few tables of fields
// of every type the platform knows, with odd sizes, precisions and default
// texts, sometimes an index, a message id or a type text taken raw from the
// input.  The same sections give the platform scheme, its model and the
// library's descriptor, so each target reads data laid out by a real scheme.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "morva.h"
#include "scheme/scheme_model.h"
#include "w6sys.h"

namespace fuzzing {

class RandomScheme {
public:
    // Consumes bytes of `input` for the scheme; the rest stays for the data.
    explicit RandomScheme(FuzzedDataProvider &input);
    ~RandomScheme();
    RandomScheme(const RandomScheme &) = delete;
    RandomScheme &operator=(const RandomScheme &) = delete;

    // False when the platform refused the generated text (a raw type, a bad
    // default, ...): refusing is a right answer, there is nothing to feed.
    bool ok() const { return descriptor_ != nullptr; }

    W6HSCHEME platform() const { return platform_; }
    const w6::Scheme &model() const { return model_; }
    const mv_scheme_desc_t *descriptor() const { return descriptor_; }

    // The message at `index` of the descriptor, null past the end.
    const mv_message_desc_t *message(uint32_t index) const;

private:
    void addTable(FuzzedDataProvider &input, uint32_t number);
    std::string fieldType(FuzzedDataProvider &input);
    const char *keep(std::string text);

    std::deque<std::string> texts_;                  // every text the pairs point to
    std::vector<std::vector<W6SchemePair>> pairs_;   // per section, null-ended
    std::vector<W6SchemeSection> sections_;          // null-ended
    w6::Scheme model_;
    W6HSCHEME platform_ = nullptr;
    mv_scheme_desc_t *descriptor_ = nullptr;
};

} // namespace fuzzing

// Scheme descriptors built by hand, for tests that need no platform scheme.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "morva.h"

namespace testing_scheme {

class HandScheme {
public:
    HandScheme() { root_.kind = 1; root_.features = MV_FEATURE_BASE; }
    HandScheme(const HandScheme &) = delete;
    HandScheme &operator=(const HandScheme &) = delete;

    // Starts a new message; later fields go to it.
    HandScheme &message(const char *name)
    {
        mv_message_desc_t &message = messages_.emplace_back();
        message.name = texts_.emplace_back(name).c_str();
        if (current_)
            current_->next = &message;
        else
            root_.messages = &message;
        current_ = &message;
        lastField_ = nullptr;
        ++root_.num_messages;
        return *this;
    }

    // Appends a field right after the previous one (no alignment) or at the
    // given offset; the message's size follows the last field.
    HandScheme &field(const char *name, const char *type, uint32_t size, int64_t offset = -1)
    {
        mv_field_desc_t &field = fields_.emplace_back();
        field.name = texts_.emplace_back(name).c_str();
        field.type = texts_.emplace_back(type).c_str();
        field.size = size;
        field.offset = offset < 0 ? current_->size : static_cast<uint32_t>(offset);
        if (lastField_)
            lastField_->next = &field;
        else
            current_->fields = &field;
        lastField_ = &field;
        ++current_->num_fields;
        current_->size = field.offset + size;
        return *this;
    }

    mv_scheme_desc_t *get() { return &root_; }
    mv_message_desc_t *lastMessage() { return current_; }

private:
    mv_scheme_desc_t root_{};
    std::deque<mv_message_desc_t> messages_;
    std::deque<mv_field_desc_t> fields_;
    std::deque<std::string> texts_;
    mv_message_desc_t *current_ = nullptr;
    mv_field_desc_t *lastField_ = nullptr;
};

} // namespace testing_scheme

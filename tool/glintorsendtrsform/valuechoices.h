// The values a send dialog offers for a field: those that the message's
// hints list under the field's name ("side=1,-1", or with bars "1|-1"; a
// piece "1:buy" gives the value 1 the label buy), and those that the user
// labelled once, kept in a file of the current directory.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace glintor {

struct TValueChoice {
    std::string Value;
    std::string Label;
    bool operator==(const TValueChoice &) const = default;
};

// The pieces of a hint's value: split at commas when it has any, else at
// bars, else the value itself.
std::vector<std::string> HintValues(const std::string &value);

// The choices that the hints text lists for `field`.
std::vector<TValueChoice> HintChoices(std::string_view hints, std::string_view field);

class TValueLabels {
public:
    static constexpr const char *kFileName = "glintor_labels.txt";

    // Reads the labels of `path`; a missing file holds none.
    void Load(const std::string &path);
    // Writes every label, replacing the file; throws HistoryWriteError.
    void Save(const std::string &path) const;
    // Labels `value` of a message's field; an empty label removes it.
    void Set(const std::string &message, const std::string &field, const std::string &value, const std::string &label);
    // The hints' choices with the user's labels on them, then the values
    // only the user labelled, in the order of their values.
    std::vector<TValueChoice> Choices(const std::string &message, const std::string &field,
                                      std::vector<TValueChoice> fromHints) const;

private:
    // (message, field, value) -> label
    std::map<std::tuple<std::string, std::string, std::string>, std::string> labels_;
};

} // namespace glintor

/*
 * Builds the list of values for a field from two sources: the hints text, parsed into choices, and
 * the user's labels, held in a map sorted by message, field and value. Load and Save move that map
 * from and to a file of tab-separated lines, and Choices merges it into the choices from the
 * hints.
 */
#include "valuechoices.h"

#include "params/historyfile.h"
#include "params/paramstrings.h"

#include <algorithm>

namespace glintor {

std::vector<std::string> HintValues(const std::string &value)
{
    // A comma wins over a bar, so in "1,2|3" the bar stays inside the second piece.
    if (value.find(',') != std::string::npos)
        return SplitParams(value, ',');
    if (value.find('|') != std::string::npos)
        return SplitParams(value, '|');
    return {value};
}

std::vector<TValueChoice> HintChoices(std::string_view hints, std::string_view field)
{
    std::vector<TValueChoice> choices;
    if (field.empty())
        return choices;
    const std::string value = ParamValue(SplitParams(hints, ';'), field);
    if (value.empty())
        return choices;
    for (const std::string &piece : HintValues(value)) {
        const size_t colon = piece.find(':');
        // Only the first colon divides: "1:buy" gives value "1" and label "buy". Without a colon,
        // substr(0, npos) takes the whole piece and the label stays empty.
        TValueChoice choice{piece.substr(0, colon), colon == std::string::npos ? std::string() : piece.substr(colon + 1)};
        if (!choice.Value.empty())
            choices.push_back(std::move(choice));
    }
    return choices;
}

void TValueLabels::Load(const std::string &path)
{
    labels_.clear();
    for (const std::string &line : LoadHistoryFile(path)) {
        const std::vector<std::string> parts = SplitParams(line, '\t');
        // Lines without exactly four parts, or with an empty label, are skipped.
        if (parts.size() == 4 && !parts[3].empty())
            labels_[{parts[0], parts[1], parts[2]}] = parts[3];
    }
}

void TValueLabels::Save(const std::string &path) const
{
    std::vector<std::string> lines;
    for (const auto &[key, label] : labels_)
        lines.push_back(std::get<0>(key) + '\t' + std::get<1>(key) + '\t' + std::get<2>(key) + '\t' + label);
    SaveHistoryFile(path, lines);
}

void TValueLabels::Set(const std::string &message, const std::string &field, const std::string &value,
                       const std::string &label)
{
    // Tabs and line ends would break the file's lines.
    auto clean = [](std::string text) {
        std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
        return text;
    };
    // The key is cleaned like the label, so each saved line has just the three tabs that Load
    // splits at.
    const auto key = std::make_tuple(clean(message), clean(field), clean(value));
    if (label.empty())
        labels_.erase(key);
    else
        labels_[key] = clean(label);
}

std::vector<TValueChoice> TValueLabels::Choices(const std::string &message, const std::string &field,
                                                std::vector<TValueChoice> fromHints) const
{
    for (TValueChoice &choice : fromHints)
        if (const auto it = labels_.find({message, field, choice.Value}); it != labels_.end())
            choice.Label = it->second;
    // An empty value sorts before all others, so this finds the field's first entry, and the walk
    // ends at the first entry of another field. Values sort as text: "10" comes before "9".
    for (auto it = labels_.lower_bound({message, field, std::string()});
         it != labels_.end() && std::get<0>(it->first) == message && std::get<1>(it->first) == field; ++it) {
        const std::string &value = std::get<2>(it->first);
        if (std::none_of(fromHints.begin(), fromHints.end(), [&](const TValueChoice &c) { return c.Value == value; }))
            fromHints.push_back({value, it->second});
    }
    return fromHints;
}

} // namespace glintor

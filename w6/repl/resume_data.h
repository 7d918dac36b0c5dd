// Resume data of a datastream: where it stood, so that a later open (also
// in another process) continues after the last record it delivered.
//
// Bytes, little-endian:
//   "W6R1"                  magic and version
//   u4  life number          of the stream the positions belong to
//   u8  position             last stream sequence the datastream processed
//   u4  table count
//   per table: u1 name length, name bytes, i8 last delivered revision
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace w6::repl {

struct ResumeState {
    uint32_t lifeNumber = 0;
    uint64_t position = 0;
    std::vector<std::pair<std::string, int64_t>> tables;

    int64_t lastOf(const std::string &table) const;
    void setLast(const std::string &table, int64_t revision);
};

std::vector<uint8_t> encodeResume(const ResumeState &state);
// False for bytes that are not resume data of this form (nothing is trusted:
// every length is checked against what is there).
bool decodeResume(const uint8_t *data, size_t size, ResumeState &state);

} // namespace w6::repl

// Value texts against snprintf, binary bodies against memcpy, and dumps.
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "messaging/composed_record.h"
#include "messaging/w6bin_format_composer.h"
#include "messaging/w6bin_format_parser.h"
#include "morva.h"
#include "scheme/hand_scheme.h"

namespace {

// One value of each type of the mix, laid out as in a record.
struct ValueMix {
    int32_t i4 = -1234567;
    uint64_t u8 = 18446744073709551615ULL;
    double f = 31415.926535;
    char c20[21] = "ORDER-2024-000042";
    uint8_t t[10] = {0xDC, 0x07, 8, 27, 12, 55, 6, 0, 7, 0};
    // d16.5 holding -1234.56789
    uint8_t d16_5[11] = {5, 16, 0x80, 0, 0, 0, 12, 34, 56, 78, 90};
};

void BM_GetStrMix(benchmark::State &state)
{
    ValueMix mix;
    char buffer[64];
    for (auto _ : state) {
        uint32_t size = sizeof buffer;
        mv_getstr("i4", &mix.i4, buffer, &size);
        size = sizeof buffer;
        mv_getstr("u8", &mix.u8, buffer, &size);
        size = sizeof buffer;
        mv_getstr("f", &mix.f, buffer, &size);
        size = sizeof buffer;
        mv_getstr("c20", mix.c20, buffer, &size);
        size = sizeof buffer;
        mv_getstr("t", mix.t, buffer, &size);
        size = sizeof buffer;
        mv_getstr("d16.5", mix.d16_5, buffer, &size);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_GetStrMix);

// The same six values through the C library; the decimal is printed from
// its mantissa and scale, as a caller without "%B" would.
void BM_SnprintfMix(benchmark::State &state)
{
    ValueMix mix;
    char buffer[64];
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "%d", mix.i4);
        std::snprintf(buffer, sizeof buffer, "%" PRIu64, mix.u8);
        std::snprintf(buffer, sizeof buffer, "%f", mix.f);
        std::snprintf(buffer, sizeof buffer, "%s", mix.c20);
        uint16_t year, millisecond;
        std::memcpy(&year, mix.t, 2);
        std::memcpy(&millisecond, mix.t + 8, 2);
        std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d.%03d", year, mix.t[2], mix.t[3],
                      mix.t[4], mix.t[5], mix.t[6], millisecond);
        std::snprintf(buffer, sizeof buffer, "-%" PRId64 ".%05" PRId64, int64_t{1234}, int64_t{56789});
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_SnprintfMix);

// Each type alone, to see where the time of the mix goes.
void BM_GetStrType(benchmark::State &state, const char *type, size_t field)
{
    ValueMix mix;
    const void *values[] = {&mix.i4, &mix.u8, &mix.f, mix.c20, mix.t, mix.d16_5};
    char buffer[64];
    for (auto _ : state) {
        uint32_t size = sizeof buffer;
        mv_getstr(type, values[field], buffer, &size);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK_CAPTURE(BM_GetStrType, i4, "i4", 0);
BENCHMARK_CAPTURE(BM_GetStrType, u8, "u8", 1);
BENCHMARK_CAPTURE(BM_GetStrType, f, "f", 2);
BENCHMARK_CAPTURE(BM_GetStrType, c20, "c20", 3);
BENCHMARK_CAPTURE(BM_GetStrType, t, "t", 4);
BENCHMARK_CAPTURE(BM_GetStrType, d16_5, "d16.5", 5);

// A 20-field message of every binary wire form.
void twentyFields(testing_scheme::HandScheme &scheme)
{
    scheme.message("order")
        .field("id", "i8", 8).field("rev", "i8", 8).field("act", "i8", 8)
        .field("isin", "c12", 13).field("account", "c20", 21).field("side", "u1", 1)
        .field("qty", "i4", 4).field("filled", "i4", 4).field("price", "d16.5", 11)
        .field("avg", "d16.5", 11).field("placed", "t", 10).field("changed", "t", 10)
        .field("status", "u2", 2).field("flags", "u4", 4).field("client", "c8", 9)
        .field("trader", "c16", 17).field("note", "c30", 31).field("venue", "u2", 2)
        .field("tag", "b8", 8).field("seq", "u8", 8);
}

void fillTwentyFields(mv_msg_data_t *record, const mv_message_desc_t &message)
{
    auto *data = static_cast<unsigned char *>(record->data);
    for (const mv_field_desc_t *field = message.fields; field; field = field->next) {
        unsigned char *value = data + field->offset;
        switch (field->type[0]) {
        case 'c': std::snprintf(reinterpret_cast<char *>(value), field->size, "%.*s", field->size / 2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"); break;
        case 'd': { const uint8_t d[11] = {5, 16, 0, 0, 0, 0, 1, 23, 45, 67, 80}; std::memcpy(value, d, 11); break; }
        case 't': { const uint8_t t[10] = {0xDC, 0x07, 8, 27, 12, 55, 6, 0, 7, 0}; std::memcpy(value, t, 10); break; }
        default: std::memset(value, 0x11, field->size); break;
        }
    }
}

// A record of the twenty-field message with every field set, its body
// composed when asked; freed with the fixture.
struct TwentyFieldRecord {
    explicit TwentyFieldRecord(bool composed)
    {
        twentyFields(scheme);
        composer.alloc(message()->size, &record);
        fillTwentyFields(record, *message());
        if (composed)
            composer.compose(record, message());
    }
    ~TwentyFieldRecord() { composer.free(record); }
    TwentyFieldRecord(const TwentyFieldRecord &) = delete;
    TwentyFieldRecord &operator=(const TwentyFieldRecord &) = delete;

    const mv_message_desc_t *message() { return scheme.lastMessage(); }

    testing_scheme::HandScheme scheme;
    morva::W6BinFormatComposer composer;
    mv_msg_data_t *record = nullptr;
};

void BM_BinaryCompose(benchmark::State &state)
{
    TwentyFieldRecord fixture(false);
    for (auto _ : state) {
        fixture.composer.compose(fixture.record, fixture.message());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * morva::trailerOf(fixture.record).bodyLength);
}
BENCHMARK(BM_BinaryCompose);

void BM_BinaryParse(benchmark::State &state)
{
    TwentyFieldRecord fixture(true);
    const auto &trailer = morva::trailerOf(fixture.record);
    std::vector<unsigned char> body(static_cast<unsigned char *>(trailer.body),
                                    static_cast<unsigned char *>(trailer.body) + trailer.bodyLength);
    morva::W6BinFormatParser parser;
    for (auto _ : state) {
        parser.parse(body.data(), static_cast<uint32_t>(body.size()), fixture.record, fixture.message());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_BinaryParse);

// memcpy of as many bytes as the 20-field body has.
void BM_MemcpyBodySize(benchmark::State &state)
{
    TwentyFieldRecord fixture(true);
    size_t length = morva::trailerOf(fixture.record).bodyLength;
    std::vector<unsigned char> source(length, 0x42), target(length);
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.data());
        std::memcpy(target.data(), source.data(), length);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
}
BENCHMARK(BM_MemcpyBodySize);

void BM_MsgDump20Fields(benchmark::State &state)
{
    TwentyFieldRecord fixture(false);
    fixture.record->type = MV_MSG_DATA;
    fixture.record->msg_name = "order";
    std::vector<char> text(8192);
    for (auto _ : state) {
        uint32_t size = static_cast<uint32_t>(text.size());
        mv_msg_dump(reinterpret_cast<const mv_msg_t *>(fixture.record), fixture.scheme.get(), text.data(), &size);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_MsgDump20Fields);

} // namespace

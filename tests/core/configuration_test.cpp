// The configuration store: loading ini files, get, put, browse and the
// expansion of "${key}" references.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/configuration.h"
#include "core/environment.h"
#include "core/key_value_collector.h"
#include "core/w6ini_config_provider.h"
#include "env_fixture.h"

namespace {

using morva::Environment;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The store's entries are put first; key then names the entry whose raw value is expanded.
struct ExpandCase {
    const char *name;
    Pairs store;
    const char *key;
    const char *expanded;
};

class Expand : public testing::TestWithParam<ExpandCase> {};

TEST_P(Expand, ReplacesReferencesAndAlwaysEnds)
{
    morva::Configuration configuration;
    for (const auto &entry : GetParam().store)
        configuration.put(entry.first, entry.second);
    std::string key = GetParam().key;
    char raw[256];
    uint32_t size = sizeof raw;
    // get() hands back the stored text with its references still in it, which is what expand()
    // needs as input.
    ASSERT_EQ(configuration.get(key.c_str(), raw, &size, nullptr), MV_ERR_OK);
    std::string out;
    // The key goes in along with its text because it counts as being expanded from the start: for
    // a = "x${a}y" the reference to a is already a cycle and stays as written.
    ASSERT_EQ(configuration.expand(key, raw, out), MV_ERR_OK);
    EXPECT_EQ(out, GetParam().expanded);
}

// A reference to a key that is still being expanded is left as text. With a = "A${b}" and b =
// "B${a}", a gives "A", b adds "B", and "${a}" stays, so the result is "AB${a}". A key that is
// finished may be used again: in SiblingsAreNoCycle c is reached through b and then directly,
// giving "CC". In NameEndsAtFirstBrace the name is "b${c", which no key has, so the inner
// reference is not expanded either.
const ExpandCase kExpandCases[] = {
    {"Plain", {{"a.x", "1"}}, "a.x", "1"},
    {"Reference", {{"a.x", "1"}, {"a.y", "${a.x}2"}}, "a.y", "12"},
    {"Chain", {{"a", "${b}"}, {"b", "<${c}>"}, {"c", "z"}}, "a", "<z>"},
    {"SameKeyTwice", {{"a", "${b}-${b}"}, {"b", "v"}}, "a", "v-v"},
    {"MissingKeyStays", {{"a", "x${nope}y"}}, "a", "x${nope}y"},
    {"UnterminatedStays", {{"a", "x${b"}, {"b", "v"}}, "a", "x${b"},
    {"BraceBeforeDollarIgnored", {{"a", "}${b}"}, {"b", "v"}}, "a", "}v"},
    {"NameEndsAtFirstBrace", {{"a", "${b${c}}"}, {"c", "v"}}, "a", "${b${c}}"},
    {"EmptyName", {{"a", "${}"}}, "a", "${}"},
    {"EmptyNameOfAKey", {{"", "e"}, {"a", "${}"}}, "a", "e"},
    {"SelfReferenceStays", {{"a", "x${a}y"}}, "a", "x${a}y"},
    {"CycleStaysWhereItCloses", {{"a", "A${b}"}, {"b", "B${a}"}}, "a", "AB${a}"},
    {"CycleSeenFromTheOtherKey", {{"a", "A${b}"}, {"b", "B${a}"}}, "b", "BA${b}"},
    {"LongerCycle", {{"a", "${b}"}, {"b", "${c}"}, {"c", "${a}!"}}, "a", "${a}!"},
    {"ReferenceIntoACycle", {{"r", "${a}"}, {"a", "A${b}"}, {"b", "B${a}"}}, "r", "AB${a}"},
    {"SiblingsAreNoCycle", {{"a", "${b}${c}"}, {"b", "${c}"}, {"c", "C"}}, "a", "CC"},
};

INSTANTIATE_TEST_SUITE_P(Values, Expand, testing::ValuesIn(kExpandCases),
                         [](const testing::TestParamInfo<ExpandCase> &info) { return info.param.name; });

// A chain of references as deep as allowed expands; one level more, or a
// fan-out that grows past the size limit, is refused with MV_ERR_OVERFLOW,
// and so is a browse that meets it (a 20,000-key chain once took a browse
// quadratic time, a fan-out of a few kilobytes 111 MB).
TEST(ExpandBounds, DepthAndSizeAreLimited)
{
    // Builds length references and a final plain value: chain(2) holds s.k0 = "${s.k1}", s.k1 =
    // "${s.k2}" and s.k2 = "end".
    auto chain = [](size_t length) {
        morva::Configuration configuration;
        for (size_t i = 0; i < length; ++i)
            configuration.put("s.k" + std::to_string(i), "${s.k" + std::to_string(i + 1) + "}");
        configuration.put("s.k" + std::to_string(length), "end");
        return configuration;
    };
    const size_t depth = morva::Configuration::kMaxDepth;
    std::string out;
    // The text passed is the value of s.k0 itself, so the first reference already counts:
    // chain(depth) takes exactly depth steps to reach "end".
    EXPECT_EQ(chain(depth).expand("s.k0", "${s.k1}", out), MV_ERR_OK);
    EXPECT_EQ(out, "end");
    EXPECT_EQ(chain(depth + 1).expand("s.k0", "${s.k1}", out), MV_ERR_OVERFLOW);
    morva::Configuration longChain = chain(20000);
    // The callback answers 0, which asks for more, so the error can come from the expansion alone
    // and not from a stopped browse.
    EXPECT_EQ(longChain.browse("s.*", [](const char *, const char *, const char *, void *) { return 0u; }, nullptr,
                               nullptr),
              MV_ERR_OVERFLOW);

    // Each level doubles: 2^25 copies of "x" by 25 levels.
    morva::Configuration fanOut;
    // s.f1 expands to 2 characters, s.f2 to 4 and s.f10 to 1024, while s.f25 would need
    // 33,554,432.
    fanOut.put("s.f0", "x");
    for (int i = 1; i <= 25; ++i)
        fanOut.put("s.f" + std::to_string(i), "${s.f" + std::to_string(i - 1) + "}${s.f" + std::to_string(i - 1) + "}");
    EXPECT_EQ(fanOut.expand("s.top", "${s.f25}", out), MV_ERR_OVERFLOW);
    EXPECT_EQ(fanOut.expand("s.top", "${s.f10}", out), MV_ERR_OK);
    // An exact 1024 also shows that neither the earlier "end" nor anything from the refused call
    // is left in the reused string.
    EXPECT_EQ(out.size(), 1024u);
}

// The plain key keeps its first value. Numbered copies appear once a key repeats, and the first
// value then gets number 0 as well, so s.o, seen once, has no copy. Another key in between does
// not disturb the count: "third" becomes s.k.2.
TEST(KeyValueCollector, RepeatedKeysGetNumberedCopies)
{
    morva::KVCB collector;
    collector.onKeyValue("s.k", "first");
    collector.onKeyValue("s.k", "second");
    collector.onKeyValue("s.o", "other");
    collector.onKeyValue("s.k", "third");
    std::map<std::string, std::string> expected = {
        {"s.k", "first"}, {"s.k.0", "first"}, {"s.k.1", "second"}, {"s.k.2", "third"}, {"s.o", "other"}};
    EXPECT_EQ(collector.values(), expected);
    EXPECT_EQ(collector.onKeyValue(nullptr, "v"), MV_ERR_INVALIDARGUMENT);
}

// Runs the C functions against an opened environment and records what a browse reports. The
// fixture passes itself as the context, which is how the static callback reaches the members.
class ConfigApi : public EnvTest {
protected:
    void openWith(const std::string &ini) { open("ini=" + writeIni(ini) + ";log=std;subsystems="); }

    static uint32_t collect(const char *pattern, const char *key, const char *value, void *context)
    {
        auto *self = static_cast<ConfigApi *>(context);
        // Both texts are copied into strings, so the checks do not depend on the pointers staying
        // valid after the callback returns.
        self->seen.emplace_back(key, value);
        self->patterns.push_back(pattern);
        // Answers non-zero from the call that brings the count to stopAfter; with the default of
        // SIZE_MAX a browse runs to its end.
        return self->seen.size() >= self->stopAfter ? 1 : 0;
    }

    uint32_t browse(const char *pattern, const char *def = nullptr)
    {
        // Each browse starts with an empty list, so one test can check several browses in turn.
        // The patterns are kept across calls.
        seen.clear();
        return mv_config_browsedefault(pattern, collect, this, def);
    }

    Pairs seen;
    std::vector<std::string> patterns;
    size_t stopAfter = SIZE_MAX;
};

// A key is stored as section, dot, name, so "x.z" in [a] becomes a.x.z. The section [ab] is there
// to tell the pattern "a*" from "a.*".
const char kSectionIni[] = "[a]\nx=1\ny=${a.x}2\nx.z=deep\n[ab]\nq=3\n";

TEST_F(ConfigApi, WildcardBrowseExpandsAndGetDoesNot)
{
    openWith(kSectionIni);
    ASSERT_EQ(browse("a.*"), MV_ERR_OK);
    // The order is that of the sorted keys and not of the file, where y stands before x.z.
    EXPECT_EQ(seen, (Pairs{{"a.x", "1"}, {"a.x.z", "deep"}, {"a.y", "12"}}));
    // The callback is given the pattern of the browse, not the key that matched.
    EXPECT_EQ(patterns.front(), "a.*");

    char value[32];
    uint32_t size = sizeof value;
    ASSERT_EQ(mv_config_get("a.y", value, &size), MV_ERR_OK);
    // The same key that the browse reported as "12" is read here as stored.
    EXPECT_STREQ(value, "${a.x}2");
}

struct PatternCase {
    const char *pattern;
    uint32_t result;
    Pairs seen;
};

// Found by the test framework through the argument's type; without it a failing case would be
// shown as the raw bytes of the struct.
void PrintTo(const PatternCase &c, std::ostream *out)
{
    *out << '"' << c.pattern << '"';
}

class BrowsePattern : public ConfigApi, public testing::WithParamInterface<PatternCase> {};

TEST_P(BrowsePattern, SelectsKeys)
{
    openWith(kSectionIni);
    EXPECT_EQ(browse(GetParam().pattern), GetParam().result);
    EXPECT_EQ(seen, GetParam().seen);
}

// A final dot after the star limits the match to one more name part: "a.*." takes a.x and a.y but
// not a.x.z. A wildcard that matches nothing is still a success, while a single key that is
// missing is an error. A single key is also reported unexpanded, as a.y shows.
INSTANTIATE_TEST_SUITE_P(
    Patterns, BrowsePattern,
    testing::Values(PatternCase{"a.*.", MV_ERR_OK, {{"a.x", "1"}, {"a.y", "12"}}},
                    PatternCase{"a*", MV_ERR_OK, {{"a.x", "1"}, {"a.x.z", "deep"}, {"a.y", "12"}, {"ab.q", "3"}}},
                    PatternCase{"*", MV_ERR_OK, {{"a.x", "1"}, {"a.x.z", "deep"}, {"a.y", "12"}, {"ab.q", "3"}}},
                    PatternCase{"*.", MV_ERR_OK, {}},
                    PatternCase{"zz.*", MV_ERR_OK, {}},
                    PatternCase{"a.y", MV_ERR_OK, {{"a.y", "${a.x}2"}}},
                    PatternCase{"a.missing", MV_ERR_INVALIDARGUMENT, {}},
                    PatternCase{"a.", MV_ERR_INVALIDARGUMENT, {}},
                    PatternCase{".", MV_ERR_INVALIDARGUMENT, {}},
                    PatternCase{"", MV_ERR_INVALIDARGUMENT, {}}));

// The default stands in for a single key that is not stored and is reported under the requested
// name. A stored value wins over it, and a wildcard without matches reports nothing even when a
// default is given.
TEST_F(ConfigApi, DefaultServesOnlyAMissingSingleKey)
{
    openWith(kSectionIni);
    EXPECT_EQ(browse("a.missing", "dflt"), MV_ERR_OK);
    EXPECT_EQ(seen, (Pairs{{"a.missing", "dflt"}}));
    EXPECT_EQ(browse("a.x", "dflt"), MV_ERR_OK);
    EXPECT_EQ(seen, (Pairs{{"a.x", "1"}}));
    EXPECT_EQ(browse("zz.*", "dflt"), MV_ERR_OK);
    EXPECT_TRUE(seen.empty());
}

TEST_F(ConfigApi, NonZeroAnswerStopsAWildcardBrowseOnly)
{
    openWith(kSectionIni);
    // Makes the first callback answer 1, so the browse of "a.*" ends after one of its three keys.
    // Stopping this way is no error.
    stopAfter = 1;
    EXPECT_EQ(browse("a.*"), MV_ERR_OK);
    EXPECT_EQ(seen.size(), 1u);
    // The callback answers 1 here too, and the answer does not turn into the result of the browse.
    EXPECT_EQ(browse("a.x"), MV_ERR_OK);
}

TEST_F(ConfigApi, SingleKeyLongerThanTheFirstBufferIsReadWhole)
{
    open();
    std::string big(10000, 'v');
    ASSERT_EQ(mv_config_put("big.value", big.c_str(), 0), MV_ERR_OK);
    EXPECT_EQ(browse("big.value"), MV_ERR_OK);
    ASSERT_EQ(seen.size(), 1u);
    // Comparing the whole text, and not just its length, would also show a value cut off or filled
    // up with other characters.
    EXPECT_EQ(seen[0].second, big);
}

// size is what the caller offers and sizeAfter what the call leaves there. It is changed when the
// buffer is too small or null, and then holds the room needed, including the terminating zero.
struct GetCase {
    const char *name;
    const char *key;
    const char *def;
    bool withBuffer;
    uint32_t size;
    uint32_t result;
    uint32_t sizeAfter;
    const char *copied;
};

class ConfigGet : public ConfigApi, public testing::WithParamInterface<GetCase> {};

TEST_P(ConfigGet, CopiesOrAsksForTheSize)
{
    const GetCase &c = GetParam();
    open();
    mv_config_put("k.ten", "0123456789", 0);
    // The starting text proves that a refused call writes nothing into the buffer, not even a part
    // of the value.
    char buffer[32] = "untouched";
    uint32_t size = c.size;
    EXPECT_EQ(mv_config_getdefault(c.key, c.withBuffer ? buffer : nullptr, &size, c.def), c.result);
    EXPECT_EQ(size, c.sizeAfter);
    EXPECT_STREQ(buffer, c.copied);
}

// The ten digits need 11 bytes: 11 fits, while 10 is refused and the size becomes 11. The default
// follows the same rule, so "dflt" with 4 bytes asks for 5. For a missing key without a default
// the size stays 32, since there is no length to report.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigGet,
    testing::Values(GetCase{"Fits", "k.ten", nullptr, true, 32, MV_ERR_OK, 32, "0123456789"},
                    GetCase{"ExactFit", "k.ten", nullptr, true, 11, MV_ERR_OK, 11, "0123456789"},
                    GetCase{"OneShort", "k.ten", nullptr, true, 10, MV_ERR_BUFFERTOOSMALL, 11, "untouched"},
                    GetCase{"NullBufferAsksForSize", "k.ten", nullptr, false, 32, MV_ERR_BUFFERTOOSMALL, 11,
                            "untouched"},
                    GetCase{"MissingWithDefault", "k.none", "dflt", true, 32, MV_ERR_OK, 32, "dflt"},
                    GetCase{"DefaultTooLong", "k.none", "dflt", true, 4, MV_ERR_BUFFERTOOSMALL, 5, "untouched"},
                    GetCase{"MissingWithoutDefault", "k.none", nullptr, true, 32, MV_ERR_INVALIDARGUMENT, 32,
                            "untouched"},
                    GetCase{"StoredBeatsDefault", "k.ten", "dflt", true, 32, MV_ERR_OK, 32, "0123456789"}),
    [](const testing::TestParamInfo<GetCase> &info) { return info.param.name; });

TEST_F(ConfigApi, PutReplaces)
{
    open();
    EXPECT_EQ(mv_config_put("k", "1", 0), MV_ERR_OK);
    // The third argument differs from the first put, and the value is replaced all the same.
    EXPECT_EQ(mv_config_put("k", "2", 7), MV_ERR_OK);
    char value[4];
    uint32_t size = sizeof value;
    ASSERT_EQ(mv_config_get("k", value, &size), MV_ERR_OK);
    EXPECT_STREQ(value, "2");
}

TEST_F(ConfigApi, ConfigureLoadsAnIniFileWithRepeatedKeys)
{
    open();
    // Stored before the load to show that repeats are counted within the file: the old value is
    // replaced and does not become s.k.0.
    mv_config_put("s.k", "old", 0);
    std::string path = writeIni("[s]\nk=first\nk=second\nother=1\n", "more.ini");
    ASSERT_EQ(mv_configure(("w6ini://;file=" + path).c_str()), MV_ERR_OK);
    ASSERT_EQ(browse("s.*"), MV_ERR_OK);
    EXPECT_EQ(seen, (Pairs{{"s.k", "first"}, {"s.k.0", "first"}, {"s.k.1", "second"}, {"s.other", "1"}}));
    // The file is closed again.
    EXPECT_EQ(w6test_calls("W6IniCustClose"), 1u);
}

struct ConfigureCase {
    const char *name;
    const char *url;
    uint32_t result;
};

// Each case must fail with its own code and add or remove no entry.
class ConfigureFailure : public ConfigApi, public testing::WithParamInterface<ConfigureCase> {};

TEST_P(ConfigureFailure, LeavesTheStoreUnchanged)
{
    open();
    mv_config_put("keep.me", "1", 0);
    std::string url = GetParam().url;
    // The directory is known only at run time, so the table holds a five-character mark that is
    // replaced here. URLs without the mark are used as they are.
    size_t mark = url.find("@DIR@");
    if (mark != std::string::npos)
        url.replace(mark, 5, dir_.path());
    EXPECT_EQ(mv_configure(url.c_str()), GetParam().result);
    // The one entry is keep.me, put before the failing call.
    EXPECT_EQ(Environment::current()->configuration().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ConfigureFailure,
    testing::Values(ConfigureCase{"MissingFile", "w6ini://;file=@DIR@/missing.ini", MV_ERR_INVALIDARGUMENT},
                    ConfigureCase{"NoFileKey", "w6ini://", MV_ERR_INVALIDARGUMENT},
                    ConfigureCase{"OtherScheme", "ini://;file=@DIR@/missing.ini", MV_ERR_UNSUPPORTED},
                    ConfigureCase{"NotAUrl", "w6ini:/;file=x", MV_ERR_INVALIDARGUMENT}),
    [](const testing::TestParamInfo<ConfigureCase> &info) { return info.param.name; });

TEST_F(ConfigApi, FailingCloseAfterALoadKeepsWhatWasLoaded)
{
    open();
    std::string path = writeIni("[s]\nk=v\n", "more.ini");
    // Makes closing the ini file report an error. By then its entries have been read, so the load
    // still counts as a success and s.k is the single entry.
    w6test_fail("W6IniCustClose", W6ERR_INTERNAL, 1);
    EXPECT_EQ(mv_configure(("w6ini://;file=" + path).c_str()), MV_ERR_OK);
    EXPECT_EQ(Environment::current()->configuration().size(), 1u);
}

TEST_F(ConfigApi, ProviderLogsAUrlThatDoesNotParse)
{
    open();
    // Started after open(), so that lines logged while opening stay out of the text compared
    // below.
    testing::internal::CaptureStderr();
    {
        // The inner scope destroys the provider before the text is fetched. The expression must
        // match the whole text, so a second line, even one from the destructor, would fail the
        // test.
        morva::W6INIConfigProvider provider;
        EXPECT_EQ(provider.open("no url"), MV_ERR_INVALIDARGUMENT);
    }
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::MatchesRegex("ERROR   morva.w6iniprovider: ini: property parse failed.;0x[0-9a-f]+;;thread "
                                      "0x[0-9a-f]+\n"));
}

// The first calls run before open() with usable arguments, so the missing environment is the
// reason for their refusal. After open() each call has one null argument, which gives a different
// code.
TEST_F(ConfigApi, ArgumentsAndEnvironmentAreChecked)
{
    char buffer[8];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(mv_configure("w6ini://;file=x"), MV_ERR_INCORRECTSTATE);
    EXPECT_EQ(mv_config_get("k", buffer, &size), MV_ERR_INCORRECTSTATE);
    EXPECT_EQ(mv_config_put("k", "v", 0), MV_ERR_INCORRECTSTATE);
    EXPECT_EQ(browse("k"), MV_ERR_INCORRECTSTATE);
    open();
    EXPECT_EQ(mv_configure(nullptr), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_config_get(nullptr, buffer, &size), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_config_get("k", buffer, nullptr), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_config_put(nullptr, "v", 0), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_config_put("k", nullptr, 0), MV_ERR_INVALIDARGUMENT);
    // Called directly because the fixture's browse() supplies its own callback and so could not
    // pass a null one.
    EXPECT_EQ(mv_config_browse(nullptr, collect, this), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_config_browse("k", nullptr, this), MV_ERR_INVALIDARGUMENT);
}

} // namespace

// Named entity table: its generated contents and the exact-match lookup.
#include "render/common/entities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// The first test walks the whole table and checks its order, shape and totals; the second tries
// chosen hits and misses through this helper. It passes the string's own length, so a query
// containing a NUL reaches the lookup uncut.
const EntityEntry* find(const std::string& s) {
    return entity_lookup(s.data(), uint32_t(s.size()));
}

TEST(EntityTable, Contents) {
    EXPECT_STREQ(ENTITY_TABLE[0].name, "&AElig;");
    EXPECT_STREQ(ENTITY_TABLE[ENTITY_COUNT - 1].name, "&zwnj;");
    std::map<uint32_t, int> seconds;
    uint32_t max_cp = 0;
    size_t shortest = 100, longest = 0;
    for (uint32_t i = 0; i < ENTITY_COUNT; i++) {
        const EntityEntry& e = ENTITY_TABLE[i];
        size_t len = strlen(e.name);
        shortest = std::min(shortest, len);
        longest = std::max(longest, len);
        EXPECT_EQ(e.name[0], '&');
        EXPECT_EQ(e.name[len - 1], ';');
        // A zero code2 marks an entity of a single code point, so only pairs are counted here.
        if (e.code2) seconds[e.code2]++;
        max_cp = std::max(max_cp, e.code1);
        // Strictly ascending strcmp order also rules out duplicate names. Capitals sort before
        // small letters, which is why AElig comes first and zwnj last.
        if (i) {
            EXPECT_LT(strcmp(ENTITY_TABLE[i - 1].name, e.name), 0) << e.name;
        }
        // Every name finds itself, also from a buffer that is not NUL-terminated.
        std::string padded = std::string(e.name) + "xyz";
        // Comparing addresses demands this very entry, not another with equal codes, as amp and
        // AMP have.
        EXPECT_EQ(entity_lookup(padded.data(), uint32_t(len)), &e) << e.name;
    }
    EXPECT_EQ(shortest, 4u);
    EXPECT_EQ(longest, 33u);
    EXPECT_EQ(max_cp, 0x1D56Bu);
    // These counts add up to 93 entities that decode to two code points.
    const std::map<uint32_t, int> expected = {{0x338, 49}, {0xFE00, 20}, {0x20D2, 17}, {0x20E5, 3},
                                              {0x200A, 1}, {0x333, 1},   {0x331, 1},   {0x6A, 1}};
    EXPECT_EQ(seconds, expected);
}

TEST(EntityTable, Lookups) {
    struct Row {
        const char* query;
        uint32_t code1;
        uint32_t code2;
    };
    const Row hits[] = {
        {"&AElig;", 0xC6, 0},
        {"&amp;", 0x26, 0},
        {"&AMP;", 0x26, 0},
        {"&lt;", 0x3C, 0},
        {"&gt;", 0x3E, 0},
        {"&nbsp;", 0xA0, 0},
        {"&copy;", 0xA9, 0},
        {"&ngE;", 0x2267, 0x338},
        {"&ThickSpace;", 0x205F, 0x200A},
        {"&fjlig;", 0x66, 0x6A},
        {"&zwnj;", 0x200C, 0},
        {"&zopf;", 0x1D56B, 0},
        {"&CounterClockwiseContourIntegral;", 0x2233, 0},
        {"&sup1;", 0xB9, 0},
        {"&sup;", 0x2283, 0},
    };
    for (const Row& r : hits) {
        const EntityEntry* e = find(r.query);
        ASSERT_NE(e, nullptr) << r.query;
        EXPECT_EQ(e->code1, r.code1) << r.query;
        EXPECT_EQ(e->code2, r.code2) << r.query;
    }
    for (const char* miss : {"&Amp;", "&bogus;", "&ampx;", "&amp", "&am;", "&amp;x", "amp;", "&;",
                             "", "&CounterClockwiseContourIntegrals;", "&sup0;"})
        EXPECT_EQ(find(miss), nullptr) << miss;
    // A comparison that stopped at the NUL would accept this query as the five-byte name; the
    // sixth byte has to make it a miss.
    EXPECT_EQ(find(std::string("&amp;\0", 6)), nullptr);
    EXPECT_EQ(find(std::string("&a\0p;", 5)), nullptr);
}

}  // namespace

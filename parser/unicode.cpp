// Unicode services: UTF-8 decoding, the whitespace and punctuation classes
// and full case folding, as binary searches over the generated tables.
#include "parser/unicode.h"

#include "parser/unicode_tables.inc"

namespace {

constexpr uint32_t RANGE_START = 0x40000000u;
constexpr uint32_t RANGE_END = 0x80000000u;
constexpr uint32_t CP_MASK = 0x00FFFFFFu;

// Index of the word (single, or first of a range) holding cp, or -1.
int table_find(const uint32_t* words, uint32_t count, uint32_t cp) {
    int lo = 0;
    int hi = int(count) - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (words[mid] & RANGE_END) mid--;  // a range end stands for its range
        uint32_t start = words[mid] & CP_MASK;
        bool range = words[mid] & RANGE_START;
        uint32_t end = range ? words[mid + 1] & CP_MASK : start;
        if (cp < start)
            hi = mid - 1;
        else if (cp > end)
            lo = mid + (range ? 2 : 1);
        else
            return mid;
    }
    return -1;
}

template <uint32_t N>
constexpr bool sorted_words(const uint32_t (&words)[N]) {
    for (uint32_t i = 1; i < N; i++)
        if ((words[i] & CP_MASK) <= (words[i - 1] & CP_MASK)) return false;
    return true;
}

static_assert(sorted_words(WHITESPACE_TABLE) && sorted_words(PUNCTUATION_TABLE) &&
              sorted_words(FOLD1_KEYS) && sorted_words(FOLD2_KEYS) && sorted_words(FOLD3_KEYS));
static_assert(sizeof FOLD2_VALUES == 2 * sizeof FOLD2_KEYS &&
              sizeof FOLD3_VALUES == 3 * sizeof FOLD3_KEYS &&
              sizeof FOLD1_VALUES == sizeof FOLD1_KEYS);

// Looks cp up in one fold table whose values are `width` code points per key.
bool fold_in(const uint32_t* keys, const uint32_t* values, uint32_t count, uint32_t width,
             uint32_t cp, uint32_t out[3]) {
    int i = table_find(keys, count, cp);
    if (i < 0) return false;
    for (uint32_t k = 0; k < width; k++) out[k] = values[uint32_t(i) * width + k];
    if (keys[i] & RANGE_START) {
        uint32_t f = keys[i] & CP_MASK;
        uint32_t v = out[0];
        if (v == f + 1)  // alternating upper/lower pairs: only f's parity folds
            out[0] = ((cp - f) & 1) == 0 ? cp + 1 : cp;
        else  // a block shifted as a whole
            out[0] = cp + (v - f);
    }
    return true;
}

}  // namespace

uint32_t decode_utf8(const char* p, uint32_t avail, uint32_t* used) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    uint32_t b = s[0];
    *used = 1;
    if (b < 0x80) return b;
    uint32_t n = 0;
    uint32_t cp = 0;
    if (b >= 0xC0 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF7) {
        n = 4;
        cp = b & 0x07;
    }
    if (n == 0 || avail < n) return uint32_t(int32_t(int8_t(b)));
    for (uint32_t i = 1; i < n; i++) {
        if ((s[i] & 0xC0) != 0x80) return uint32_t(int32_t(int8_t(b)));
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    *used = n;
    return cp;
}

bool is_unicode_whitespace(uint32_t cp) {
    return table_find(WHITESPACE_TABLE, sizeof WHITESPACE_TABLE / 4, cp) >= 0;
}

bool is_unicode_punctuation(uint32_t cp) {
    return table_find(PUNCTUATION_TABLE, sizeof PUNCTUATION_TABLE / 4, cp) >= 0;
}

uint32_t case_fold(uint32_t cp, uint32_t out[3]) {
    if (cp < 128) {
        out[0] = (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
        return 1;
    }
    if (fold_in(FOLD1_KEYS, FOLD1_VALUES, sizeof FOLD1_KEYS / 4, 1, cp, out)) return 1;
    if (fold_in(FOLD2_KEYS, FOLD2_VALUES, sizeof FOLD2_KEYS / 4, 2, cp, out)) return 2;
    if (fold_in(FOLD3_KEYS, FOLD3_VALUES, sizeof FOLD3_KEYS / 4, 3, cp, out)) return 3;
    out[0] = cp;
    return 1;
}

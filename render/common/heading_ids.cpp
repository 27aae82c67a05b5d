// Heading ids: slugs of heading text and the per-document pool that keeps
// generated ids unique.
#include "render/common/heading_ids.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VORN_SLUG_AVX2 1
#endif

#include "parser/unicode.h"
#include "render/common/attrs.h"
#include "render/common/escape.h"
#include "render/common/writer.h"

namespace {

// What an ASCII byte becomes in a slug: itself lower-cased, '-' for a space
// or line break, 0 when it is dropped.
struct AsciiSlug {
    char of[128];
};

constexpr AsciiSlug make_ascii_slug() {
    AsciiSlug t = {};
    for (int c = 0; c < 128; c++) {
        if (c >= 'A' && c <= 'Z')
            t.of[c] = char(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            t.of[c] = char(c);
        else if (c == ' ' || c == '\n')
            t.of[c] = '-';
    }
    return t;
}

constexpr AsciiSlug ASCII_SLUG = make_ascii_slug();

// The bytes that end or quote in a tag.
struct TagStops {
    bool of[256];
};

constexpr TagStops make_tag_stops() {
    TagStops t = {};
    t.of[uint8_t('>')] = t.of[uint8_t('"')] = t.of[uint8_t('\'')] = true;
    return t;
}

constexpr TagStops TAG_STOPS = make_tag_stops();

// byte_buffer_append with its common case, the room already there, inline:
// a heading makes several short appends.
[[gnu::always_inline]] inline int append(ByteBuffer* b, const char* bytes, uint32_t n) {
    if (b->data && n <= b->capacity - b->size && n <= 32) {
        copy_short(b->data + b->size, bytes, n);
        b->size += n;
        return 0;
    }
    return byte_buffer_append(b, bytes, n);
}

// Eight bytes a step: ids are short, but a document may hold thousands.
uint32_t hash_bytes(const char* p, uint32_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    // The last bytes without a call: the word that ends them, shifted, when
    // the name has one, else byte by byte.
    uint64_t tail = 0;
    if (n - i && n >= 8) {
        memcpy(&tail, p + n - 8, 8);
        tail >>= 8 * (8 - (n - i));
    } else {
        for (uint32_t k = i; k < n; k++) tail |= uint64_t(uint8_t(p[k])) << (8 * (k - i));
    }
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return uint32_t(h ^ (h >> 29));
}

// A name's record in ids->names: its size and the last suffix handed out
// for it, then its bytes.
struct NameHeader {
    uint32_t size;
    uint32_t suffix;  // last "-N" tried for this base
};

inline NameHeader* header_of(HeadingIds* ids, const HeadingIdEntry* e) {
    return reinterpret_cast<NameHeader*>(ids->names.data + e->name - 1);
}

// The slot holding `name` (whose hash is `hash`), or the empty slot where
// it would go.
HeadingIdEntry* find_slot(HeadingIds* ids, const char* name, uint32_t n, uint32_t hash) {
    uint32_t mask = ids->capacity - 1;
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        HeadingIdEntry* e = &ids->entries[i];
        if (e->name == 0) return e;
        if (e->hash != hash) continue;
        const NameHeader* h = header_of(ids, e);
        if (h->size == n && memcmp(h + 1, name, n) == 0) return e;
    }
}

// Keeps the table at most half full with one more entry, so that a slot
// found before an insertion stays the one to fill. -1 when it cannot grow.
int reserve_slot(HeadingIds* ids) {
    if (ids->count + 1 <= ids->capacity / 2) return 0;
    uint32_t capacity = ids->capacity ? ids->capacity * 2 : 16;
    if (capacity < ids->capacity) return -1;
    HeadingIdEntry* entries =
        static_cast<HeadingIdEntry*>(calloc(capacity, sizeof(HeadingIdEntry)));
    if (!entries) return -1;
    HeadingIdEntry* old = ids->entries;
    uint32_t old_capacity = ids->capacity;
    ids->entries = entries;
    ids->capacity = capacity;
    // The names are distinct: each goes to the first empty slot of its probe.
    uint32_t mask = capacity - 1;
    for (uint32_t i = 0; i < old_capacity; i++) {
        if (old[i].name == 0) continue;
        uint32_t k = old[i].hash & mask;
        while (entries[k].name) k = (k + 1) & mask;
        entries[k] = old[i];
    }
    free(old);
    return 0;
}

// Fills the empty slot `e` found for `name` (copied into names). -1 on
// allocation failure.
int insert_at(HeadingIds* ids, HeadingIdEntry* e, const char* name, uint32_t n, uint32_t hash) {
    ByteBuffer* b = &ids->names;
    // Records stay aligned for their header.
    uint32_t record =
        (n + sizeof(NameHeader) + alignof(NameHeader) - 1) & ~uint32_t(alignof(NameHeader) - 1);
    if (n > UINT32_MAX / 2 || record > b->capacity - b->size || !b->data) {
        if (n > UINT32_MAX / 2 || byte_buffer_reserve(b, record) < 0) return -1;
    }
    uint32_t offset = b->size;
    NameHeader* h = reinterpret_cast<NameHeader*>(b->data + offset);
    *h = NameHeader{.size = n, .suffix = 0};
    if (n <= 32)
        copy_short(h + 1, name, n);
    else
        memcpy(h + 1, name, n);
    b->size += record;
    *e = HeadingIdEntry{.name = offset + 1, .hash = hash};
    ids->count++;
    return 0;
}

[[gnu::always_inline]] inline uint32_t tag_end(const char* html, uint32_t i, uint32_t n) {
    // Attribute values are quoted and escaped, so the first '>' outside
    // quotes ends the tag.
    char quote = 0;
    for (i++; i < n; i++) {
        while (i < n && !TAG_STOPS.of[uint8_t(html[i])]) i++;  // most of a tag
        if (i == n) break;
        if (quote) {
            if (html[i] == quote) quote = 0;
        } else if (html[i] == '"' || html[i] == '\'') {
            quote = html[i];
        } else if (html[i] == '>') {
            return i + 1;
        }
    }
    return n;
}

}  // namespace

namespace {

#if defined(VORN_SLUG_AVX2)
// For each set of kept bytes among eight (bit k: byte k is kept), the
// shuffle that gathers them at the front.
struct GatherTable {
    uint8_t of[256][8];
};

constexpr GatherTable make_gather_table() {
    GatherTable t = {};
    for (int m = 0; m < 256; m++) {
        int k = 0;
        for (int j = 0; j < 8; j++)
            if (m >> j & 1) t.of[m][k++] = uint8_t(j);
        for (; k < 8; k++) t.of[m][k] = 0x80;  // a zero byte, past what is kept
    }
    return t;
}

constexpr GatherTable GATHER = make_gather_table();

// The ASCII bytes a slug keeps, as classes of (high nibble, low nibble)
// pairs: a byte is kept when the classes of its two nibbles meet.
struct NibbleClasses {
    uint8_t low[16];
    uint8_t high[16];
};

constexpr NibbleClasses make_nibble_classes() {
    NibbleClasses t = {};
    struct Range {
        uint8_t high, low_first, low_last, bit;
    };
    constexpr Range RANGES[] = {
        {0x4, 0x1, 0xF, 0x01}, {0x6, 0x1, 0xF, 0x01},  // A-O, a-o
        {0x5, 0x0, 0xA, 0x02}, {0x7, 0x0, 0xA, 0x02},  // P-Z, p-z
        {0x3, 0x0, 0x9, 0x04},                         // digits
        {0x2, 0x0, 0x0, 0x08},                         // space
        {0x2, 0xD, 0xD, 0x10},                         // '-'
        {0x5, 0xF, 0xF, 0x20},                         // '_'
        {0x0, 0xA, 0xA, 0x40},                         // line feed
    };
    for (const Range& r : RANGES) {
        t.high[r.high] |= r.bit;
        for (int k = r.low_first; k <= r.low_last; k++) t.low[k] |= r.bit;
    }
    return t;
}

constexpr NibbleClasses NIBBLES = make_nibble_classes();

// The slug of ASCII text sixteen bytes a step (the last step padded with
// zero bytes, which are dropped), up to the first step holding a byte of
// another character. Sets *done to the bytes taken; returns the output's
// new end. Writes sixteen bytes past what it keeps at most.
[[gnu::target("avx2,popcnt")]] char* slug_chunks_avx2(const char* text, uint32_t n, uint32_t* done,
                                                      char* out) {
    const __m128i low_classes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(NIBBLES.low));
    const __m128i high_classes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(NIBBLES.high));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    uint32_t i = 0;
    while (i < n) {
        uint32_t take = n - i < 16 ? n - i : 16;
        __m128i v;
        if (take == 16) {
            v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        } else {
            char pad[16] = {};
            copy_short(pad, text + i, take);
            v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pad));
        }
        if (_mm_movemask_epi8(v)) break;  // not ASCII: decoded by the caller
        __m128i cls = _mm_and_si128(
            _mm_shuffle_epi8(low_classes, _mm_and_si128(v, nibble)),
            _mm_shuffle_epi8(high_classes, _mm_and_si128(_mm_srli_epi16(v, 4), nibble)));
        uint32_t mask =
            ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(cls, _mm_setzero_si128()))) & 0xFFFF;
        // Lower case is bit 0x20, which digits, '-' and space have already:
        // set on all but '_', then space and line feed become '-'.
        __m128i slug = _mm_or_si128(
            v, _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')), _mm_set1_epi8(0x20)));
        __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                     _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        slug = _mm_blendv_epi8(slug, _mm_set1_epi8('-'), blank);
        if (mask == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), slug);
            out += 16;
        } else {
            uint32_t lo = mask & 0xFF, hi = mask >> 8;
            __m128i gather_lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(GATHER.of[lo]));
            __m128i gather_hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(GATHER.of[hi]));
            // The high half's indices point into the high eight bytes
            // (0x80, a zero byte, stays at or above 0x80).
            gather_hi = _mm_add_epi8(gather_hi, _mm_set1_epi8(8));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(slug, gather_lo));
            out += _mm_popcnt_u32(lo);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(slug, gather_hi));
            out += _mm_popcnt_u32(hi);
        }
        i += take;
    }
    *done = i;
    return out;
}
#endif

}  // namespace

void heading_slug_feed(HeadingIds* ids, const char* text, uint32_t n) {
    // Written straight into the slug: a byte adds one at most, a folded
    // letter one more than its own (two bytes may fold to three), and the
    // sixteen-byte steps store past what they keep.
    ByteBuffer* b = &ids->slug;
    uint64_t room = 2 * uint64_t(n) + 16;
    if (room > b->capacity - b->size || !b->data) {
        if (room > UINT32_MAX || byte_buffer_reserve(b, uint32_t(room)) < 0) {
            ids->failed = 1;
            return;
        }
    }
    char* out = b->data + b->size;
#if defined(VORN_SLUG_AVX2)
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#endif
    for (uint32_t i = 0; i < n;) {
#if defined(VORN_SLUG_AVX2)
        if (i == 0 && avx2) out = slug_chunks_avx2(text, n, &i, out);
#endif
        // ASCII, eight bytes a step.
        while (n - i >= 8) {
            uint64_t word;
            memcpy(&word, text + i, 8);
            if (word & 0x8080808080808080ull) break;
            // Written out: a loop of eight would not be unrolled.
            auto step = [&](uint64_t byte) {
                char slug = ASCII_SLUG.of[byte & 0x7F];
                *out = slug;
                out += slug != 0;
            };
            step(word);
            step(word >> 8);
            step(word >> 16);
            step(word >> 24);
            step(word >> 32);
            step(word >> 40);
            step(word >> 48);
            step(word >> 56);
            i += 8;
        }
        unsigned char c = 0;
        while (i < n && (c = uint8_t(text[i])) < 0x80) {
            char k = ASCII_SLUG.of[c];
            *out = k;
            out += k != 0;
            i++;
        }
        if (i == n) break;
        uint32_t len = 1;
        uint32_t cp = decode_utf8(text + i, n - i, &len);
        i += len;
        // Invalid bytes decode outside every table and are dropped with
        // the other non-letters.
        if (cp > 0x10FFFF || cp < 0xA0 || is_unicode_whitespace(cp) || is_unicode_punctuation(cp))
            continue;
        if (cp >= 0xFE00 && cp <= 0xFE0F) continue;  // emoji variation selectors
        if (cp == 0x200D) continue;                  // zero-width joiner (emoji sequences)
        uint32_t folded[3];
        // Lower case by simple folding: a character whose folding is
        // several characters (German sharp s, ligatures) is already lower
        // case and stays as written.
        if (case_fold(cp, folded) == 1) cp = folded[0];
        out += encode_utf8(cp, out);
    }
    b->size = uint32_t(out - b->data);
}

uint32_t html_tag_end(const char* html, uint32_t i, uint32_t n) {
    return tag_end(html, i, n);
}

uint32_t html_footnote_ref_end(const char* html, uint32_t i, uint32_t n) {
    constexpr uint32_t open = sizeof HTML_FOOTNOTE_REF_OPEN - 1;
    constexpr uint32_t close = sizeof HTML_FOOTNOTE_REF_CLOSE - 1;
    if (n - i < open || memcmp(html + i, HTML_FOOTNOTE_REF_OPEN, open) != 0) return i;
    for (uint32_t p = i + open; p + close <= n; p++)
        if (memcmp(html + p, HTML_FOOTNOTE_REF_CLOSE, close) == 0) return p + close;
    return i;
}

namespace {

// Makes ids->built the id's bytes after `prefix`; -1 when memory runs out.
// The id may lie in built already.
int build_prefixed(HeadingIds* ids, HookText prefix) {
    ByteBuffer* b = &ids->built;
    uint32_t n = ids->id.size;
    if (ids->id.data == b->data) {
        if (append(b, prefix.data, prefix.size) < 0) return -1;
        memmove(b->data + prefix.size, b->data, n);
        memcpy(b->data, prefix.data, prefix.size);
    } else {
        b->size = 0;
        if (append(b, prefix.data, prefix.size) < 0 || append(b, ids->id.data, n) < 0) return -1;
    }
    ids->id = HeadingIdText{b->data, b->size};
    return 0;
}

// The next free "-N" of `base`, whose entry is e, in ids->built; taken.
void take_suffixed(HeadingIds* ids, HeadingIdEntry* e, const char* base, uint32_t base_size) {
    ByteBuffer* b = &ids->built;
    for (;;) {
        // The record may move as names grow: found again each time.
        uint32_t suffix = ++header_of(ids, e)->suffix;
        char digits[32];  // read in whole words by the short copy
        uint32_t d = 0;
        char rev[12];
        do rev[d++] = char('0' + suffix % 10);
        while ((suffix /= 10) != 0);
        digits[0] = '-';
        for (uint32_t k = 0; k < d; k++) digits[1 + k] = rev[d - 1 - k];
        b->size = 0;
        if (append(b, base, base_size) < 0 || append(b, digits, d + 1) < 0 || !b->data) {
            ids->failed = 1;
            return;
        }
        ids->id = HeadingIdText{b->data, b->size};
        uint32_t h = hash_bytes(b->data, b->size);
        HeadingIdEntry* slot = find_slot(ids, b->data, b->size, h);
        if (slot->name) continue;
        if (insert_at(ids, slot, b->data, b->size, h) < 0) ids->failed = 1;
        return;
    }
}

void take_unprefixed(HeadingIds* ids, const char* explicit_id, uint32_t explicit_size) {
    // A heading adds one name at most: room is made first, so that the
    // empty slot a lookup ends at is where the name goes. A table that
    // cannot grow still has empty slots (it is kept at most half full).
    if (reserve_slot(ids) < 0) ids->failed = 1;
    const char* base = explicit_id;
    uint32_t base_size = explicit_size;
    if (explicit_size == 0) {
        base = ids->slug.size ? ids->slug.data : "section";
        base_size = ids->slug.size ? ids->slug.size : 7;
    }
    // The slug's bytes stay readable: the buffer is only emptied.
    ids->slug.size = 0;
    ids->id = HeadingIdText{base, base_size};
    if (ids->capacity == 0) return;
    uint32_t hash = hash_bytes(base, base_size);
    HeadingIdEntry* e = find_slot(ids, base, base_size, hash);
    if (e->name == 0) {
        if (insert_at(ids, e, base, base_size, hash) < 0) ids->failed = 1;
        return;
    }
    // An explicit id is taken as it stands, even when already taken.
    if (explicit_size == 0) take_suffixed(ids, e, base, base_size);
}

}  // namespace

void heading_ids_take(HeadingIds* ids, const char* explicit_id, uint32_t explicit_size,
                      HookText prefix) {
    take_unprefixed(ids, explicit_id, explicit_size);
    // A slug holds letters, digits, '-' and '_' only.
    ids->id_is_slug = explicit_size == 0 && prefix.size == 0;
    // The pool holds the names without the prefix; only what is written has it.
    if (prefix.size && !ids->failed && build_prefixed(ids, prefix) < 0) ids->failed = 1;
}

int heading_ids_copy(HeadingIds* to, const HeadingIds* from) {
    *to = HeadingIds{};
    to->count = from->count;
    to->failed = from->failed;
    if (from->names.size && byte_buffer_append(&to->names, from->names.data, from->names.size) < 0)
        return heading_ids_free(to), -1;
    if (from->capacity) {
        size_t bytes = size_t(from->capacity) * sizeof(HeadingIdEntry);
        to->entries = static_cast<HeadingIdEntry*>(malloc(bytes));
        if (!to->entries) return heading_ids_free(to), -1;
        memcpy(to->entries, from->entries, bytes);
        to->capacity = from->capacity;
    }
    return 0;
}

void heading_ids_free(HeadingIds* ids) {
    byte_buffer_free(&ids->names);
    byte_buffer_free(&ids->slug);
    byte_buffer_free(&ids->built);
    ids->id = HeadingIdText{nullptr, 0};
    free(ids->entries);
    ids->entries = nullptr;
    ids->capacity = ids->count = 0;
}

HookText heading_attr_id(const char* attrs, uint32_t size) {
    AttrSet set;
    parse_attributes(attrs, size, &set);
    return HookText{set.id, set.id_size};
}

// Heading ids: slugs of heading text and the per-document pool that keeps
// generated ids unique.
#include "render/common/heading_ids.h"

#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parser/unicode.h"
#include "render/common/escape.h"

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
    if (b->data && n <= b->capacity - b->size) {
        memcpy(b->data + b->size, bytes, n);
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
    uint64_t tail = 0;
    memcpy(&tail, p + i, n - i);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return uint32_t(h ^ (h >> 29));
}

// The slot holding `name` (whose hash is `hash`), or the empty slot where
// it would go.
HeadingIdEntry* find_slot(HeadingIds* ids, const char* name, uint32_t n, uint32_t hash) {
    uint32_t mask = ids->capacity - 1;
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        HeadingIdEntry* e = &ids->entries[i];
        if (!e->used) return e;
        if (e->hash == hash && e->size == n && memcmp(ids->names.data + e->offset, name, n) == 0)
            return e;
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
        if (!old[i].used) continue;
        uint32_t k = old[i].hash & mask;
        while (entries[k].used) k = (k + 1) & mask;
        entries[k] = old[i];
    }
    free(old);
    return 0;
}

// Fills the empty slot `e` found for `name` (copied into names). -1 on
// allocation failure.
int insert_at(HeadingIds* ids, HeadingIdEntry* e, const char* name, uint32_t n, uint32_t hash) {
    uint32_t offset = ids->names.size;
    if (append(&ids->names, name, n) < 0) return -1;
    *e = HeadingIdEntry{.offset = offset, .size = n, .suffix = 0, .used = 1, .hash = hash};
    ids->count++;
    return 0;
}

void set_id(HeadingIds* ids, const char* bytes, uint32_t n) {
    ids->id.size = 0;
    if (append(&ids->id, bytes, n) < 0) ids->failed = 1;
}

// Index of the first '<' or '&' in html[from, n), or n.
uint32_t next_markup(const char* html, uint32_t from, uint32_t n) {
    uint32_t i = from;
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&');
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(html + i));
        uint32_t bits = uint32_t(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp))));
        if (bits) return i + uint32_t(__builtin_ctz(bits));
    }
#endif
    while (i < n && html[i] != '<' && html[i] != '&') i++;
    return i;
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

void heading_slug_feed(HeadingIds* ids, const char* text, uint32_t n) {
    // Built in a stack buffer and appended in pieces: a heading is short.
    char out[256];
    uint32_t used = 0;
    for (uint32_t i = 0; i < n;) {
        if (used > sizeof out - 4) {
            append(&ids->slug, out, used);
            used = 0;
        }
        // ASCII, the common case, a byte a step while the buffer has room
        // for every byte taken (each adds one at most).
        uint32_t stop = n - i < sizeof out - used ? n : i + uint32_t(sizeof out - used);
        while (stop - i >= 8) {
            uint64_t word;
            memcpy(&word, text + i, 8);
            if (word & 0x8080808080808080ull) break;
            // Written out: a loop of eight would not be unrolled.
            auto step = [&](uint64_t byte) {
                char slug = ASCII_SLUG.of[byte & 0x7F];
                out[used] = slug;
                used += slug != 0;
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
        while (i < stop && (c = uint8_t(text[i])) < 0x80) {
            char k = ASCII_SLUG.of[c];
            out[used] = k;
            used += k != 0;
            i++;
        }
        if (i == stop) continue;
        if (used > sizeof out - 4) {
            append(&ids->slug, out, used);
            used = 0;
        }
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
        used += encode_utf8(cp, out + used);
    }
    if (used) append(&ids->slug, out, used);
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

void heading_slug_feed_html(HeadingIds* ids, const char* html, uint32_t n) {
    uint32_t run = 0;
    for (uint32_t i = next_markup(html, 0, n); i < n; i = next_markup(html, i, n)) {
        if (html[i] == '<') {
            if (i > run) heading_slug_feed(ids, html + run, i - run);
            const uint32_t past = html_footnote_ref_end(html, i, n);
            i = run = past > i ? past : tag_end(html, i, n);
            continue;
        }
        uint32_t end = i + 1;
        while (end < n && end - i < 34 && html[end] != ';' && html[end] != '&') end++;
        if (end < n && html[end] == ';') {
            char decoded[8];
            uint32_t len = entity_decode(html + i, end + 1 - i, decoded);
            if (len) {
                heading_slug_feed(ids, html + run, i - run);
                heading_slug_feed(ids, decoded, len);
                i = run = end + 1;
                continue;
            }
        }
        i++;
    }
    if (run < n) heading_slug_feed(ids, html + run, n - run);
}

namespace {

void take_unprefixed(HeadingIds* ids, const char* explicit_id, uint32_t explicit_size);

}  // namespace

void heading_ids_take(HeadingIds* ids, const char* explicit_id, uint32_t explicit_size,
                      HookText prefix) {
    take_unprefixed(ids, explicit_id, explicit_size);
    // A slug holds letters, digits, '-' and '_' only.
    ids->id_is_slug = explicit_size == 0 && prefix.size == 0;
    if (prefix.size == 0 || ids->failed) return;
    // The pool holds the names without the prefix; only what is written has it.
    uint32_t n = ids->id.size;
    if (append(&ids->id, prefix.data, prefix.size) < 0) {
        ids->failed = 1;
        return;
    }
    memmove(ids->id.data + prefix.size, ids->id.data, n);
    memcpy(ids->id.data, prefix.data, prefix.size);
}

namespace {

void take_unprefixed(HeadingIds* ids, const char* explicit_id, uint32_t explicit_size) {
    // A heading adds one name at most: room is made first, so that the
    // empty slot a lookup ends at is where the name goes. A table that
    // cannot grow still has empty slots (it is kept at most half full).
    if (reserve_slot(ids) < 0) ids->failed = 1;
    if (explicit_size == 0 && ids->slug.size == 0) append(&ids->slug, "section", 7);
    const char* base = explicit_size ? explicit_id : ids->slug.data ? ids->slug.data : "";
    uint32_t base_size = explicit_size ? explicit_size : ids->slug.size;
    set_id(ids, base, base_size);
    ids->slug.size = 0;  // base stays readable: the buffer is only emptied
    if (ids->capacity == 0) return;
    uint32_t hash = hash_bytes(base, base_size);
    HeadingIdEntry* e = find_slot(ids, base, base_size, hash);
    if (!e->used) {
        if (insert_at(ids, e, base, base_size, hash) < 0) ids->failed = 1;
        return;
    }
    // An explicit id is taken as it stands, even when already taken.
    if (explicit_size) return;
    // The base is taken: the next "-N" of this base that is free.
    for (;;) {
        uint32_t suffix = ++e->suffix;
        ids->id.size = 0;
        append(&ids->id, base, base_size);
        char digits[12];
        uint32_t d = 0;
        char rev[12];
        do rev[d++] = char('0' + suffix % 10);
        while ((suffix /= 10) != 0);
        digits[0] = '-';
        for (uint32_t k = 0; k < d; k++) digits[1 + k] = rev[d - 1 - k];
        if (append(&ids->id, digits, d + 1) < 0 || !ids->id.data) {
            ids->failed = 1;
            return;
        }
        uint32_t h = hash_bytes(ids->id.data, ids->id.size);
        HeadingIdEntry* slot = find_slot(ids, ids->id.data, ids->id.size, h);
        if (slot->used) continue;
        if (insert_at(ids, slot, ids->id.data, ids->id.size, h) < 0) ids->failed = 1;
        return;
    }
}

}  // namespace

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
    byte_buffer_free(&ids->id);
    free(ids->entries);
    ids->entries = nullptr;
    ids->capacity = ids->count = 0;
}

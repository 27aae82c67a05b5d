// AttrString builder for detail records, and the entity-reference recogniser.
#include "parser/attr_string.h"

#include <cstdlib>
#include <cstring>

#include "parser/chars.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

uint32_t match_entity_ref(const char* text, uint32_t size) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    if (size < 3 || s[0] != '&') return 0;
    uint32_t i = 1;
    if (s[i] == '#') {
        i++;
        uint32_t digits = 0;
        if (i < size && (s[i] | 0x20) == 'x') {
            i++;
            while (i < size && is_ascii_xdigit(s[i]) && digits < 7) i++, digits++;
            if (digits < 1 || digits > 6) return 0;
        } else {
            while (i < size && is_ascii_digit(s[i]) && digits < 8) i++, digits++;
            if (digits < 1 || digits > 7) return 0;
        }
    } else {
        if (!is_ascii_alpha(s[i])) return 0;
        uint32_t n = 0;
        while (i < size && (is_ascii_alpha(s[i]) || is_ascii_digit(s[i])) && n < 49) i++, n++;
        if (n < 2 || n > 48) return 0;
    }
    return i < size && s[i] == ';' ? i + 1 : 0;
}

#if defined(__SSE2__)
static bool any_part_byte(__m128i v) {
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                               _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')),
                                            _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    return _mm_movemask_epi8(hit) != 0;
}
#endif

// Whether [p, p + n) holds no NUL, '&' or '\\', the bytes that make parts
// or escapes. Every link destination is checked, so with SSE2 sixteen bytes
// are tested per step, and the rest by loads overlapping bytes already
// tested (which cannot change the answer), never outside [p, p + n).
[[gnu::always_inline]] static inline bool is_plain(const char* p, uint32_t n) {
#if defined(__SSE2__)
    auto load16 = [](const char* q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    };
    if (n >= 16) {
        for (uint32_t i = 0; i + 16 <= n; i += 16)
            if (any_part_byte(load16(p + i))) return false;
        return !any_part_byte(load16(p + n - 16));
    }
    if (n >= 8) {
        uint64_t head, tail;
        memcpy(&head, p, 8);
        memcpy(&tail, p + n - 8, 8);
        return !any_part_byte(_mm_set_epi64x(int64_t(tail), int64_t(head)));
    }
#endif
    for (uint32_t i = 0; i < n; i++)
        if (p[i] == '\0' || p[i] == '&' || p[i] == '\\') return false;
    return true;
}

struct PartBuilder {
    TextType* types;
    uint32_t* offsets;
    uint32_t count;
    uint32_t capacity;  // slots in types; offsets has capacity + 1
};

static int add_part(ParserContext* ctx, PartBuilder* b, TextType type, uint32_t offset) {
    if (b->count == b->capacity) {
        uint32_t cap;
        if (ctx_grow_capacity(ctx, b->capacity, 8, &cap) < 0) return -1;
        TextType* t = static_cast<TextType*>(ctx_realloc(ctx, b->types, uint64_t(cap) * sizeof *t));
        if (!t) return -1;
        b->types = t;
        uint32_t* o =
            static_cast<uint32_t*>(ctx_realloc(ctx, b->offsets, (uint64_t(cap) + 1) * sizeof *o));
        if (!o) return -1;
        b->offsets = o;
        b->capacity = cap;
    }
    b->types[b->count] = type;
    b->offsets[b->count] = offset;
    b->count++;
    return 0;
}

// A copy of [beg, beg + n) split into parts, backslash escapes resolved
// unless `raw`: for strings holding NUL, '&' or '\\', or lying outside the
// document. *out is zeroed by the caller.
[[gnu::noinline]] static int build_copy(ParserContext* ctx, const char* beg, uint32_t n, int raw,
                                        AttrString* out) {
    PartBuilder b = {};
    char* buf = static_cast<char*>(ctx_malloc(ctx, n));
    if (!buf) return -1;
    uint32_t len = 0;
    int last = -1;  // type of the open part, -1 when none
    uint32_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(beg[i]);
        uint32_t ent = c == '&' && raw < 2 ? match_entity_ref(beg + i, n - i) : 0;
        if (ent) {
            if (add_part(ctx, &b, TEXT_ENTITY, len) < 0) goto fail;
            memcpy(buf + len, beg + i, ent);
            len += ent;
            i += ent;
            last = TEXT_ENTITY;
            continue;
        }
        if (c == '\0') {
            if (add_part(ctx, &b, TEXT_NULLCHAR, len) < 0) goto fail;
            buf[len++] = '\0';
            i++;
            last = TEXT_NULLCHAR;
            continue;
        }
        if (last != TEXT_NORMAL) {
            if (add_part(ctx, &b, TEXT_NORMAL, len) < 0) goto fail;
            last = TEXT_NORMAL;
        }
        // Only ASCII punctuation is escaped: a backslash before a line end stays.
        if (!raw && c == '\\' && i + 1 < n &&
            is_ascii_punct(static_cast<unsigned char>(beg[i + 1])))
            i++;
        buf[len++] = beg[i++];
    }
    if (b.count == 0 && add_part(ctx, &b, TEXT_NORMAL, 0) < 0) goto fail;
    b.offsets[b.count] = len;
    out->data = buf;
    out->size = len;
    out->part_types = b.types;
    out->part_offsets = b.offsets;
    return 0;
fail:
    free(buf);
    free(b.types);
    free(b.offsets);
    return -1;
}

bool attr_string_view(ParserContext* ctx, const char* beg, uint32_t n, PlainPartSlot* slot,
                      AttrString* out) {
    if (n == 0) {
        *out = AttrString{};  // an empty string needs neither data nor parts
        return true;
    }
    bool inside = beg >= ctx->text && beg < ctx->text + ctx->size;
    if (!inside || !is_plain(beg, n)) return false;
    slot->type = TEXT_NORMAL;
    slot->offsets[0] = 0;
    slot->offsets[1] = n;
    *out = AttrString{beg, n, &slot->type, slot->offsets};
    return true;
}

int attr_string_build(ParserContext* ctx, const char* beg, const char* end, int raw,
                      AttrString* out) {
    *out = AttrString{};
    uint32_t n = uint32_t(end - beg);
    if (n == 0) return 0;  // an empty string needs neither data nor parts
    // A view is only made into the document: attr_string_free tells views
    // from copies by that, and other sources (scratch, owned titles) are
    // freed by their owners.
    bool inside = beg >= ctx->text && beg < ctx->text + ctx->size;
    if (!inside || !is_plain(beg, n)) return build_copy(ctx, beg, n, raw, out);
    out->data = beg;
    out->size = n;
    if (ctx->plain_parts_lent != 0xFFFFFFFFu) {
        // Most strings are plain views (link destinations, names): their
        // one part comes from the context instead of two heap blocks.
        static_assert(PLAIN_PART_SLOTS == 32, "plain_parts_lent has one bit per slot");
        uint32_t i = uint32_t(__builtin_ctz(~ctx->plain_parts_lent));
        ctx->plain_parts_lent |= 1u << i;
        PlainPartSlot* slot = &ctx->plain_parts[i];
        slot->type = TEXT_NORMAL;
        slot->offsets[0] = 0;
        slot->offsets[1] = n;
        out->part_types = &slot->type;
        out->part_offsets = slot->offsets;
        return 0;
    }
    PartBuilder b = {};
    if (add_part(ctx, &b, TEXT_NORMAL, 0) < 0) {
        free(b.types);
        free(b.offsets);
        *out = AttrString{};
        return -1;
    }
    b.offsets[1] = n;
    out->part_types = b.types;
    out->part_offsets = b.offsets;
    return 0;
}

void attr_string_free(ParserContext* ctx, AttrString* s) {
    uintptr_t parts = reinterpret_cast<uintptr_t>(s->part_offsets);
    uintptr_t slots = reinterpret_cast<uintptr_t>(ctx->plain_parts);
    if (parts - slots < sizeof ctx->plain_parts) {
        // A lent slot: only views get one, so there are no bytes to free.
        uint32_t i = uint32_t((parts - slots) / sizeof(PlainPartSlot));
        ctx->plain_parts_lent &= ~(1u << i);
    } else if (parts) {
        bool view = s->data >= ctx->text && s->data < ctx->text + ctx->size;
        if (s->data && !view) free(const_cast<char*>(s->data));
        free(s->part_types);
        free(s->part_offsets);
    }
    *s = AttrString{};
}

// Link reference definitions: the definition syntax at the start of a
// paragraph, label normalisation (hash and comparison), the reference table
// and the budgeted lookup.
#include "parser/refdefs.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "parser/chars.h"
#include "parser/link_syntax.h"
#include "parser/unicode.h"

namespace {

// Byte classes of the label hash, built at compile time.
struct ByteClasses {
    // An ASCII byte as the label fold reads it (below 0x80), FOLD_SPACE for a
    // blank, FOLD_HIGH for a byte of a UTF-8 sequence.
    uint8_t fold[256];
    static constexpr uint8_t FOLD_SPACE = 0xFF;
    static constexpr uint8_t FOLD_HIGH = 0xFE;
    constexpr ByteClasses() : fold() {
        for (uint32_t c = 0; c < 256; c++) {
            fold[c] = c >= 128            ? FOLD_HIGH
                      : is_label_space(c) ? FOLD_SPACE
                                          : uint8_t(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
    }
};
constexpr ByteClasses byte_classes;

int store_definition(ParserContext* ctx, const BlockLines& s, const DefinitionSyntax& d) {
    if (ctx_array_reserve(ctx, &ctx->ref_defs) != 0) return -1;
    RefDef def;
    memset(&def, 0, sizeof def);
    def.dest_beg = d.dest_beg;
    def.dest_end = d.dest_end;
    if (d.label_first.line == d.label_last.line) {
        def.label = s.text + d.label_first.off;
        def.label_size = d.label_last.off - d.label_first.off;
    } else {
        char* copy;
        if (copy_line_range(ctx, s, d.label_first, d.label_last, ' ', &copy, &def.label_size) != 0)
            return -1;
        def.label = copy;
        def.owns |= REF_OWNS_LABEL;
    }
    if (d.has_title) {
        if (d.title_first.line == d.title_last.line) {
            def.title = s.text + d.title_first.off;
            def.title_size = d.title_last.off - d.title_first.off;
        } else {
            char* copy;
            if (copy_line_range(ctx, s, d.title_first, d.title_last, '\n', &copy,
                                &def.title_size) != 0) {
                if (def.owns & REF_OWNS_LABEL) free(const_cast<char*>(def.label));
                return -1;
            }
            def.title = copy;
            def.owns |= REF_OWNS_TITLE;
        }
    }
    ctx->ref_defs.items[ctx->ref_defs.count++] = def;
    return 0;
}

// Reads a label as a stream of folded code points: leading and trailing
// whitespace dropped, each inner whitespace run one U+0020.
struct FoldReader {
    const char* p;
    const char* end;
    uint32_t buf[3];
    uint32_t n;    // folded code points in buf
    uint32_t i;    // next of them to return
    bool started;  // a code point was returned: later whitespace runs count
};

constexpr uint32_t READER_END = 0xFFFFFFFFu - 0x100u;  // below every undecodable byte value

void reader_init(FoldReader* r, const char* p, uint32_t size) {
    r->p = p;
    r->end = p + size;
    r->n = r->i = 0;
    r->started = false;
}

// Next normalised code point, or READER_END. Inline: label_hash calls it
// for every code point of every label looked up.
[[gnu::always_inline]] inline uint32_t reader_next(FoldReader* r) {
    if (r->i < r->n) return r->buf[r->i++];
    bool space = false;
    while (r->p < r->end) {
        // Labels are mostly ASCII words: an ASCII byte needs neither
        // decoding nor the fold tables (folding ASCII only lowers A-Z).
        uint32_t cp = static_cast<unsigned char>(*r->p), used = 1;
        if (cp >= 0x80) cp = decode_utf8(r->p, uint32_t(r->end - r->p), &used);
        if (is_label_space(cp)) {
            space = true;
            r->p += used;
            continue;
        }
        if (space && r->started) return 0x20;  // an inner run; the code point is read again
        r->started = true;
        r->p += used;
        if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
        r->n = case_fold(cp, r->buf);
        r->i = 1;
        return r->buf[0];
    }
    return READER_END;
}

bool inside_defs(const ParserContext* ctx, const void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uintptr_t lo = reinterpret_cast<uintptr_t>(ctx->ref_defs.items);
    return a >= lo && a < lo + uintptr_t(ctx->ref_defs.count) * sizeof(RefDef);
}

// A bucket holding several definitions: this header, then `capacity`
// RefDef pointers, sorted by hash and label once the table is built.
struct RefList {
    uint32_t count;
    uint32_t capacity;
};
static_assert(sizeof(RefList) % alignof(RefDef*) == 0);

RefDef** list_items(RefList* list) {
    return reinterpret_cast<RefDef**>(list + 1);
}

int compare_defs(const void* a, const void* b) {
    const RefDef* x = *static_cast<RefDef* const*>(a);
    const RefDef* y = *static_cast<RefDef* const*>(b);
    if (x->hash != y->hash) return x->hash < y->hash ? -1 : 1;
    int c = label_compare(x->label, x->label_size, y->label, y->label_size);
    if (c != 0) return c;
    return x < y ? -1 : (x > y ? 1 : 0);  // document order
}

struct LookupKey {
    const char* label;
    uint32_t size;
    uint32_t hash;
};

int compare_key(const void* k, const void* e) {
    const LookupKey* key = static_cast<const LookupKey*>(k);
    const RefDef* def = *static_cast<RefDef* const*>(e);
    if (key->hash != def->hash) return key->hash < def->hash ? -1 : 1;
    return label_compare(key->label, key->size, def->label, def->label_size);
}

}  // namespace

int consume_ref_defs(ParserContext* ctx, const BlockLine* lines, uint32_t count,
                     uint32_t* consumed) {
    BlockLines s = {ctx->text, lines, count};
    uint32_t li = 0;
    while (li < count) {
        DefinitionSyntax d;
        if (!scan_definition(s, li, &d)) break;
        if (store_definition(ctx, s, d) != 0) {
            *consumed = li;
            return -1;
        }
        li = d.last_line + 1;
    }
    *consumed = li;
    return 0;
}

uint32_t label_hash(const char* label, uint32_t size) {
    constexpr uint32_t kPrime = 16777619u;
    constexpr uint32_t kPrime4 = kPrime * kPrime * kPrime * kPrime;
    uint32_t h = 0x811C9DC5u;
    // An ASCII label (nearly all) hashes byte by byte what the fold reader
    // would return: lowered letters, one space for each inner blank run.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(label);
    const uint8_t* fold = byte_classes.fold;
    uint32_t i = 0;
    // Leading blanks count for nothing.
    while (i < size && fold[p[i]] == ByteClasses::FOLD_SPACE) i++;
    while (i < size) {
        if (size - i >= 4) {
            // Four plain bytes (the words of a label) in one step.
            uint32_t c0 = fold[p[i]], c1 = fold[p[i + 1]], c2 = fold[p[i + 2]], c3 = fold[p[i + 3]];
            if ((c0 | c1 | c2 | c3) < 0x80) {
                h = (h ^ c0) * kPrime4;
                h = (h ^ c1) * kPrime4;
                h = (h ^ c2) * kPrime4;
                h = (h ^ c3) * kPrime4;
                i += 4;
                continue;
            }
        }
        uint32_t c = fold[p[i]];
        if (c < 0x80) {
            h = (h ^ c) * kPrime4;
            i++;
            continue;
        }
        if (c == ByteClasses::FOLD_HIGH) break;  // Unicode: the fold reader decides
        uint32_t j = i + 1;
        while (j < size && fold[p[j]] == ByteClasses::FOLD_SPACE) j++;
        if (j == size) return h;  // trailing blanks neither
        if (p[j] >= 0x80) break;  // the run may go on in Unicode: the fold reader decides
        h = (h ^ 0x20) * kPrime4;
        i = j;
    }
    if (i == size) return h;
    h = 0x811C9DC5u;
    FoldReader r;
    reader_init(&r, label, size);
    for (uint32_t cp = reader_next(&r); cp != READER_END; cp = reader_next(&r)) {
        if (cp < 0x100) {
            // The three high bytes are zero: xor-ing them changes nothing,
            // so their three multiplications fold into one.
            h = (h ^ cp) * kPrime4;
            continue;
        }
        for (int k = 0; k < 4; k++) {
            h ^= (cp >> (8 * k)) & 0xFF;
            h *= kPrime;
        }
    }
    return h;
}

int label_compare(const char* a, uint32_t a_size, const char* b, uint32_t b_size) {
    // A link mostly spells its label as the definition does: equal bytes
    // are equal labels, without folding either.
    if (a_size == b_size && memcmp(a, b, a_size) == 0) return 0;
    FoldReader ra, rb;
    reader_init(&ra, a, a_size);
    reader_init(&rb, b, b_size);
    for (;;) {
        uint32_t ca = reader_next(&ra);
        uint32_t cb = reader_next(&rb);
        if (ca == READER_END && cb == READER_END) return 0;
        if (ca == READER_END) ca = 0x20;  // an ended label reads as spaces
        if (cb == READER_END) cb = 0x20;
        if (ca != cb) return ca < cb ? -1 : 1;
    }
}

int build_ref_table(ParserContext* ctx) {
    uint32_t n = ctx->ref_defs.count;
    uint32_t buckets = uint32_t(uint64_t(n) * 5 / 4);
    if (buckets == 0) return 0;
    void** table = static_cast<void**>(ctx_malloc(ctx, uint64_t(buckets) * sizeof(void*)));
    if (!table) return -1;
    memset(table, 0, size_t(buckets) * sizeof(void*));
    ctx->ref_def_buckets = table;
    ctx->ref_def_bucket_count = buckets;

    for (uint32_t i = 0; i < n; i++) {
        RefDef* def = &ctx->ref_defs.items[i];
        def->hash = label_hash(def->label, def->label_size);
        void** slot = &table[def->hash % buckets];
        if (!*slot) {
            *slot = def;
        } else if (inside_defs(ctx, *slot)) {
            RefDef* old = static_cast<RefDef*>(*slot);
            if (old->hash == def->hash &&
                label_compare(old->label, old->label_size, def->label, def->label_size) == 0)
                continue;  // the first definition of a label wins
            RefList* list =
                static_cast<RefList*>(ctx_malloc(ctx, sizeof(RefList) + 2 * sizeof(RefDef*)));
            if (!list) return -1;
            list->count = 2;
            list->capacity = 2;
            list_items(list)[0] = old;
            list_items(list)[1] = def;
            *slot = list;
        } else {
            RefList* list = static_cast<RefList*>(*slot);
            if (list->count == list->capacity) {
                uint32_t cap;
                if (ctx_grow_capacity(ctx, list->capacity, 2, &cap) != 0) return -1;
                void* p = ctx_realloc(ctx, list, sizeof(RefList) + uint64_t(cap) * sizeof(RefDef*));
                if (!p) return -1;
                list = static_cast<RefList*>(p);
                list->capacity = cap;
                *slot = list;
            }
            list_items(list)[list->count++] = def;
        }
    }

    for (uint32_t b = 0; b < buckets; b++) {
        if (!table[b] || inside_defs(ctx, table[b])) continue;
        RefList* list = static_cast<RefList*>(table[b]);
        RefDef** items = list_items(list);
        qsort(items, list->count, sizeof(RefDef*), compare_defs);
        // Duplicates sit together after the sort, the first definition ahead.
        for (uint32_t i = 1; i < list->count; i++) {
            RefDef* prev = items[i - 1];
            if (items[i]->hash == prev->hash && label_compare(items[i]->label, items[i]->label_size,
                                                              prev->label, prev->label_size) == 0)
                items[i] = prev;
        }
    }
    return 0;
}

const RefDef* find_reference(const ParserContext* ctx, const char* label, uint32_t size) {
    if (ctx->ref_output_budget == 0 || ctx->ref_def_bucket_count == 0) return nullptr;
    LookupKey key = {label, size, label_hash(label, size)};
    void* bucket = ctx->ref_def_buckets[key.hash % ctx->ref_def_bucket_count];
    if (!bucket) return nullptr;
    const RefDef* def = nullptr;
    if (inside_defs(ctx, bucket)) {
        const RefDef* one = static_cast<const RefDef*>(bucket);
        if (label_compare(label, size, one->label, one->label_size) == 0) def = one;
    } else {
        RefList* list = static_cast<RefList*>(bucket);
        void* hit = bsearch(&key, list_items(list), list->count, sizeof(RefDef*), compare_key);
        if (hit) def = *static_cast<RefDef**>(hit);
    }
    return def;
}

const RefDef* lookup_reference(ParserContext* ctx, const char* label, uint32_t size) {
    const RefDef* def = find_reference(ctx, label, size);
    if (!def) return nullptr;
    uint64_t cost = uint64_t(def->label_size) + def->title_size + (def->dest_end - def->dest_beg);
    if (ctx->ref_output_budget > cost) {
        ctx->ref_output_budget -= uint32_t(cost);
        return def;
    }
    // A walk that only counts footnote references writes nothing; its
    // spending is given back, and the walk that writes logs the message.
    if (!ctx->footnote_logging) ctx_log(ctx, "Too many link reference definition instantiations.");
    ctx->ref_output_budget = 0;
    return nullptr;
}

void free_ref_defs(ParserContext* ctx) {
    for (uint32_t b = 0; b < ctx->ref_def_bucket_count; b++) {
        void* bucket = ctx->ref_def_buckets[b];
        if (bucket && !inside_defs(ctx, bucket)) free(bucket);
    }
    free(ctx->ref_def_buckets);
    ctx->ref_def_buckets = nullptr;
    ctx->ref_def_bucket_count = 0;
    for (uint32_t i = 0; i < ctx->ref_defs.count; i++) {
        RefDef* def = &ctx->ref_defs.items[i];
        if (def->owns & REF_OWNS_LABEL) free(const_cast<char*>(def->label));
        if (def->owns & REF_OWNS_TITLE) free(const_cast<char*>(def->title));
    }
    parser_array_free(&ctx->ref_defs);
}

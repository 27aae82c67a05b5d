// AST tree builder: the arena, and the parser callbacks that turn blocks,
// spans and texts into nodes (text runs merged, entities decoded).
#include <cstdlib>
#include <cstring>

#include "render/ast/ast.h"
#include "render/ast/ast_internal.h"
#include "render/common/attrs.h"
#include "render/common/entry.h"
#include "render/common/escape.h"

// Builds the document tree from a stream of parser callbacks. An enter callback attaches a node
// under `current` and pushes the old `current` on a stack, a leave callback pops it, and text goes
// to the innermost open element. Nodes, detail records and copied bytes live in a chunked arena
// and are released together, while text that lies whole in the document is kept as a view, so the
// document must outlive the tree. The callbacks share one AstState, whose `failed` flag, once set,
// makes later enter and text callbacks return -1. The document bounds must be set before
// ast_state_init, which keeps them and clears the rest.
struct AstArenaChunk {
    AstArenaChunk* next;
    uint32_t size;  // usable bytes after the header
};

namespace {

// Chunks are at least this big; a larger request gets a chunk of twice its
// size, so a growing text is copied a logarithmic number of times.
constexpr uint32_t ARENA_CHUNK_MIN = 64 * 1024;
// Always a power of two, which the rounding and padding masks below depend on.
constexpr size_t ARENA_ALIGN = alignof(AstNode) > 8 ? alignof(AstNode) : 8;

const char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD

// Makes a fresh chunk the current one. What was left of the previous chunk is not used again, but
// the chunk stays on the list, so pointers into it hold until ast_arena_free.
int arena_new_chunk(AstArena* a, size_t need) {
    // A need of 1000 gives the minimum of 65536 bytes; a need of 100000 gives 200000.
    size_t size = need * 2 > ARENA_CHUNK_MIN ? need * 2 : ARENA_CHUNK_MIN;
    // The header is rounded up so that the first usable byte is as aligned as a node needs.
    size_t header = (sizeof(AstArenaChunk) + ARENA_ALIGN - 1) & ~(ARENA_ALIGN - 1);
    // The chunk records its size in 32 bits, so a larger one is refused before anything is
    // allocated.
    if (size > UINT32_MAX) return -1;
    AstArenaChunk* c = static_cast<AstArenaChunk*>(malloc(header + size));
    if (!c) return -1;
    c->next = a->chunks;
    c->size = uint32_t(size);
    a->chunks = c;
    a->top = reinterpret_cast<char*>(c) + header;
    a->limit = a->top + size;
    // `last` pointed into the old chunk, and no text there can grow at the new `top`.
    a->last = nullptr;
    return 0;
}

// `n` bytes aligned for a node, or null.
void* arena_alloc(AstArena* a, size_t n, size_t align) {
    // Bytes needed to reach the next multiple of `align`: an address ending in 5 with align 8
    // gives 3. This works only for powers of two.
    size_t pad = size_t(-reinterpret_cast<uintptr_t>(a->top)) & (align - 1);
    // A zeroed arena has no chunk yet, so a null `top` also leads to a new one.
    if (!a->top || size_t(a->limit - a->top) < n + pad) {
        // Asking for `align` bytes more leaves room for whatever padding the new chunk's start
        // needs.
        if (arena_new_chunk(a, n + align) != 0) return nullptr;
        pad = size_t(-reinterpret_cast<uintptr_t>(a->top)) & (align - 1);
    }
    char* p = a->top + pad;
    a->top = p + n;
    // Something now follows the text that ended at `top`, so that text may no longer grow in
    // place.
    a->last = nullptr;
    return p;
}

// The zero fill is what gives a node null links, an empty text, no detail record and cleared
// flags; attach and text_append rely on it.
AstNode* new_node(AstArena* a, AstNodeKind kind, AstTag tag) {
    AstNode* n = static_cast<AstNode*>(arena_alloc(a, sizeof(AstNode), ARENA_ALIGN));
    if (!n) return nullptr;
    memset(static_cast<void*>(n), 0, sizeof *n);
    n->kind = kind;
    n->tag = tag;
    return n;
}

// The node's detail record, made zero-filled on first use.
AstExtra* extra_of(AstArena* a, AstNode* n) {
    if (!n->extra) {
        n->extra = static_cast<AstExtra*>(arena_alloc(a, sizeof(AstExtra), ARENA_ALIGN));
        if (n->extra) memset(static_cast<void*>(n->extra), 0, sizeof(AstExtra));
    }
    return n->extra;
}

// text_append when t cannot grow in place: t moves to fresh space.
[[gnu::noinline]] int text_move_append(AstArena* a, AstText* t, const char* bytes, uint32_t n) {
    if (n == 0) return 0;
    // Sizes are 32-bit, so the sum is taken in 64 bits and a text that would come near the limit
    // fails instead of wrapping.
    if (uint64_t(t->size) + n > UINT32_MAX - 64) return -1;
    size_t need = size_t(t->size) + n;
    if (!a->top || size_t(a->limit - a->top) < need) {
        // Room for some growth, so that a long run moves rarely.
        if (arena_new_chunk(a, need + need / 2) != 0) return -1;
    }
    // Text needs no alignment, so it starts right at `top`; arena_alloc pads for the node that
    // comes after it.
    char* p = a->top;
    // The old bytes may lie in the chunk that was just replaced, or in the document. Both are
    // still readable, as chunks are not freed while the tree is built.
    if (t->size) memcpy(p, t->data, t->size);
    memcpy(p + t->size, bytes, n);
    a->top = p + need;
    // Marks t as the newest allocation, which lets the next text_append extend it without another
    // move.
    a->last = p;
    t->data = p;
    t->size = uint32_t(need);
    return 0;
}

// Compares as integers, since `bytes` may belong to an unrelated object, and tests n against the
// bytes remaining so that no addition can overflow.
inline bool in_document(const AstArena* a, const char* bytes, uint32_t n) {
    uintptr_t p = reinterpret_cast<uintptr_t>(bytes);
    return p >= a->doc_begin && p <= a->doc_end && n <= a->doc_end - p;
}

// Appends bytes to t. An empty t becomes a view of document bytes, and a
// view grows while the next bytes follow it in the document (texts are
// split at every mark, and the pieces mostly lie side by side). Otherwise
// the bytes go to the arena: in place when t is its newest allocation and
// the chunk has room, else t moves.
inline int text_append(AstArena* a, AstText* t, const char* bytes, uint32_t n) {
    if (n == 0) return 0;
    // For pieces "a", "&amp;" and "b" of one run: "a" becomes a view, the decoded "&" lies outside
    // the document and moves t to the arena as "a&", and "b" is then added in place.
    if (in_document(a, bytes, n) && t->size < UINT32_MAX / 2) {
        if (t->size == 0) {
            // The cast only fits the field's type. A view's bytes belong to the document and must
            // not be written through `data`.
            t->data = const_cast<char*>(bytes);
            t->size = n;
            return 0;
        }
        // Touching addresses are not enough: t itself must lie in the document, or an arena text
        // that happens to end where `bytes` starts would be taken for a view.
        if (t->data + t->size == bytes && in_document(a, t->data, t->size)) {
            t->size += n;
            return 0;
        }
    }
    // Here t and the new bytes fit in one chunk, whose size fits 32 bits, so the new size cannot
    // overflow.
    if (t->data && t->data == a->last && t->data + t->size == a->top &&
        size_t(a->limit - a->top) >= n && t->size < UINT32_MAX / 2) {
        memcpy(a->top, bytes, n);
        a->top += n;
        t->size += n;
        return 0;
    }
    return text_move_append(a, t, bytes, n);
}

// Appends an AttrString with its entity parts decoded and NUL parts as U+FFFD.
int text_append_attr(AstArena* a, AstText* t, const AttrString* s) {
    if (!s->data || s->size == 0) return 0;
    // Without part tables the string is plain, and can stay a view of the document.
    if (!s->part_types || !s->part_offsets) return text_append(a, t, s->data, s->size);
    // Part i runs from offset i to offset i + 1, and the loop stops at the first offset that
    // reaches `size`, so the table must end with one. For "a&amp;b", offsets 0, 1, 6, 7 give three
    // parts and the result "a&b".
    for (uint32_t i = 0; s->part_offsets[i] < s->size; i++) {
        uint32_t beg = s->part_offsets[i];
        uint32_t end = s->part_offsets[i + 1];
        // The clamps keep a part inside the string and its length from going below zero.
        if (end > s->size) end = s->size;
        if (end < beg) end = beg;
        int rc;
        if (s->part_types[i] == TEXT_ENTITY) {
            char decoded[8];
            uint32_t len = entity_decode(s->data + beg, end - beg, decoded);
            // A length of 0 means the entity was not decoded, and its source text is kept. Decoded
            // bytes sit on the stack, so text_append copies them rather than making a view.
            rc =
                len ? text_append(a, t, decoded, len) : text_append(a, t, s->data + beg, end - beg);
        } else if (s->part_types[i] == TEXT_NULLCHAR) {
            rc = text_append(a, t, REPLACEMENT, 3);
        } else {
            rc = text_append(a, t, s->data + beg, end - beg);
        }
        if (rc != 0) return -1;
    }
    return 0;
}

// Sets t to the given bytes, dropping what it held. Bytes outside the document are copied, so the
// caller's buffer need not live on; bytes inside it become a view.
int copy_raw(AstArena* a, AstText* t, const char* bytes, uint32_t n) {
    t->data = nullptr;
    t->size = 0;
    if (!bytes || n == 0) return 0;
    if (text_append(a, t, bytes, n) != 0) return -1;
    a->last = nullptr;  // a copy never grows
    return 0;
}

// Like copy_raw, but for a string with parts, which is joined into one text by text_append_attr.
int copy_attr(AstArena* a, AstText* t, const AttrString* s) {
    t->data = nullptr;
    t->size = 0;
    if (text_append_attr(a, t, s) != 0) return -1;
    a->last = nullptr;
    return 0;
}

// Lets callers read a detail's fields without a null check: a missing detail reads as a shared
// record of zeros, which must not be modified.
template <typename T>
const T* detail_or_zero(const void* detail) {
    static constexpr T zero = {};
    return detail ? static_cast<const T*>(detail) : &zero;
}

// Elements that hold their content in their own `text` instead of in child text nodes. In text()
// their entities stay as written.
bool is_raw_text(const AstNode* n) {
    switch (n->tag) {
        case TAG_PRE:
        case TAG_HTML_BLOCK:
        case TAG_CODE:
        case TAG_FRONTMATTER:
        case TAG_MATH:
        case TAG_MATH_DISPLAY:
            return true;
        default:
            return false;
    }
}

// The child must be new, with a null `next`. Keeping `last_child` makes the append constant-time.
void attach(AstNode* parent, AstNode* child) {
    if (parent->last_child)
        parent->last_child->next = child;
    else
        parent->first_child = child;
    parent->last_child = child;
}

// The element that receives a child: `current`, else the root.
AstNode* receiver(AstState* s) {
    if (!s->current) s->current = s->root;
    return s->current;
}

// Ends the open raw-HTML run: a run that is one whole comment becomes a
// comment node holding the text between "<!--" and "-->".
[[gnu::noinline]] void close_html_run(AstState* s) {
    // Cleared first, so the run counts as closed whatever the test below finds.
    AstNode* run = s->html_run;
    s->html_run = nullptr;
    AstText inner;
    if (ast_comment_test(run->text.data, run->text.size, &inner)) {
        run->tag = TAG_COMMENT;
        run->text = inner;  // a view into the run's own bytes
    }
    if (s->arena.last == run->text.data) s->arena.last = nullptr;
}

inline void end_html_run(AstState* s) {
    if (s->html_run) close_html_run(s);
}

// Attaches a new element and opens it. Null (and `failed` set) on
// allocation failure or when AST_MAX_OPEN elements are open already; the
// node stays in the tree then.
AstNode* open_element(AstState* s, AstTag tag, AstNodeKind kind = NODE_ELEMENT) {
    // The run must end before a sibling or child is added, so that later raw HTML starts a node of
    // its own.
    end_html_run(s);
    AstNode* n = new_node(&s->arena, kind, tag);
    if (!n) {
        s->failed = 1;
        return nullptr;
    }
    AstNode* parent = receiver(s);
    if (parent)
        attach(parent, n);
    else if (!s->root)
        s->root = n;
    if (s->depth == AST_MAX_OPEN) {
        s->failed = 1;
        return nullptr;
    }
    // Saves the element to return to; close_element restores it. For the root this is null, which
    // receiver() turns back into the root.
    s->stack[s->depth++] = s->current;
    s->current = n;
    return s->failed ? nullptr : n;
}

void close_element(AstState* s) {
    end_html_run(s);
    // At depth 0 nothing is open, and `current` is left alone.
    if (s->depth > 0) s->current = s->stack[--s->depth];
}

// Records the failure for later callbacks and gives the -1 that the current one returns.
int fail(AstState* s) {
    s->failed = 1;
    return -1;
}

// A destination through the caller's rewrite hook (kept in *slot when it
// returns a URL), and whether a link (`link`: a link, not an image or a
// wiki link) goes to another site. 0 or -1.
int hook_destination(AstState* s, AstNode* n, AstText* slot, const AttrString* url, UrlKind kind,
                     bool link) {
    const RenderHooks* h = s->hooks;
    ByteBuffer* b = &s->scratch;
    // The scratch buffer is reused for each URL. It holds the decoded form, which both the hook
    // and the external test read.
    b->size = 0;
    if (hook_text_of(url, b) < 0) return -1;
    if (h->rewrite_url) {
        HookText out = {nullptr, 0};
        int rc = h->rewrite_url(h->userdata, kind, HookText{b->data ? b->data : "", b->size}, &out);
        if (rc == HOOK_FAILED) return -1;
        if (rc == HOOK_REPLACE) {
            // The slot already holds the original URL, and copy_raw replaces it. With any result
            // other than HOOK_REPLACE or HOOK_FAILED the original stays.
            if (copy_raw(&s->arena, slot, out.data, out.size) != 0) return -1;
            n->has_href = 1;
            // The scratch is refilled with the new URL so that the external test judges the
            // address that will be written, not the one in the source.
            b->size = 0;
            if (byte_buffer_append(b, out.data, out.size) < 0) return -1;
        }
    }
    // The test runs only if a target or rel is configured; otherwise `external` keeps its zero.
    if (link && (h->link_target.size || h->link_rel.size))
        n->external = url_is_external(b->data ? b->data : "", b->size);
    return 0;
}

// Feeds the text a heading shows to the slug: text nodes, code and math,
// line breaks; raw HTML, comments and image descriptions are not shown text.
void feed_slug(HeadingIds* ids, const AstNode* n) {
    // For a heading `hi <b>x</b>` the children are "hi ", raw HTML, "x" and raw HTML, so the slug
    // is fed "hi x".
    for (const AstNode* c = n->first_child; c; c = c->next) {
        if (c->kind == NODE_TEXT) {
            heading_slug_feed(ids, c->text.data, c->text.size);
            continue;
        }
        switch (c->tag) {
            case TAG_CODE:
            case TAG_MATH:
            case TAG_MATH_DISPLAY:
                heading_slug_feed(ids, c->text.data, c->text.size);
                break;
            case TAG_BR:
                heading_slug_feed(ids, "\n", 1);
                break;
            case TAG_IMG:
            case TAG_HTML_INLINE:
            case TAG_COMMENT:
                break;
            // Other elements, such as emphasis and links, add only what their children show.
            default:
                feed_slug(ids, c);
                break;
        }
    }
}

// Gives heading n its id: a generated one is kept in the node, one of its
// own attribute block is written from there.
int heading_id(AstState* s, AstNode* n, const void* detail) {
    const HookText own = heading_own_id(detail_or_zero<HeadingDetail>(detail));
    // Walks the finished children, so this must run when the heading is left, not when it is
    // entered.
    feed_slug(&s->ids, n);
    heading_ids_take(&s->ids, own.data, own.size,
                     s->hooks ? s->hooks->heading_id_prefix : HookText{nullptr, 0});
    if (s->ids.failed) return -1;
    // An id of its own is written from its attribute block, unless a prefix
    // makes it another.
    if (own.size > 0 && (!s->hooks || s->hooks->heading_id_prefix.size == 0)) return 0;
    AstExtra* x = extra_of(&s->arena, n);
    if (!x) return -1;
    x->id_is_slug = uint8_t(s->ids.id_is_slug);
    // The id is built in a buffer outside the tree, so the node gets its own copy.
    return copy_raw(&s->arena, &x->str[STR_ID], s->ids.id.data, s->ids.id.size);
}

AstTag block_tag(BlockType type, const void* detail) {
    switch (type) {
        case BLOCK_QUOTE:
            return TAG_BLOCKQUOTE;
        case BLOCK_UL:
            return TAG_UL;
        case BLOCK_OL:
            return TAG_OL;
        case BLOCK_LI:
            return TAG_LI;
        case BLOCK_HR:
            return TAG_HR;
        case BLOCK_H: {
            uint32_t level = detail_or_zero<HeadingDetail>(detail)->level;
            // Level 0, as read from a missing detail, becomes 1 and level 9 becomes 6. Level 3
            // then gives TAG_H1 + 2, so the six heading tags must stay consecutive.
            level = level < 1 ? 1 : level > 6 ? 6 : level;
            return AstTag(TAG_H1 + level - 1);
        }
        case BLOCK_CODE:
            return TAG_PRE;
        case BLOCK_HTML:
            return TAG_HTML_BLOCK;
        case BLOCK_P:
            return TAG_P;
        case BLOCK_TABLE:
            return TAG_TABLE;
        case BLOCK_THEAD:
            return TAG_THEAD;
        case BLOCK_TBODY:
            return TAG_TBODY;
        case BLOCK_TR:
            return TAG_TR;
        case BLOCK_TH:
            return TAG_TH;
        case BLOCK_TD:
            return TAG_TD;
        case BLOCK_FRONTMATTER:
            return TAG_FRONTMATTER;
        case BLOCK_COMPONENT:
            return TAG_COMPONENT;
        case BLOCK_TEMPLATE:
            return TAG_TEMPLATE;
        case BLOCK_ALERT:
            return TAG_ALERT;
        case BLOCK_FOOTNOTES:
            return TAG_FOOTNOTES;
        case BLOCK_FOOTNOTE_DEF:
            return TAG_FOOTNOTE;
        default:
            return TAG_NONE;
    }
}

// A footnote's or a reference's number, label and count. 0 or -1.
int footnote_props(AstArena* a, AstNode* n, uint32_t number, const char* label, uint32_t label_size,
                   uint32_t count) {
    AstExtra* x = extra_of(a, n);
    if (!x) return -1;
    x->number = number;
    x->count = count;
    return copy_raw(a, &x->str[STR_FOOTNOTE_LABEL], label, label_size);
}

int fill_code(AstArena* a, AstNode* n, const CodeDetail* d) {
    // A plain code block gets no detail record, so readers must expect `extra` to be null.
    if (!d->language.data && !d->filename.data && !d->meta_size && !d->highlight_count) return 0;
    AstExtra* x = extra_of(a, n);
    if (!x || copy_attr(a, &x->str[STR_LANGUAGE], &d->language) != 0 ||
        copy_attr(a, &x->str[STR_FILENAME], &d->filename) != 0 ||
        copy_raw(a, &x->str[STR_META], d->meta, d->meta_size) != 0)
        return -1;
    if (d->highlights && d->highlight_count > 0) {
        // The line numbers are copied into the arena, and the count is set only once the copy
        // exists.
        size_t bytes = size_t(d->highlight_count) * sizeof(uint32_t);
        void* p = arena_alloc(a, bytes, alignof(uint32_t));
        if (!p) return -1;
        memcpy(p, d->highlights, bytes);
        x->highlights = static_cast<uint32_t*>(p);
        x->highlight_count = d->highlight_count;
    }
    return 0;
}

// The range reported for this block becomes its "pos". The end is kept
// plus one (0 marks no range), within the document (a 4 GiB one loses its
// last byte from the last range).
inline void take_range(AstState* s, AstNode* n) {
    s->range_pending = 0;
    const uint32_t limit = s->lines.size < UINT32_MAX ? s->lines.size : UINT32_MAX - 1;
    // A range 10 to 25 in a longer document is stored as 10 and 26. The cap on `limit` keeps the
    // plus one from wrapping to 0, which would read as no range.
    uint32_t end = s->range_end < limit ? s->range_end : limit;
    n->pos_beg = s->range_beg;
    n->pos_end = end + 1;
}

int enter_block(BlockType type, const void* detail, void* userdata) {
    AstState* s = static_cast<AstState*>(userdata);
    // Once the build has failed, the node under `current` may not match the parser's position, so
    // nothing more is added.
    if (s->failed) return -1;
    if (type == BLOCK_DOC) return open_element(s, TAG_NONE, NODE_ROOT) ? 0 : -1;
    AstNode* n = open_element(s, block_tag(type, detail));
    if (!n) return -1;
    AstArena* a = &s->arena;
    int rc = 0;
    if (s->range_pending) take_range(s, n);
    switch (type) {
        case BLOCK_OL: {
            uint32_t start = detail_or_zero<OlDetail>(detail)->start;
            // A start of 1 is not stored, so a list with no detail record starts at 1. A missing
            // detail reads as start 0 and is stored.
            if (start == 1) break;
            AstExtra* x = extra_of(a, n);
            if (x)
                x->start = start;
            else
                rc = -1;
            break;
        }
        case BLOCK_LI: {
            const LiDetail* d = detail_or_zero<LiDetail>(detail);
            n->task = d->task ? 1 : 0;
            n->checked = d->task_char == 'x' || d->task_char == 'X';
            break;
        }
        case BLOCK_TH:
        case BLOCK_TD:
            n->align = uint8_t(detail_or_zero<CellDetail>(detail)->align);
            break;
        case BLOCK_H: {
            const HeadingDetail* d = detail_or_zero<HeadingDetail>(detail);
            // Only the attribute source is kept here; the id needs the heading's text and is
            // settled in leave_block.
            if (!d->attrs || d->attrs_size == 0) break;
            AstExtra* x = extra_of(a, n);
            rc = x ? copy_raw(a, &x->attrs, d->attrs, d->attrs_size) : -1;
            break;
        }
        case BLOCK_CODE:
            rc = fill_code(a, n, detail_or_zero<CodeDetail>(detail));
            break;
        case BLOCK_COMPONENT: {
            const ComponentDetail* d = detail_or_zero<ComponentDetail>(detail);
            AstExtra* x = extra_of(a, n);
            rc = x ? copy_attr(a, &x->str[STR_NAME], &d->name) : -1;
            if (rc == 0) rc = copy_raw(a, &x->attrs, d->attrs, d->attrs_size);
            if (rc == 0) rc = copy_raw(a, &x->str[STR_LABEL], d->label, d->label_size);
            break;
        }
        case BLOCK_TEMPLATE:
        case BLOCK_ALERT: {
            const AttrString* str = type == BLOCK_TEMPLATE
                                        ? &detail_or_zero<TemplateDetail>(detail)->name
                                        : &detail_or_zero<AlertDetail>(detail)->type;
            // Tells a string that is absent from one that is present but empty, as both have size
            // 0.
            n->has_str0 = str->data != nullptr;
            if (!str->data) break;
            AstExtra* x = extra_of(a, n);
            rc = x ? copy_attr(a, &x->str[0], str) : -1;
            break;
        }
        case BLOCK_FOOTNOTE_DEF: {
            const FootnoteDetail* d = detail_or_zero<FootnoteDetail>(detail);
            rc = footnote_props(a, n, d->number, d->label, d->label_size, d->ref_count);
            break;
        }
        default:
            break;
    }
    return rc == 0 ? 0 : fail(s);
}

int leave_block(BlockType type, const void* detail, void* userdata) {
    AstState* s = static_cast<AstState*>(userdata);
    // The steps go in order: the raw HTML run is ended, the heading id is taken from the complete
    // children, a comment block is retagged, and only then is the element closed, since all of
    // these need `current`.
    end_html_run(s);
    AstNode* n = s->current;
    if (type == BLOCK_H && (s->flags & AST_HEADING_IDS) && n && heading_id(s, n, detail) != 0)
        return fail(s);
    AstText inner;
    // The block's raw text is complete only now, so this is the first point where it can be tested
    // as a whole.
    if (type == BLOCK_HTML && n && n->tag == TAG_HTML_BLOCK &&
        ast_comment_test(n->text.data, n->text.size, &inner)) {
        n->tag = TAG_COMMENT;
        n->text = inner;
        if (s->arena.last == n->text.data) s->arena.last = nullptr;
    }
    close_element(s);
    return 0;
}

AstTag span_tag(SpanType type) {
    switch (type) {
        case SPAN_EM:
            return TAG_EM;
        case SPAN_STRONG:
            return TAG_STRONG;
        case SPAN_A:
            return TAG_A;
        case SPAN_IMG:
            return TAG_IMG;
        case SPAN_CODE:
            return TAG_CODE;
        case SPAN_DEL:
            return TAG_DEL;
        case SPAN_MATH:
            return TAG_MATH;
        case SPAN_MATH_DISPLAY:
            return TAG_MATH_DISPLAY;
        case SPAN_WIKILINK:
            return TAG_WIKILINK;
        case SPAN_U:
            return TAG_U;
        case SPAN_COMPONENT:
            return TAG_COMPONENT;
        case SPAN_SPAN:
            return TAG_SPAN;
        case SPAN_FOOTNOTE_REF:
            return TAG_FOOTNOTE_REF;
        default:
            return TAG_SPAN;
    }
}

// enter_span's body, inlined also into the walk with positions.
[[gnu::always_inline]] inline int enter_span_body(SpanType type, const void* detail,
                                                  void* userdata) {
    AstState* s = static_cast<AstState*>(userdata);
    if (s->failed) return -1;
    // Inside an image's description no elements are opened, so its text lands on the image node.
    // Nested images are only counted, to tell which leave_span ends the outer one.
    if (s->image_depth > 0) {
        if (type == SPAN_IMG) s->image_depth++;
        return 0;
    }
    AstNode* n = open_element(s, span_tag(type));
    if (!n) return -1;
    AstArena* a = &s->arena;
    int rc = 0;
    switch (type) {
        case SPAN_A:
        case SPAN_IMG: {
            const LinkDetail* d = detail_or_zero<LinkDetail>(detail);
            n->has_href = d->href.data != nullptr || detail != nullptr;
            AstExtra* x = extra_of(a, n);
            rc = x ? copy_attr(a, &x->str[STR_HREF], &d->href) : -1;
            if (rc == 0) rc = copy_attr(a, &x->str[STR_TITLE], &d->title);
            if (rc == 0) rc = copy_raw(a, &x->attrs, d->attrs, d->attrs_size);
            // The hook runs after the plain copy, so the slot holds a valid URL whether or not the
            // hook replaces it.
            if (rc == 0 && s->hooks)
                rc = hook_destination(s, n, &x->str[STR_HREF], &d->href,
                                      link_url_kind(d, type == SPAN_IMG), type == SPAN_A);
            // From here until the matching leave_span, `current` stays on this image.
            if (type == SPAN_IMG) s->image_depth = 1;
            break;
        }
        case SPAN_WIKILINK: {
            const WikilinkDetail* d = detail_or_zero<WikilinkDetail>(detail);
            n->has_str0 = d->target.data != nullptr;
            // A detail record is made only if there is a target, and without one the rewrite hook
            // is not called.
            AstExtra* x = d->target.data ? extra_of(a, n) : nullptr;
            if (d->target.data) rc = x ? copy_attr(a, &x->str[STR_TARGET], &d->target) : -1;
            if (rc == 0 && x && s->hooks)
                rc = hook_destination(s, n, &x->str[STR_TARGET], &d->target, URL_WIKILINK, false);
            break;
        }
        case SPAN_COMPONENT: {
            const ComponentSpanDetail* d = detail_or_zero<ComponentSpanDetail>(detail);
            AstExtra* x = extra_of(a, n);
            rc = x ? copy_attr(a, &x->str[STR_NAME], &d->name) : -1;
            if (rc == 0) rc = copy_raw(a, &x->attrs, d->attrs, d->attrs_size);
            break;
        }
        // Kept apart from the default so that a math detail is not read as an AttrsDetail.
        case SPAN_MATH:
        case SPAN_MATH_DISPLAY:
            break;
        case SPAN_FOOTNOTE_REF: {
            const FootnoteRefDetail* d = detail_or_zero<FootnoteRefDetail>(detail);
            rc = footnote_props(a, n, d->number, d->label, d->label_size, d->ref_index);
            break;
        }
        default:
            // For the remaining spans a detail that is given must be an AttrsDetail, because it is
            // cast without a check.
            if (detail) {
                const AttrsDetail* d = static_cast<const AttrsDetail*>(detail);
                if (!d->attrs || d->attrs_size == 0) break;
                AstExtra* x = extra_of(a, n);
                rc = x ? copy_raw(a, &x->attrs, d->attrs, d->attrs_size) : -1;
            }
            break;
    }
    return rc == 0 ? 0 : fail(s);
}

int enter_span(SpanType type, const void* detail, void* userdata) {
    return enter_span_body(type, detail, userdata);
}

int leave_span(SpanType type, const void*, void* userdata) {
    AstState* s = static_cast<AstState*>(userdata);
    // With one image inside another the depth goes 1, 2, 1, 0, and only the last step closes an
    // element. Other spans inside opened nothing and so close nothing.
    if (s->image_depth > 0) {
        if (type != SPAN_IMG) return 0;
        if (--s->image_depth > 0) return 0;
    }
    close_element(s);
    return 0;
}

// Appends one text to q's last text child, or starts a new one.
int add_text(AstState* s, AstNode* q, const char* bytes, uint32_t n) {
    AstNode* last = q->last_child;
    // Pieces merge only while the text is the last child; after a line break or an element a new
    // text node starts.
    if (!last || last->kind != NODE_TEXT) {
        last = new_node(&s->arena, NODE_TEXT, TAG_NONE);
        if (!last) return -1;
        attach(q, last);
    }
    return text_append(&s->arena, &last->text, bytes, n);
}

// Bytes a text of this type stands for, in a text run or alt text.
// Entities are decoded; an unknown name stays as written.
const char* text_bytes(TextType type, const char* text, uint32_t* n, char* decoded) {
    if (type == TEXT_NULLCHAR) {
        *n = 3;
        return REPLACEMENT;
    }
    if (type == TEXT_ENTITY) {
        uint32_t len = entity_decode(text, *n, decoded);
        if (len) {
            *n = len;
            return decoded;
        }
    }
    return text;
}

int text(TextType type, const char* bytes, unsigned size, void* userdata) {
    AstState* s = static_cast<AstState*>(userdata);
    if (s->failed) return -1;
    AstNode* q = receiver(s);
    // Text that arrives before there is a root is dropped, without an error.
    if (!q) return 0;
    uint32_t n = size;
    char decoded[8];
    int rc;
    // The order of these cases matters: inside an image every type, raw HTML included, becomes alt
    // text, and inside a raw-text element HTML is plain content.
    if (s->image_depth > 0) {
        if (type == TEXT_SOFTBR) {
            bytes = " ";
            n = 1;
        }
        bytes = text_bytes(type, bytes, &n, decoded);
        rc = text_append(&s->arena, &q->text, bytes, n);
    } else if (q->kind == NODE_ELEMENT && is_raw_text(q)) {
        if (type == TEXT_NULLCHAR) {
            bytes = REPLACEMENT;
            n = 3;
        }
        rc = text_append(&s->arena, &q->text, bytes, n);
    } else if (type == TEXT_HTML) {
        // Adjacent pieces share one node, so a comment that arrives in several parts is still
        // tested as a whole when the run ends.
        if (!s->html_run || s->html_run != q->last_child) {
            end_html_run(s);
            AstNode* run = new_node(&s->arena, NODE_ELEMENT, TAG_HTML_INLINE);
            if (!run) return fail(s);
            attach(q, run);
            s->html_run = run;
        }
        rc = text_append(&s->arena, &s->html_run->text, bytes, n);
    } else {
        // Must come before anything is attached, as the run may only grow while it is the last
        // child.
        end_html_run(s);
        if (type == TEXT_BR) {
            AstNode* br = new_node(&s->arena, NODE_ELEMENT, TAG_BR);
            if (!br) return fail(s);
            attach(q, br);
            return 0;
        }
        if (type == TEXT_SOFTBR) {
            // The newline is a literal and not a document byte, so appending it moves a view to
            // the arena; the text after it is then added there.
            bytes = "\n";
            n = 1;
        }
        bytes = text_bytes(type, bytes, &n, decoded);
        rc = add_text(s, q, bytes, n);
    }
    return rc == 0 ? 0 : fail(s);
}

void log_message(const char* message, void* userdata) {
    render_debug_log(static_cast<AstState*>(userdata)->flags, message);
}

inline bool is_trim(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

bool ast_comment_test(const char* text, uint32_t size, AstText* inner) {
    // For " <!-- a -->\n", 12 bytes, trimming leaves b = 1 and e = 11; the inner text starts at 5
    // and is the 3 bytes " a ".
    uint32_t b = 0, e = size;
    while (b < e && is_trim(text[b])) b++;
    while (e > b && is_trim(text[e - 1])) e--;
    // Seven is the length of both markers, so they cannot overlap: "<!-->" is refused, while
    // "<!---->" gives an empty comment. Testing the length first also keeps memcmp off a null or
    // short text.
    if (e - b < 7 || memcmp(text + b, "<!--", 4) != 0 || memcmp(text + e - 3, "-->", 3) != 0)
        return false;
    // `inner` shares the bytes of `text` and is written only on success.
    inner->data = const_cast<char*>(text) + b + 4;
    inner->size = e - b - 7;
    return true;
}

namespace {

// Only records the range; the next element opened takes it through take_range.
void ast_source_range(uint32_t beg, uint32_t end, void* userdata) {
    AstState* s = static_cast<AstState*>(userdata);
    s->range_beg = beg;
    s->range_end = end;
    s->range_pending = 1;
}

// With positions: the range before a span goes to the element it opens
// (none inside an image's description, which is text).
int enter_span_ranged(SpanType type, const void* detail, void* userdata) {
    AstState* s = static_cast<AstState*>(userdata);
    // Read before the body runs, because entering the outermost image raises the depth, and that
    // image must still get its range.
    const bool description = s->image_depth > 0;
    int rc = enter_span_body(type, detail, userdata);
    if (rc != 0 || !s->range_pending) return rc;
    // The range is discarded, or the next element opened after the image would take it.
    if (description) {
        s->range_pending = 0;
        return 0;
    }
    // The body has just made the new element `current`.
    take_range(s, s->current);
    return 0;
}

}  // namespace

ParseCallbacks ast_callbacks(uint32_t parse_flags) {
    ParseCallbacks cb = render_callbacks(parse_flags, enter_block, leave_block, enter_span,
                                         leave_span, text, log_message);
    // Only a parse with positions pays for the extra span check. Without source_range,
    // `range_pending` stays 0 and enter_block takes no range.
    if (parse_flags & PARSE_SOURCE_POSITIONS) {
        cb.source_range = ast_source_range;
        cb.enter_span = enter_span_ranged;
    }
    return cb;
}

void ast_state_init(AstState* s, OutputFn output, void* userdata, uint32_t render_flags,
                    const RenderHooks* hooks) {
    // These two fields are read before the clear, so they must hold values already. The chunk list
    // is not kept, so an arena that still owns chunks has to be freed first.
    uintptr_t begin = s->arena.doc_begin, end = s->arena.doc_end;
    memset(static_cast<void*>(s), 0, sizeof *s);
    s->arena.doc_begin = begin;
    s->arena.doc_end = end;
    s->flags = render_flags;
    s->hooks = hooks;
    s->output = output;
    s->userdata = userdata;
}

// Ends the life of every node, detail record and copied text at once. With the pointers reset, a
// second call does nothing and the next allocation starts a new chunk.
void ast_arena_free(AstArena* a) {
    for (AstArenaChunk* c = a->chunks; c;) {
        // Read before free, as the link is inside the chunk.
        AstArenaChunk* next = c->next;
        free(c);
        c = next;
    }
    a->chunks = nullptr;
    a->top = a->limit = a->last = nullptr;
}

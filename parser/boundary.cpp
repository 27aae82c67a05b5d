// Block boundaries of a growing document: the block phase alone over the
// complete lines, visiting every line start where the state is clean.
#include "parser/boundary.h"

#include <cstdlib>
#include <cstring>

#include "parser/block/blocks.h"
#include "parser/block/containers.h"
#include "parser/block/lines.h"
#include "parser/context.h"
#include "parser/refdefs.h"

namespace {

// A growable scratch array of the search; plain bytes or 32-bit values.
struct Scratch {
    char* data;
    uint32_t size;
    uint32_t capacity;
    bool failed;
};

void scratch_append(Scratch* s, const void* bytes, uint32_t n) {
    if (s->failed) return;
    if (uint64_t(s->size) + n > s->capacity) {
        uint64_t want = uint64_t(s->capacity) + s->capacity / 2 + n + 64;
        if (want > UINT32_MAX) {
            s->failed = true;
            return;
        }
        char* p = static_cast<char*>(realloc(s->data, want));
        if (!p) {
            s->failed = true;
            return;
        }
        s->data = p;
        s->capacity = uint32_t(want);
    }
    memcpy(s->data + s->size, bytes, n);
    s->size += n;
}

void scratch_append_u32(Scratch* s, uint32_t v) {
    scratch_append(s, &v, sizeof v);
}

struct Search {
    Scratch defs;        // definition lines since the previous boundary
    Scratch labels;      // uint32_t hashes of bracketed texts
    Scratch wanted;      // those not followed by "(" or "["
    Scratch def_hashes;  // uint32_t hashes of the definitions' labels
    Scratch def_labels;  // const char* of the definitions' labels
    Scratch def_sizes;   // uint32_t sizes of those labels
    Scratch def_ends;    // uint32_t end of each definition's lines in defs
    bool any_label;
    uint32_t record_mark;  // block_size at the previous boundary
    uint32_t def_mark;     // ref_def_count at the previous boundary
};

// The callbacks of a run of the block phase alone: nothing is emitted.
ParseCallbacks block_phase_callbacks(uint32_t parse_flags) {
    return ParseCallbacks{
        .abi_version = 0,
        .flags = parse_flags,
        .enter_block = ignore_block,
        .leave_block = ignore_block,
        .enter_span = ignore_span,
        .leave_span = ignore_span,
        .text = ignore_text,
        .log_message = nullptr,
        .reserved = nullptr,
        .source_range = nullptr,
    };
}

// Analyses and files the line starting at byte `off`; `*next` receives the
// offset of the line after it. Returns 0, or -1 on allocation failure.
int block_phase_line(ParserContext* ctx, LineCursor* cur, uint32_t off, uint32_t* next) {
    LineInfo* line = cur->pivot == &cur->slots[0] ? &cur->slots[1] : &cur->slots[0];
    if (analyse_line(ctx, cur, off, line, next) < 0 || process_line(ctx, cur, line) < 0) return -1;
    return 0;
}

bool escaped(const char* t, uint32_t beg, uint32_t p) {
    uint32_t run = 0;
    while (p > beg + run && t[p - 1 - run] == '\\') run++;
    return run % 2 == 1;
}

// Hashes the bracketed texts of one inline block's lines: each "]" with the
// nearest unescaped "[" before it, as a link label would be read.
void collect_labels(const ParserContext* ctx, const BlockLine* lines, uint32_t count, Search* s) {
    const char* t = ctx->text;
    bool open = false;
    bool spans = false;  // the open bracket began on an earlier line
    uint32_t from = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (open) spans = true;
        for (uint32_t p = lines[i].beg; p < lines[i].end; p++) {
            if (t[p] == '[' && !escaped(t, lines[i].beg, p)) {
                open = true;
                spans = false;
                from = p + 1;
            } else if (t[p] == ']' && open && !escaped(t, lines[i].beg, p)) {
                if (spans) {
                    s->any_label = true;
                } else {
                    uint32_t h = label_hash(t + from, p - from);
                    scratch_append_u32(&s->labels, h);
                    bool link = p + 1 < lines[i].end && (t[p + 1] == '(' || t[p + 1] == '[');
                    if (!link) scratch_append_u32(&s->wanted, h);
                }
                open = false;
            }
        }
    }
}

// The leaf records filed since the previous boundary: bracketed texts of
// paragraphs, headings and tables.
void collect_records(const ParserContext* ctx, Search* s) {
    uint32_t at = s->record_mark;
    while (at + sizeof(BlockRecord) <= ctx->block_bytes.count) {
        const BlockRecord* r = reinterpret_cast<const BlockRecord*>(ctx->block_bytes.items + at);
        at += sizeof(BlockRecord);
        if (r->flags & (BLOCK_OPENER | BLOCK_CLOSER)) continue;
        if (block_is_verbatim(r->type)) {
            at += r->count * uint32_t(sizeof(VerbatimLine));
            continue;
        }
        const BlockLine* lines = reinterpret_cast<const BlockLine*>(ctx->block_bytes.items + at);
        at += r->count * uint32_t(sizeof(BlockLine));
        if (r->type == BLOCK_P || r->type == BLOCK_H || r->type == BLOCK_TABLE)
            collect_labels(ctx, lines, r->count, s);
    }
    s->record_mark = ctx->block_bytes.count;
}

// Every occurrence of `d` in the title is escaped, so `d` may delimit it.
bool delimits(const char* t, uint32_t n, char d) {
    for (uint32_t i = 0; i < n; i++)
        if (t[i] == d && !escaped(t, 0, i)) return false;
    return true;
}

// Writes one definition as a line (or, for a title with line breaks, lines
// indented four columns so that no line can start a block of its own).
void write_def(const ParserContext* ctx, const RefDef* d, Scratch* out) {
    scratch_append(out, "[", 1);
    scratch_append(out, d->label, d->label_size);
    scratch_append(out, "]: ", 3);
    const char* dest = ctx->text + d->dest_beg;
    uint32_t dest_size = d->dest_end - d->dest_beg;
    // The bracketed form is the one whose "<" stands right before the
    // destination; a bare destination never follows a "<".
    bool bracketed = d->dest_beg > 0 && ctx->text[d->dest_beg - 1] == '<';
    if (bracketed) scratch_append(out, "<", 1);
    scratch_append(out, dest, dest_size);
    if (bracketed) scratch_append(out, ">", 1);
    if (d->title_size > 0) {
        // The title keeps its escapes; any delimiter whose every occurrence
        // is escaped reads it back the same (its own delimiter always does).
        const char* open = "\"";
        const char* close = "\"";
        if (!delimits(d->title, d->title_size, '"')) {
            if (delimits(d->title, d->title_size, '\'')) {
                open = close = "'";
            } else {
                open = "(";
                close = ")";
            }
        }
        scratch_append(out, " ", 1);
        scratch_append(out, open, 1);
        for (uint32_t i = 0; i < d->title_size; i++) {
            scratch_append(out, d->title + i, 1);
            if (d->title[i] == '\n') scratch_append(out, "    ", 4);
        }
        scratch_append(out, close, 1);
    }
    scratch_append(out, "\n", 1);
}

int visit_boundary(const ParserContext* ctx, uint32_t offset, Search* s, BoundaryFn visit,
                   void* userdata) {
    collect_records(ctx, s);
    for (uint32_t i = s->def_mark; i < ctx->ref_defs.count; i++) {
        const RefDef* d = &ctx->ref_defs.items[i];
        write_def(ctx, d, &s->defs);
        scratch_append_u32(&s->def_hashes, label_hash(d->label, d->label_size));
        scratch_append(&s->def_labels, &d->label, sizeof d->label);
        scratch_append_u32(&s->def_sizes, d->label_size);
        scratch_append_u32(&s->def_ends, s->defs.size);
    }
    s->def_mark = ctx->ref_defs.count;
    if (s->defs.failed || s->labels.failed || s->wanted.failed || s->def_hashes.failed ||
        s->def_labels.failed || s->def_sizes.failed || s->def_ends.failed)
        return -1;
    BoundaryVisit v = {
        .offset = offset,
        .defs = s->defs.data,
        .defs_size = s->defs.size,
        .labels = reinterpret_cast<const uint32_t*>(s->labels.data),
        .label_count = s->labels.size / 4,
        .wanted = reinterpret_cast<const uint32_t*>(s->wanted.data),
        .wanted_count = s->wanted.size / 4,
        .any_label = s->any_label,
        .def_hashes = reinterpret_cast<const uint32_t*>(s->def_hashes.data),
        .def_labels = reinterpret_cast<const char* const*>(s->def_labels.data),
        .def_label_sizes = reinterpret_cast<const uint32_t*>(s->def_sizes.data),
        .def_ends = reinterpret_cast<const uint32_t*>(s->def_ends.data),
        .def_count = s->def_hashes.size / 4,
    };
    int rc = visit(&v, userdata);
    s->wanted.size = 0;
    s->defs.size = s->labels.size = s->def_hashes.size = s->def_labels.size = 0;
    s->def_sizes.size = s->def_ends.size = 0;
    s->any_label = false;
    return rc;
}

// Follows the top-level list that the lines from `list->start` on begin
// with, line by line: the list is one container record for all its items,
// so an item of its own opens where top_items grows.
// A leaf block is followed the same way: by its record staying current.
struct ListTrack {
    OpenList* list;
    uint32_t opener;      // the list's opener record
    uint32_t counted;     // top_items after the list's last item opened
    bool first;           // the next line is the first one from `start`
    bool ended;           // the list ended (the lines from `start` are more than it)
    uint32_t leaf;        // the leaf block's record while it stays current, or NO_CURRENT_BLOCK
    uint32_t first_leaf;  // that record as the first line left it
};

void list_track_start(ListTrack* t, uint32_t start) {
    *t->list = OpenList{};
    t->list->start = start;
    t->list->leaf = TEXT_END_NO_LEAF;
    t->first = true;
    t->ended = false;
    t->leaf = NO_CURRENT_BLOCK;
    t->first_leaf = NO_CURRENT_BLOCK;
    t->list->first_leaf = TEXT_END_NO_LEAF;
}

// After the line at `off` was filed.
void list_track_line(ListTrack* t, const ParserContext* ctx, uint32_t off) {
    OpenList* l = t->list;
    l->last_line = off;
    l->lines++;
    // A leaf at the top level, or in one top-level block quote.
    uint32_t depth = ctx->containers.count;
    bool top_leaf =
        ctx->current_block != NO_CURRENT_BLOCK &&
        (depth == 0 || (depth == 1 && ctx->containers.items[0].kind == CONTAINER_QUOTE));
    if (t->first) {
        t->leaf = top_leaf ? ctx->current_block : NO_CURRENT_BLOCK;
        t->first_leaf = t->leaf;
        l->quoted = top_leaf && depth == 1;
    } else if (t->leaf != NO_CURRENT_BLOCK && top_leaf && ctx->current_block != t->leaf &&
               l->lines == 2 &&
               reinterpret_cast<const BlockRecord*>(ctx->block_bytes.items + ctx->current_block)
                       ->type == BLOCK_TABLE) {
        // A delimiter row made the first line a table's header.
        t->leaf = t->first_leaf = ctx->current_block;
    } else if (t->leaf != NO_CURRENT_BLOCK && (!top_leaf || ctx->current_block != t->leaf)) {
        t->leaf = NO_CURRENT_BLOCK;
    }
    if (t->leaf != NO_CURRENT_BLOCK) l->leaf_lines++;
    bool in_list = ctx->containers.count > 0 && is_list_item(ctx->containers.items[0].kind);
    if (t->first) {
        t->first = false;
        if (!in_list) return;
        l->open = 1;
        l->items = 1;
        l->last_item = off;
        t->opener = ctx->containers.items[0].opener_offset;
        t->counted = ctx->top_items;
        return;
    }
    if (!l->open || t->ended) return;
    if (!in_list || ctx->containers.items[0].opener_offset != t->opener) {
        t->ended = true;
        return;
    }
    if (ctx->top_items != t->counted) {
        t->counted = ctx->top_items;
        l->items++;
        l->last_item = off;
    }
}

void list_track_end(ListTrack* t, ParserContext* ctx, const LineCursor* cur) {
    OpenList* l = t->list;
    if (t->first_leaf != NO_CURRENT_BLOCK) {
        const BlockRecord* r = block_at(ctx, t->first_leaf);
        l->first_leaf = (r->flags & BLOCK_SETEXT) ? TEXT_END_NO_LEAF : uint8_t(r->type);
    }
    if (t->leaf != NO_CURRENT_BLOCK && ctx->current_block == t->leaf) {
        l->leaf = l->first_leaf;
        l->fenced = cur->pivot->kind == LK_FENCED_CODE;
    }
    if (!l->open) return;
    l->loose = (block_at(ctx, t->opener)->flags & BLOCK_LOOSE) != 0;
}

bool clean(const ParserContext* ctx, const LineCursor* cur) {
    return ctx->containers.count == 0 && ctx->current_block == NO_CURRENT_BLOCK &&
           cur->pivot->kind == LK_BLANK && ctx->html_block_type == 0 &&
           ctx->frontmatter_state != FRONTMATTER_OPEN;
}

}  // namespace

uint32_t complete_lines_size(const char* text, uint32_t size) {
    uint32_t n = size;
    while (n > 0 && text[n - 1] != '\n' && text[n - 1] != '\r') n--;
    // A final "\r" may still be the first half of "\r\n".
    if (n > 0 && n == size && text[n - 1] == '\r') {
        n--;
        while (n > 0 && text[n - 1] != '\n' && text[n - 1] != '\r') n--;
    }
    return n;
}

bool scan_text_labels(const char* t, uint32_t size, void (*label)(uint32_t hash, void* userdata),
                      void* userdata) {
    bool spans = false;
    uint32_t line = 0;
    uint32_t from = 0;
    bool open = false;
    for (uint32_t p = 0; p < size; p++) {
        char c = t[p];
        if (c == '\n' || c == '\r') {
            spans = spans || open;
            open = false;
            line = p + 1;
        } else if (c == '[' && !escaped(t, line, p)) {
            open = true;
            from = p + 1;
        } else if (c == ']' && open && !escaped(t, line, p)) {
            label(label_hash(t + from, p - from), userdata);
            open = false;
        }
    }
    return spans;  // a "[" still open at the end closes nowhere
}

int boundary_label_compare(const char* a, uint32_t a_size, const char* b, uint32_t b_size) {
    return label_compare(a, a_size, b, b_size);
}

int find_block_boundaries(const char* text, uint32_t size, uint32_t parse_flags, BoundaryFn visit,
                          void* userdata, OpenList* list) {
    OpenList unused;
    ListTrack track = {};  // list_track_start sets the rest
    track.list = list ? list : &unused;
    list_track_start(&track, 0);
    uint32_t complete = complete_lines_size(text, size);
    ParseCallbacks cb = block_phase_callbacks(parse_flags);
    ParserContext ctx;
    // The whole text is the document, so that line analysis may look past
    // the complete lines exactly as a full parse would (it never needs to:
    // each line's analysis ends at its own break).
    context_setup(&ctx, text, complete, &cb, nullptr);
    Search s = {};
    LineCursor cur;
    line_cursor_init(&cur);
    int rc = 0;
    uint32_t off = 0;
    while (rc == 0) {
        if (off > 0 && clean(&ctx, &cur)) {
            rc = visit_boundary(&ctx, off, &s, visit, userdata);
            if (list) list_track_start(&track, off);
        }
        if (rc != 0 || off >= complete) break;
        uint32_t next;
        if (block_phase_line(&ctx, &cur, off, &next) != 0) {
            rc = -1;
            break;
        }
        if (list) list_track_line(&track, &ctx, off);
        off = next;
    }
    if (rc == 0 && list) {
        list_track_end(&track, &ctx, &cur);
        if (track.ended) track.list->open = 0;
    }
    context_cleanup(&ctx);
    free(s.defs.data);
    free(s.labels.data);
    free(s.wanted.data);
    free(s.def_hashes.data);
    free(s.def_labels.data);
    free(s.def_sizes.data);
    free(s.def_ends.data);
    return rc;
}

namespace {

// The last leaf record at or after byte `from` of the block records. A
// paragraph's leading link reference definitions are no inline text: the
// leaf starts after them, and a paragraph of definitions only is none.
// Returns 0, or -1 on allocation failure.
int describe_last_leaf(ParserContext* ctx, uint32_t from, TextEnd* out) {
    uint32_t last = UINT32_MAX;  // offset of the last leaf record
    uint32_t at = from;
    while (at + sizeof(BlockRecord) <= ctx->block_bytes.count) {
        const BlockRecord* r = reinterpret_cast<const BlockRecord*>(ctx->block_bytes.items + at);
        uint32_t record = at;
        at += sizeof(BlockRecord);
        if (r->flags & (BLOCK_OPENER | BLOCK_CLOSER)) continue;
        bool verbatim = block_is_verbatim(r->type);
        uint32_t line_size =
            verbatim ? uint32_t(sizeof(VerbatimLine)) : uint32_t(sizeof(BlockLine));
        const char* lines = ctx->block_bytes.items + at;
        at += r->count * line_size;
        if (r->count == 0) continue;
        // Both line records begin with the content range.
        const BlockLine* first = reinterpret_cast<const BlockLine*>(lines);
        const BlockLine* final =
            reinterpret_cast<const BlockLine*>(lines + (r->count - 1) * line_size);
        out->leaf_type = r->type;
        out->leaf_setext = (r->flags & BLOCK_SETEXT) != 0;
        out->leaf_current = record == ctx->current_block;
        out->leaf_beg = first->beg;
        out->leaf_last_beg = final->beg;
        out->leaf_last_end = final->end;
        last = record;
    }
    if (last == UINT32_MAX || out->leaf_type != BLOCK_P) return 0;
    const BlockRecord* r = reinterpret_cast<const BlockRecord*>(ctx->block_bytes.items + last);
    const BlockLine* lines =
        reinterpret_cast<const BlockLine*>(ctx->block_bytes.items + last + sizeof(BlockRecord));
    uint32_t consumed = 0;
    if (consume_ref_defs(ctx, lines, r->count, &consumed) != 0) return -1;
    if (consumed == r->count)
        out->leaf_type = TEXT_END_NO_LEAF;
    else
        out->leaf_beg = lines[consumed].beg;
    return 0;
}

}  // namespace

int find_text_end(const char* text, uint32_t size, uint32_t parse_flags, TextEnd* out) {
    *out = TextEnd{};
    out->leaf_type = TEXT_END_NO_LEAF;
    out->fence = TEXT_END_NO_FENCE;
    uint32_t complete = complete_lines_size(text, size);
    ParseCallbacks cb = block_phase_callbacks(parse_flags);
    ParserContext ctx;
    context_setup(&ctx, text, size, &cb, nullptr);
    LineCursor cur;
    line_cursor_init(&cur);
    int rc = 0;
    uint32_t off = 0;
    uint32_t mark = 0;  // block records filed before the last boundary
    while (true) {
        if (off > 0 && off <= complete && clean(&ctx, &cur)) {
            out->tail = off;
            mark = ctx.block_bytes.count;
        }
        if (off >= size) break;
        uint32_t next;
        if (block_phase_line(&ctx, &cur, off, &next) != 0) {
            rc = -1;
            break;
        }
        off = next;
    }
    if (rc == 0) {
        out->frontmatter_open = ctx.frontmatter_state == FRONTMATTER_OPEN;
        out->empty_item = ctx.last_is_li_opener;
        if (describe_last_leaf(&ctx, mark, out) != 0) rc = -1;
        if (cur.pivot->kind == LK_FENCED_CODE && ctx.current_block != NO_CURRENT_BLOCK) {
            out->fence = cur.pivot->beg;
            out->fence_length = ctx.fence_length;
        }
    }
    context_cleanup(&ctx);
    return rc;
}

int find_first_list(const char* text, uint32_t size, uint32_t parse_flags, OpenList* list) {
    ParseCallbacks cb = block_phase_callbacks(parse_flags);
    ParserContext ctx;
    context_setup(&ctx, text, size, &cb, nullptr);
    LineCursor cur;
    line_cursor_init(&cur);
    ListTrack track = {};  // list_track_start sets the rest
    track.list = list;
    list_track_start(&track, 0);
    int rc = 0;
    for (uint32_t off = 0; off < size && rc == 0;) {
        uint32_t next;
        rc = block_phase_line(&ctx, &cur, off, &next);
        if (rc == 0) list_track_line(&track, &ctx, off);
        off = next;
    }
    if (rc == 0) list_track_end(&track, &ctx, &cur);
    context_cleanup(&ctx);
    return rc;
}

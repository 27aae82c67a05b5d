// The emission walk: replays the block records to the callbacks, with the
// details of code blocks (info string, highlight list) and containers.
#include "parser/block/emit.h"

#include <cstdlib>
#include <cstring>

#include "parser/attr_string.h"
#include "parser/block/blocks.h"
#include "parser/block/extensions.h"
#include "parser/block/footnotes.h"
#include "parser/block/positions.h"
#include "parser/chars.h"
#include "parser/inline/inline.h"
#include "parser/tag_filter.h"

// Expands a list such as "1,3-5" into 1, 3, 4, 5. The first malformed or oversized item ends the
// scan, and the numbers before it are kept: "1,5-2,7" gives just 1. Order and duplicates stay as
// written. The caller frees the list, which is null when count is 0.
int parse_highlights(ParserContext*, const char* beg, const char* end, uint32_t** out,
                     uint32_t* count) {
    const uint32_t kMaxLine = 100000;   // larger numbers are not line numbers
    const uint32_t kMaxRange = 10000;   // one range may not span more lines
    const uint32_t kMaxCount = 100000;  // bounds the array built from a short string
    uint32_t* list = nullptr;
    uint32_t n = 0, cap = 0;
    const char* p = beg;
    auto read_number = [&](uint32_t* v) {
        uint32_t x = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            x = x * 10 + uint32_t(*p++ - '0');
            // Tested after each digit, so x is at most 100000 before it is multiplied and cannot
            // overflow, however long the digit string is.
            if (x > kMaxLine) return false;
        }
        *v = x;
        return true;
    };
    for (;;) {
        while (p < end && (*p == ',' || *p == ' ')) p++;
        if (p >= end || *p < '0' || *p > '9') break;
        uint32_t first, last;
        if (!read_number(&first)) break;
        last = first;
        if (p < end && *p == '-') {
            // A dash needs a digit after it. In "1,3-" the 3 is dropped as well, because nothing
            // of an item is stored until the whole item has been read.
            if (p + 1 >= end || p[1] < '0' || p[1] > '9') break;
            p++;
            if (!read_number(&last) || last < first) break;
        }
        // Checked before anything is appended, so an item that would break a limit adds none of
        // its numbers. The subtraction cannot wrap, as last < first was rejected above.
        if (last - first > kMaxRange || n + (last - first + 1) > kMaxCount) break;
        // The exit test comes after the append, so a single number, where last equals first, is
        // stored once.
        for (uint32_t v = first;; v++) {
            if (n == cap) {
                uint32_t next = cap ? cap * 2 : 16;
                uint32_t* grown = static_cast<uint32_t*>(realloc(list, next * sizeof *list));
                // Running out of memory is not reported as an error: the list is given up and the
                // code block goes out without highlights.
                if (!grown) {
                    free(list);
                    *out = nullptr;
                    *count = 0;
                    return 0;
                }
                list = grown;
                cap = next;
            }
            list[n++] = v;
            if (v == last) break;
        }
    }
    if (n == 0) {
        free(list);
        list = nullptr;
    }
    *out = list;
    *count = n;
    return 0;
}

// Splits an opening fence line. For "```js [a.js] {1,3-5} note" the info is everything after the
// fence, the language "js", the filename "a.js", the highlights 1, 3, 4, 5 and the meta "note". On
// -1 the detail may be half built, and the caller must still pass it to code_detail_free.
int code_detail_build(ParserContext* ctx, uint32_t beg, uint32_t end, CodeDetail* d) {
    // Zeroing first is what lets code_detail_free run after any early return: parts not reached
    // yet are null.
    memset(d, 0, sizeof *d);
    const char* t = ctx->text;
    char fence = t[beg];
    d->fence = fence;
    uint32_t p = beg;
    while (p < end && t[p] == fence) p++;
    while (p < end && (t[p] == ' ' || t[p] == '\t')) p++;
    uint32_t info_beg = p, info_end = trim_blanks_end(t, p, end);
    if (attr_string_build(ctx, t + info_beg, t + info_end, 0, &d->info) < 0) return -1;
    uint32_t lang_end = info_beg;
    while (lang_end < info_end && !is_ascii_blank(static_cast<unsigned char>(t[lang_end])))
        lang_end++;
    // The language is built separately from the info string although it covers the same bytes, so
    // each has its own parts and needs its own free.
    if (attr_string_build(ctx, t + info_beg, t + lang_end, 0, &d->language) < 0) return -1;
    uint32_t rest = lang_end;
    while (rest < info_end && is_ascii_blank(static_cast<unsigned char>(t[rest]))) rest++;
    // An empty info string or a language alone ends here, leaving filename, highlights and meta
    // zero.
    if (rest >= info_end) return 0;

    // Cut-out ranges [cut_beg, cut_end) of the filename and highlight parts.
    uint32_t cut_beg[2] = {0, 0}, cut_end[2] = {0, 0};
    const char* open = static_cast<const char*>(memchr(t + rest, '[', info_end - rest));
    if (open) {
        uint32_t q = uint32_t(open - t) + 1;
        while (q < info_end && t[q] != ']') q += t[q] == '\\' ? 2 : 1;
        // The scan steps two bytes over a backslash, so "\]" does not end the name and q may land
        // one past info_end. Without a closing bracket the cut range stays empty and the text
        // remains in the meta.
        if (q < info_end) {
            uint32_t name_beg = uint32_t(open - t) + 1;
            // For "[]" no filename is built, yet the brackets are still cut from the meta.
            if (q > name_beg && attr_string_build(ctx, t + name_beg, t + q, 0, &d->filename) < 0)
                return -1;
            cut_beg[0] = uint32_t(open - t);
            cut_end[0] = q + 1;
        }
    }
    const char* brace = static_cast<const char*>(memchr(t + rest, '{', info_end - rest));
    if (brace) {
        uint32_t b = uint32_t(brace - t);
        const char* close = static_cast<const char*>(memchr(brace + 1, '}', info_end - b - 1));
        if (close) {
            uint32_t* list;
            uint32_t n;
            // Empty braces skip the parser, which leaves list and n unset, so both are read only
            // inside this branch.
            if (close > brace + 1 && parse_highlights(ctx, brace + 1, close, &list, &n) == 0) {
                d->highlights = list;
                d->highlight_count = n;
            }
            // The braces are cut whether or not they gave any numbers.
            cut_beg[1] = b;
            cut_end[1] = uint32_t(close - t) + 1;
        }
    }
    // The uncut bytes can never exceed info_end - rest; the extra byte is for the terminating NUL.
    char* meta = static_cast<char*>(ctx_malloc(ctx, uint64_t(info_end - rest) + 1));
    if (!meta) return -1;
    uint32_t len = 0;
    for (uint32_t q = rest; q < info_end; q++) {
        // A range that was never set is [0, 0) and matches no q.
        bool cut = (q >= cut_beg[0] && q < cut_end[0]) || (q >= cut_beg[1] && q < cut_end[1]);
        if (!cut) meta[len++] = t[q];
    }
    uint32_t lead = 0;
    while (lead < len && (meta[lead] == ' ' || meta[lead] == '\t')) lead++;
    while (len > lead && (meta[len - 1] == ' ' || meta[len - 1] == '\t')) len--;
    // Only blanks were left, as in "js {1}", so meta stays null instead of pointing to an empty
    // string.
    if (len == lead) {
        free(meta);
        return 0;
    }
    // Moves the text to the start of the block because d->meta must be the pointer that
    // code_detail_free hands to free. The ranges can overlap, hence memmove.
    memmove(meta, meta + lead, len - lead);
    meta[len - lead] = '\0';
    d->meta = meta;
    d->meta_size = len - lead;
    return 0;
}

void code_detail_free(ParserContext* ctx, CodeDetail* d) {
    // Most info strings are a language alone: the parts never built (still
    // zero) own nothing and are passed over.
    attr_string_free(ctx, &d->info);
    attr_string_free(ctx, &d->language);
    if (d->filename.part_types) attr_string_free(ctx, &d->filename);
    if (d->meta) free(const_cast<char*>(d->meta));
    if (d->highlights) free(const_cast<uint32_t*>(d->highlights));
    // Zeroing again leaves no pointer behind, so a second call would find nothing to free.
    memset(d, 0, sizeof *d);
}

namespace {

// Sixteen spaces and the string's NUL; emit_indent never sends more than the sixteen.
const char kSpaces[17] = "                ";

// Whether a verbatim line holds nothing but the whitespace it keeps as written.
bool verbatim_blank(const char* t, const VerbatimLine& v) {
    for (uint32_t p = v.beg; p < v.end; p++)
        if (t[p] != ' ' && t[p] != '\t') return false;
    return true;
}

// Sends one line's indentation as spaces, in pieces of at most 16.
int emit_indent(ParserContext* ctx, TextType type, uint32_t n) {
    // An indent of 20 goes out as 16 and then 4 spaces, and 0 sends nothing. A nonzero result from
    // ctx_text stops the loop and is passed up.
    for (int rc; n > 0;) {
        uint32_t piece = n > 16 ? 16 : n;
        if ((rc = ctx_text(ctx, type, kSpaces, piece)) != 0) return rc;
        n -= piece;
    }
    return 0;
}

// Raw HTML lines under the tag filter, in a document without NUL: the
// block's next "<" is searched once, so that the lines before it (most
// lines of a comment, say) go straight to the callback.
int emit_filtered_lines(ParserContext* ctx, const VerbatimLine* lines, uint32_t count) {
    const char* t = ctx->text;
    const uint32_t last_end = lines[count - 1].end;
    uint32_t from = UINT32_MAX, next_lt = 0;  // the search's start, and what it found
    int rc;
    for (const VerbatimLine *v = lines, *stop = lines + count; v < stop; v++) {
        if (v->indent > 0 && (rc = emit_indent(ctx, TEXT_HTML, v->indent)) != 0) return rc;
        if (v->beg < v->end) {
            if (v->beg < from || next_lt < v->beg) {
                from = v->beg;
                const void* lt = last_end > from ? memchr(t + from, '<', last_end - from) : nullptr;
                next_lt = lt ? uint32_t(static_cast<const char*>(lt) - t) : UINT32_MAX;
            }
            rc = next_lt < v->end ? emit_filtered_html(ctx, t + v->beg, v->end - v->beg)
                                  : ctx_text(ctx, TEXT_HTML, t + v->beg, v->end - v->beg);
            if (rc != 0) return rc;
        }
        if ((rc = ctx_text(ctx, TEXT_HTML, "\n", 1)) != 0) return rc;
    }
    return 0;
}

// Sends verbatim lines: indentation as spaces, content split at NUL bytes,
// then "\n" after every line. Documents without NUL, nearly all, take a
// loop of their own: one text per content.
int emit_verbatim(ParserContext* ctx, const VerbatimLine* lines, uint32_t count, TextType type) {
    const char* t = ctx->text;
    int rc;
    if (!ctx->text_has_nul && count > 0 && type == TEXT_HTML &&
        (ctx->callbacks.flags & PARSE_TAG_FILTER))
        return emit_filtered_lines(ctx, lines, count);
    if (!ctx->text_has_nul) {
        for (const VerbatimLine *v = lines, *stop = lines + count; v < stop; v++) {
            if (v->indent > 0 && (rc = emit_indent(ctx, type, v->indent)) != 0) return rc;
            if (v->beg < v->end && (rc = ctx_raw_text(ctx, type, t + v->beg, v->end - v->beg)) != 0)
                return rc;
            if ((rc = ctx_text(ctx, type, "\n", 1)) != 0) return rc;
        }
        return 0;
    }
    for (uint32_t i = 0; i < count; i++) {
        if ((rc = emit_indent(ctx, type, lines[i].indent)) != 0) return rc;
        uint32_t p = lines[i].beg, end = lines[i].end;
        while (p < end) {
            if (t[p] == '\0') {
                if ((rc = ctx_text(ctx, TEXT_NULLCHAR, t + p, 1)) != 0) return rc;
                p++;
                continue;
            }
            const void* nul = memchr(t + p, '\0', end - p);
            uint32_t q = nul ? uint32_t(static_cast<const char*>(nul) - t) : end;
            if ((rc = ctx_raw_text(ctx, type, t + p, q - p)) != 0) return rc;
            p = q;
        }
        if ((rc = ctx_text(ctx, type, "\n", 1)) != 0) return rc;
    }
    return 0;
}

union BlockDetail {
    EmptyDetail empty;
    UlDetail ul;
    OlDetail ol;
    LiDetail li;
    HeadingDetail heading;
    CodeDetail code;
    TableDetail table;
    ComponentDetail component;
    TemplateDetail tmpl;
    AlertDetail alert;
    FootnoteDetail footnote;
};

// Builds the detail of a container record (opener or closer). Inline in
// each walk: out of line, the walk with positions made it a call in both.
[[gnu::always_inline]] inline int container_detail(ParserContext* ctx, const BlockRecord* b,
                                                   BlockDetail* d) {
    // Only the member of the record's type is set: zeroing the whole
    // union (a code detail wide) for every record costs more.
    const int tight = !(b->flags & BLOCK_LOOSE);
    switch (b->type) {
        case BLOCK_UL:
            d->ul = UlDetail{.tight = tight, .marker = char(b->data)};
            return 0;
        case BLOCK_OL:
            d->ol = OlDetail{.start = b->count, .tight = tight, .delimiter = char(b->data)};
            return 0;
        case BLOCK_LI:
            d->li =
                LiDetail{.task = b->data != 0, .task_char = char(b->data), .task_offset = b->count};
            return 0;
        case BLOCK_COMPONENT:
            return component_detail_build(ctx, b->count, &d->component);
        case BLOCK_TEMPLATE:
            return template_detail_build(ctx, b->count, &d->tmpl);
        case BLOCK_ALERT:
            return alert_detail_build(ctx, b->count, &d->alert);
        default:
            d->empty = EmptyDetail{};
            return 0;
    }
}

// Also runs after a failed build, so the detail builders must leave their member in a state that
// can be freed even when they return -1.
void container_detail_free(ParserContext* ctx, uint8_t type, BlockDetail* d) {
    if (type == BLOCK_COMPONENT) component_detail_free(ctx, &d->component);
    if (type == BLOCK_TEMPLATE) attr_string_free(ctx, &d->tmpl.name);
    if (type == BLOCK_ALERT) attr_string_free(ctx, &d->alert.type);
}

// The walk keeps one stack entry per open quote, list, component, template
// and alert, holding only whether paragraphs inside are shown (`loose`).
[[gnu::always_inline]] inline int push_walk_entry(ParserContext* ctx, const BlockRecord* b) {
    if (ctx_array_reserve(ctx, &ctx->containers) < 0) return -1;
    Container c = {};
    c.loose = (b->type == BLOCK_UL || b->type == BLOCK_OL) ? (b->flags & BLOCK_LOOSE) != 0 : 1;
    ctx->containers.items[ctx->containers.count++] = c;
    return 0;
}

bool pops_walk(uint8_t type) {
    return type == BLOCK_QUOTE || type == BLOCK_UL || type == BLOCK_OL || type == BLOCK_COMPONENT ||
           type == BLOCK_TEMPLATE || type == BLOCK_ALERT || type == BLOCK_FOOTNOTE_DEF;
}

// How a walk meets footnote definitions: in a document with none; passing
// each over where it stands (the document's walk, and the section's replay
// of one, whose nested definitions it passes over); or walking into them
// (the walk that counts a definition's references where it stands).
enum FootnoteWalk : uint8_t { WALK_NO_FOOTNOTES, WALK_PAST_FOOTNOTES, WALK_INTO_FOOTNOTES };

template <bool kFootnotes>
[[gnu::always_inline]] inline int emit_container(ParserContext* ctx, const BlockRecord* b) {
    BlockDetail d;
    if (kFootnotes && b->type == BLOCK_FOOTNOTE_DEF) {
        d.footnote = footnote_detail(ctx, b->count);
    } else if (container_detail(ctx, b, &d) < 0) {
        container_detail_free(ctx, b->type, &d);
        return -1;
    }
    BlockType type = BlockType(b->type);
    int rc;
    if (b->flags & BLOCK_CLOSER) {
        rc = ctx_leave_block(ctx, type, &d);
        if (pops_walk(b->type) && ctx->containers.count > 0) ctx->containers.count--;
    } else {
        rc = ctx_enter_block(ctx, type, &d);
        if (rc == 0 && pops_walk(b->type)) rc = push_walk_entry(ctx, b);
    }
    container_detail_free(ctx, b->type, &d);
    return rc;
}

// A heading's own attribute block: a "{...}" closing its last line, after
// a blank (or as the whole content), its "{" not escaped and no brace
// inside. Sets the detail's attrs and returns the content end without the
// block and the blanks before it; returns `end` when there is none.
uint32_t heading_attrs(const ParserContext* ctx, uint32_t beg, uint32_t end, HeadingDetail* d) {
    const char* t = ctx->text;
    uint32_t e = end;
    while (e > beg && is_ascii_blank(t[e - 1])) e--;
    if (e - beg < 2 || t[e - 1] != '}') return end;
    uint32_t open = e - 1;
    while (open > beg && t[open - 1] != '{' && t[open - 1] != '}') open--;
    if (open == beg || t[open - 1] != '{') return end;
    open--;
    if (open > beg && !is_ascii_blank(t[open - 1])) return end;  // "*a*{.x}" belongs to the span
    d->attrs = t + open + 1;
    d->attrs_size = e - 1 - (open + 1);
    while (open > beg && is_ascii_blank(t[open - 1])) open--;
    return open;
}

// A heading: with PARSE_ATTRIBUTES its own attribute block is cut off the
// last line for the inline phase (the records are the parser's own; the
// line is restored after it) and handed over in the detail.
[[gnu::noinline]] int emit_heading(ParserContext* ctx, const BlockRecord* b) {
    BlockLine* lines = const_cast<BlockLine*>(reinterpret_cast<const BlockLine*>(b + 1));
    uint32_t count = b->count;
    HeadingDetail d = {.level = b->data, .attrs = nullptr, .attrs_size = 0};
    uint32_t cut_end = count > 0 ? lines[count - 1].end : 0;
    if ((ctx->callbacks.flags & PARSE_ATTRIBUTES) && count > 0)
        lines[count - 1].end = heading_attrs(ctx, lines[count - 1].beg, cut_end, &d);
    int rc = ctx_enter_block(ctx, BLOCK_H, &d);
    if (rc == 0 && count > 0) rc = emit_inlines(ctx, lines, count);
    if (rc == 0) rc = ctx_leave_block(ctx, BLOCK_H, &d);
    if (count > 0) lines[count - 1].end = cut_end;
    return rc;
}

[[gnu::always_inline]] inline int emit_leaf(ParserContext* ctx, const BlockRecord* b) {
    const BlockLine* lines = reinterpret_cast<const BlockLine*>(b + 1);
    const VerbatimLine* vlines = reinterpret_cast<const VerbatimLine*>(b + 1);
    uint32_t count = b->count;
    BlockType type = BlockType(b->type);
    bool hidden = type == BLOCK_P && ctx->containers.count > 0 &&
                  !ctx->containers.items[ctx->containers.count - 1].loose;
    bool fenced = type == BLOCK_CODE && b->data == CODE_FENCED;
    // Only the member of the block's type is set (code_detail_build zeroes
    // its own).
    BlockDetail d;
    if (type == BLOCK_H) {
        return emit_heading(ctx, b);
    } else if (type == BLOCK_TABLE) {
        // The body rows follow the header and delimiter rows.
        d.table = TableDetail{
            .columns = b->data, .head_rows = 1, .body_rows = count >= 2 ? count - 2 : 0};
    } else if (type == BLOCK_CODE) {
        if (!fenced || count == 0) d.code = CodeDetail{};
    } else {
        d.empty = EmptyDetail{};
    }
    if (fenced && count > 0 && code_detail_build(ctx, vlines[0].beg, vlines[0].end, &d.code) < 0) {
        code_detail_free(ctx, &d.code);
        return -1;
    }
    int rc = hidden ? 0 : ctx_enter_block(ctx, type, &d);
    if (rc == 0) {
        switch (type) {
            case BLOCK_HR:
                break;
            case BLOCK_CODE: {
                uint32_t first = 0, last = count;
                if (fenced) {
                    first = count > 0 ? 1 : 0;
                } else {
                    while (first < last && verbatim_blank(ctx->text, vlines[first])) first++;
                    while (last > first && verbatim_blank(ctx->text, vlines[last - 1])) last--;
                }
                rc = emit_verbatim(ctx, vlines + first, last - first, TEXT_CODE);
                break;
            }
            case BLOCK_HTML:
                rc = emit_verbatim(ctx, vlines, count, TEXT_HTML);
                break;
            case BLOCK_FRONTMATTER:
                rc = count > 1 ? emit_verbatim(ctx, vlines + 1, count - 1, TEXT_NORMAL) : 0;
                break;
            case BLOCK_TABLE:
                rc = emit_table(ctx, lines, count, b->data);
                break;
            default:
                rc = count > 0 ? emit_inlines(ctx, lines, count) : 0;
                break;
        }
    }
    if (rc == 0 && !hidden) rc = ctx_leave_block(ctx, type, &d);
    if (fenced) code_detail_free(ctx, &d.code);
    return rc;
}

// The walk over the records [pos, end), with or without handing out
// source ranges, with or without footnote definitions: a loop of each, so
// that the usual one tests nothing for them. A footnote definition is
// passed over, unless it is the one whose opener is at `own` (the section
// replays it from there).
template <bool kPositions, FootnoteWalk kWalk>
int emit_records(ParserContext* ctx, uint32_t pos, uint32_t end, uint32_t own) {
    while (pos < end) {
        const BlockRecord* b = block_at(ctx, pos);
        int rc;
        if (b->flags & (BLOCK_OPENER | BLOCK_CLOSER)) {
            if (kWalk == WALK_PAST_FOOTNOTES && b->type == BLOCK_FOOTNOTE_DEF &&
                (b->flags & BLOCK_OPENER) && pos != own) {
                if ((rc = pass_footnote_def(ctx, &pos)) != 0) return rc;
                continue;
            }
            if (kWalk == WALK_INTO_FOOTNOTES && b->type == BLOCK_FOOTNOTE_DEF)
                mark_footnote_log(ctx, b->count, (b->flags & BLOCK_CLOSER) != 0);
            if (kPositions && !(b->flags & BLOCK_CLOSER)) position_report(ctx, b->type);
            rc = emit_container<kWalk != WALK_NO_FOOTNOTES>(ctx, b);
            pos += sizeof(BlockRecord);
        } else {
            if (kPositions) position_report(ctx, b->type);
            rc = emit_leaf(ctx, b);
            uint32_t line_size =
                block_is_verbatim(b->type) ? sizeof(VerbatimLine) : sizeof(BlockLine);
            pos += uint32_t(sizeof(BlockRecord)) + b->count * line_size;
        }
        if (rc != 0) return rc;
    }
    return 0;
}

}  // namespace

int emit_blocks(ParserContext* ctx) {
    ctx->containers.count = 0;
    const uint32_t end = ctx->block_bytes.count;
    if (ctx->footnotes.count == 0)
        return tracks_positions(ctx) ? emit_records<true, WALK_NO_FOOTNOTES>(ctx, 0, end, end)
                                     : emit_records<false, WALK_NO_FOOTNOTES>(ctx, 0, end, end);
    int rc = tracks_positions(ctx) ? emit_records<true, WALK_PAST_FOOTNOTES>(ctx, 0, end, end)
                                   : emit_records<false, WALK_PAST_FOOTNOTES>(ctx, 0, end, end);
    return rc == 0 ? emit_footnote_section(ctx) : rc;
}

int emit_records_between(ParserContext* ctx, uint32_t beg, uint32_t end) {
    return tracks_positions(ctx) ? emit_records<true, WALK_PAST_FOOTNOTES>(ctx, beg, end, beg)
                                 : emit_records<false, WALK_PAST_FOOTNOTES>(ctx, beg, end, beg);
}

int emit_records_into_footnotes(ParserContext* ctx, uint32_t beg, uint32_t end) {
    return emit_records<false, WALK_INTO_FOOTNOTES>(ctx, beg, end, end);
}

// HTML renderer entry and block callbacks: the entry steps, the state's
// lifetime and the HTML written when blocks open and close.
#include "render/html/html.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "render/common/detail.h"
#include "render/common/entry.h"
#include "render/common/escape.h"
#include "render/html/html_internal.h"

namespace {

// Turns enter and leave calls for blocks into HTML written through a Writer. enter_block and
// leave_block first try a fixed tag from tables built at compile time, and pass the rest to the
// full versions, which look at the block's detail and the flags. Except on entering frontmatter,
// both paths store the writer's position in block_mark, so a later HTML block can tell whether
// text came in between. html_state_init has to run before the callbacks, and html_state_finish
// after them, as it flushes the output and frees the buffers.
void write_cell_open(Writer* w, const char* tag, const CellDetail* d) {
    writer_byte(w, '<');
    writer_put(w, tag, 2);
    switch (d->align) {
        case ALIGN_LEFT:
            writer_lit(w, " align=\"left\">");
            break;
        case ALIGN_CENTER:
            writer_lit(w, " align=\"center\">");
            break;
        case ALIGN_RIGHT:
            writer_lit(w, " align=\"right\">");
            break;
        default:
            writer_byte(w, '>');
            break;
    }
}

// The same with the pending data-sourcepos before the ">".
[[gnu::noinline]] void write_cell_open_pos(HtmlState* s, const char* tag, const CellDetail* d) {
    Writer* w = &s->out;
    writer_byte(w, '<');
    writer_put(w, tag, 2);
    switch (d->align) {
        case ALIGN_LEFT:
            writer_lit(w, " align=\"left\"");
            break;
        case ALIGN_CENTER:
            writer_lit(w, " align=\"center\"");
            break;
        case ALIGN_RIGHT:
            writer_lit(w, " align=\"right\"");
            break;
        default:
            break;
    }
    writer_put(w, s->pos_attr, s->pos_attr_size);
    s->pos_attr_size = 0;
    writer_byte(w, '>');
}

// Clamps the level to 1..6, so 0 gives 1 and 9 gives 6. The open and close tags both go through
// here, which keeps them matching and the level a single digit.
uint32_t heading_level(const void* detail) {
    uint32_t level = detail_or_zero<HeadingDetail>(detail)->level;
    return level < 1 ? 1 : level > 6 ? 6 : level;
}

// The tags of the blocks that always write the same text on enter or on
// leave; size 0 for the blocks whose tags depend on their detail or the
// renderer's state.
constexpr FixedTags make_fixed_tags(bool leave) {
    FixedTags t = {};
    for (uint32_t type = 0; type < BLOCK_TYPE_COUNT; type++) {
        const char* text = "";
        switch (type) {
            case BLOCK_QUOTE:
                text = leave ? "</blockquote>\n" : "<blockquote>\n";
                break;
            case BLOCK_UL:
                text = leave ? "</ul>\n" : "<ul>\n";
                break;
            case BLOCK_OL:
                text = leave ? "</ol>\n" : "";
                break;
            case BLOCK_LI:
                text = leave ? "</li>\n" : "<li>";  // a task item's is not fixed
                break;
            case BLOCK_HR:
                text = leave ? "" : "<hr>\n";
                break;
            case BLOCK_CODE:
                text = leave ? "</code></pre>\n" : "";
                break;
            case BLOCK_P:
                text = leave ? "</p>\n" : "<p>";
                break;
            case BLOCK_TABLE:
                text = leave ? "</table>\n" : "<table>\n";
                break;
            case BLOCK_THEAD:
                text = leave ? "</thead>\n" : "<thead>\n";
                break;
            case BLOCK_TBODY:
                text = leave ? "</tbody>\n" : "<tbody>\n";
                break;
            case BLOCK_TR:
                text = leave ? "</tr>\n" : "<tr>\n";
                break;
            case BLOCK_TH:
                text = leave ? "</th>\n" : "";
                break;
            case BLOCK_TD:
                text = leave ? "</td>\n" : "";
                break;
            case BLOCK_ALERT:
                text = leave ? "</blockquote>\n" : "";
                break;
            default:
                break;
        }
        t.of[type] = fixed_tag(text);
    }
    return t;
}

constexpr FixedTags OPEN_TAGS = make_fixed_tags(false);
constexpr FixedTags CLOSE_TAGS = make_fixed_tags(true);

// The tables the fast paths read: a block whose tag the call's options
// make variable (a paragraph that may be a table of contents, a code block
// with a trailer record or a highlight hook) has size 0 there, so that the
// fast paths need no test of those options.
constexpr FixedTags without(FixedTags t, bool p, bool code) {
    if (p) t.of[BLOCK_P] = FixedTag{};
    if (code) t.of[BLOCK_CODE] = FixedTag{};
    return t;
}
constexpr FixedTags FAST_OPEN[2] = {OPEN_TAGS, without(OPEN_TAGS, true, false)};
// With source positions every open tag takes the general path.
constexpr FixedTags NO_FAST_OPEN = {};
constexpr FixedTags FAST_CLOSE[4] = {CLOSE_TAGS, without(CLOSE_TAGS, true, false),
                                     without(CLOSE_TAGS, false, true),
                                     without(CLOSE_TAGS, true, true)};

// The bytes of an open tag holding its first ">", with the pending
// data-sourcepos attribute written before that ">" (or " />").
[[gnu::noinline]] void put_tag_with_pos(HtmlState* s, const char* text, uint32_t size) {
    uint32_t cut = 0;
    while (cut < size && text[cut] != '>') cut++;
    if (cut >= 2 && text[cut - 1] == '/' && text[cut - 2] == ' ') cut -= 2;
    writer_put(&s->out, text, cut);
    writer_put(&s->out, s->pos_attr, s->pos_attr_size);
    s->pos_attr_size = 0;
    writer_put(&s->out, text + cut, size - cut);
}

// writer_put for those bytes: without a pending attribute, just that.
inline void put_tag(HtmlState* s, const char* text, uint32_t size) {
    if (s->pos_attr_size == 0 || size == 0)
        writer_put(&s->out, text, size);
    else
        put_tag_with_pos(s, text, size);
}
template <uint32_t N>
inline void put_tag_lit(HtmlState* s, const char (&text)[N]) {
    put_tag(s, text, N - 1);
}
inline void put_open_tag(HtmlState* s, const FixedTag& t) {
    put_tag(s, t.text, t.size);
}

// Takes the range reported for this block, as ' data-sourcepos="L:C-L:C"'.
void take_range(HtmlState* s) {
    s->range_pending = 0;
    uint32_t p[4];
    source_span(&s->lines, s->range_beg, s->range_end, p);
    static constexpr char kName[] = " data-sourcepos=\"";
    char* out = s->pos_attr;
    memcpy(out, kName, sizeof kName - 1);
    out += sizeof kName - 1;
    static constexpr char kAfter[4] = {':', '-', ':', '"'};
    for (int i = 0; i < 4; i++) {
        char digits[10];
        uint32_t k = 0, v = p[i];
        do {
            digits[k++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        while (k) *out++ = digits[--k];
        *out++ = kAfter[i];
    }
    s->pos_attr_size = uint32_t(out - s->pos_attr);
}

void write_alert_open(HtmlState* s, const AlertDetail* d) {
    Writer* w = &s->out;
    writer_lit(w, "<blockquote class=\"alert alert-");
    // The type word, lower-cased byte by byte (parts not interpreted).
    for (uint32_t i = 0; i < d->type.size && d->type.data; i++) {
        char c = d->type.data[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        escape_html(w, &c, 1);
    }
    put_tag_lit(s, "\">\n");
}

void write_code_open(HtmlState* s, const CodeDetail* d) {
    Writer* w = &s->out;
    put_tag_lit(s, "<pre><code");
    if (d->language.data && (s->flags & HTML_SAFE)) {
        // The class is judged whole, prefix included ("a-" + "->" makes
        // "-->"); a language that fails leaves the element without a class.
        if (attr_string_value_safe(&d->language, VALUE_TEXT, "language-")) {
            writer_lit(w, " class=\"language-");
            write_safe_attr_string(w, &d->language, escape_html_value,
                                   s->flags & HTML_VERBATIM_ENTITIES);
            writer_byte(w, '"');
        }
    } else if (d->language.data) {
        writer_lit(w, " class=\"language-");
        html_attr_string(s, &d->language, escape_html);
        writer_byte(w, '"');
    }
    writer_byte(w, '>');
    if (s->flags & HTML_META) code_records_open(&s->records, d, s->out.position);
    if (s->hooks && s->hooks->highlight) html_code_hook_enter(s);
}

[[gnu::noinline]] int enter_block_full(BlockType type, const void* detail, HtmlState* s) {
    Writer* w = &s->out;
    // Bytes written since the last block callback are a tight item's
    // paragraph text: an HTML block after it, or right after "<li>", starts
    // on a line of its own.
    const bool after_text = type == BLOCK_HTML && w->position != s->block_mark;
    if (type == BLOCK_FRONTMATTER) {
        s->text_aside |= ASIDE_FRONTMATTER;
        if (s->tag_pending) s->props_pending = 1;
        return 0;
    }
    if (s->tag_pending) flush_component_tag(s);
    if (s->footnote_depth) {
        if (s->footnote_para_pending) html_footnote_close_para(s);
        s->footnote_depth++;
    }
    if (type != BLOCK_DOC && (s->flags & HTML_FULL_DOCUMENT)) write_document_head(s);
    if (after_text || (type == BLOCK_HTML && s->item_mark && w->position == s->item_mark))
        writer_byte(w, '\n');
    if (s->range_pending) take_range(s);
    switch (type) {
        case BLOCK_OL: {
            uint32_t start = detail_or_zero<OlDetail>(detail)->start;
            if (start == 1) {
                put_tag_lit(s, "<ol>\n");
            } else {
                writer_lit(w, "<ol start=\"");
                writer_u32(w, start);
                put_tag_lit(s, "\">\n");
            }
            break;
        }
        case BLOCK_LI: {
            const LiDetail* d = detail_or_zero<LiDetail>(detail);
            if (!d->task) {
                put_open_tag(s, OPEN_TAGS.of[BLOCK_LI]);
                s->item_mark = w->position;
                break;
            }
            put_tag_lit(s,
                        "<li class=\"task-list-item\"><input type=\"checkbox\" "
                        "class=\"task-list-item-checkbox\" disabled");
            if (d->task_char == 'x' || d->task_char == 'X') writer_lit(w, " checked");
            writer_byte(w, '>');
            break;
        }
        case BLOCK_H: {
            const HeadingDetail* d = detail_or_zero<HeadingDetail>(detail);
            if (d->attrs || (s->flags & (HTML_HEADING_IDS | HTML_HEADING_ANCHORS | HTML_TOC))) {
                html_heading_enter(s, d);
                break;
            }
            char tag[4] = {'<', 'h', char('0' + heading_level(detail)), '>'};
            put_tag(s, tag, 4);
            break;
        }
        case BLOCK_CODE:
            write_code_open(s, detail_or_zero<CodeDetail>(detail));
            break;
        case BLOCK_TH:
            if (s->pos_attr_size) [[unlikely]]
                write_cell_open_pos(s, "th", detail_or_zero<CellDetail>(detail));
            else
                write_cell_open(w, "th", detail_or_zero<CellDetail>(detail));
            break;
        case BLOCK_TD:
            if (s->pos_attr_size) [[unlikely]]
                write_cell_open_pos(s, "td", detail_or_zero<CellDetail>(detail));
            else
                write_cell_open(w, "td", detail_or_zero<CellDetail>(detail));
            break;
        case BLOCK_COMPONENT:
            html_component_enter(s, detail_or_zero<ComponentDetail>(detail));
            break;
        case BLOCK_TEMPLATE:
            // Safe mode writes no template element (its parsing rules are a
            // sanitizer-bypass classic): a hidden div keeps the part unseen.
            if (s->flags & HTML_SAFE) {
                writer_lit(w, "<div data-template=\"");
                html_safe_value(s, &detail_or_zero<TemplateDetail>(detail)->name, escape_html_value,
                                VALUE_TEXT);
            } else {
                writer_lit(w, "<template name=\"");
                html_attr_string(s, &detail_or_zero<TemplateDetail>(detail)->name, escape_html);
            }
            if (s->flags & HTML_SAFE)
                put_tag_lit(s, "\" hidden>\n");
            else
                put_tag_lit(s, "\">\n");
            break;
        case BLOCK_ALERT:
            write_alert_open(s, detail_or_zero<AlertDetail>(detail));
            break;
        case BLOCK_FOOTNOTES:
            // The section's blocks take the general paths (html_footnote_*).
            s->fast_open_saved = s->fast_open;
            s->fast_close_saved = s->fast_close;
            s->fast_open = &NO_FAST_OPEN;
            s->fast_close = &NO_FAST_OPEN;
            put_tag_lit(s, "<section class=\"footnotes\" data-footnotes>\n<ol>\n");
            break;
        case BLOCK_FOOTNOTE_DEF:
            html_footnote_enter(s, detail_or_zero<FootnoteDetail>(detail));
            break;
        case BLOCK_P:
            // A paragraph of only "[[toc]]" in a footnote is no contents.
            if ((s->flags & HTML_TOC) && !s->footnote_depth) {
                html_toc_paragraph_enter(s);
                break;
            }
            put_open_tag(s, OPEN_TAGS.of[BLOCK_P]);
            break;
        default:
            // The fixed tags (nothing for BLOCK_DOC and BLOCK_HTML).
            if (uint32_t(type) < BLOCK_TYPE_COUNT) put_open_tag(s, OPEN_TAGS.of[type]);
            break;
    }
    s->pos_attr_size = 0;
    s->block_mark = w->position;
    return 0;
}

// The commonest blocks, whose enter writes a fixed tag, without the stack
// frame of the general case; everything else goes to enter_block_full.
int enter_block(BlockType type, const void* detail, void* userdata) {
    HtmlState* s = static_cast<HtmlState*>(userdata);
    Writer* w = &s->out;
    const FixedTags* tags = s->fast_open;
    if (uint32_t(type) < BLOCK_TYPE_COUNT && tags->of[type].size && !s->tag_pending &&
        (!(s->flags & HTML_FULL_DOCUMENT) || s->head_written) &&
        (type != BLOCK_LI || !detail_or_zero<LiDetail>(detail)->task) &&
        put_fixed_tag(w, tags->of[type])) {
        if (type == BLOCK_LI) s->item_mark = w->position;
        s->block_mark = w->position;
        return 0;
    }
    return enter_block_full(type, detail, s);
}

[[gnu::noinline]] int leave_block_full(BlockType type, const void* detail, HtmlState* s) {
    Writer* w = &s->out;
    if (s->footnote_depth) {
        if (s->footnote_para_pending && type != BLOCK_FOOTNOTE_DEF) html_footnote_close_para(s);
        if (s->footnote_depth > 1) s->footnote_depth--;
    }
    switch (type) {
        case BLOCK_FOOTNOTES:
            writer_lit(w, "</ol>\n</section>\n");
            s->fast_open = s->fast_open_saved;
            s->fast_close = s->fast_close_saved;
            break;
        case BLOCK_FOOTNOTE_DEF:
            html_footnote_leave(s);
            break;
        case BLOCK_DOC:
            if (s->toc_rest.open) html_toc_finish(s);
            if (s->flags & HTML_FULL_DOCUMENT) {
                write_document_head(s);
                writer_lit(w, "</body>\n</html>\n");
            }
            break;
        case BLOCK_H: {
            if (s->heading.open) html_heading_leave(s, detail_or_zero<HeadingDetail>(detail));
            char tag[6] = {'<', '/', 'h', char('0' + heading_level(detail)), '>', '\n'};
            writer_put(w, tag, 6);
            break;
        }
        case BLOCK_CODE:
            if (s->code.open && html_code_hook_leave(s, detail_or_zero<CodeDetail>(detail)) != 0)
                return -1;
            if (s->flags & HTML_META) code_records_close(&s->records, s->out.position);
            writer_put(w, CLOSE_TAGS.of[BLOCK_CODE].text, CLOSE_TAGS.of[BLOCK_CODE].size);
            break;
        case BLOCK_FRONTMATTER:
            s->text_aside &= ~ASIDE_FRONTMATTER;
            if (s->props_pending) flush_component_tag(s);
            break;
        case BLOCK_P:
            if (s->para.open) {
                html_toc_paragraph_leave(s);
            } else if (s->footnote_depth == 1) {
                s->footnote_para_pending = 1;  // a direct child of the footnote
            } else {
                writer_put(w, CLOSE_TAGS.of[BLOCK_P].text, CLOSE_TAGS.of[BLOCK_P].size);
            }
            break;
        case BLOCK_COMPONENT:
            html_component_leave(s, detail_or_zero<ComponentDetail>(detail));
            break;
        case BLOCK_TEMPLATE:
            if (s->flags & HTML_SAFE)
                writer_lit(w, "</div>\n");
            else
                writer_lit(w, "</template>\n");
            break;
        default:
            // The fixed tags (nothing for BLOCK_HR and BLOCK_HTML).
            if (uint32_t(type) < BLOCK_TYPE_COUNT)
                writer_put(w, CLOSE_TAGS.of[type].text, CLOSE_TAGS.of[type].size);
            break;
    }
    s->block_mark = w->position;
    return 0;
}

// The commonest blocks, whose leave writes a fixed tag, without the stack
// frame of the general case; everything else goes to leave_block_full.
int leave_block(BlockType type, const void* detail, void* userdata) {
    HtmlState* s = static_cast<HtmlState*>(userdata);
    Writer* w = &s->out;
    const FixedTags* tags = s->fast_close;
    if (uint32_t(type) < BLOCK_TYPE_COUNT && tags->of[type].size &&
        put_fixed_tag(w, tags->of[type])) {
        s->block_mark = w->position;
        return 0;
    }
    return leave_block_full(type, detail, s);
}

void log_message(const char* message, void* userdata) {
    render_debug_log(static_cast<HtmlState*>(userdata)->flags, message);
}

}  // namespace

void html_state_init(HtmlState* s, OutputFn output, void* userdata, uint32_t render_flags,
                     const RenderHooks* hooks) {
    static_assert(std::is_standard_layout_v<HtmlState>, "zeroed by offset");
    memset(static_cast<void*>(s), 0, offsetof(HtmlState, out));
    s->flags = render_flags;
    s->hooks = hooks;
    const bool toc = render_flags & HTML_TOC;
    const bool code = (render_flags & HTML_META) || (hooks && hooks->highlight);
    s->fast_open = (render_flags & HTML_SOURCE_POSITIONS) ? &NO_FAST_OPEN : &FAST_OPEN[toc];
    s->fast_close = &FAST_CLOSE[toc + 2 * code];
    writer_init(&s->out, output, userdata);
}

namespace {

void html_source_range(uint32_t beg, uint32_t end, void* userdata) {
    HtmlState* s = static_cast<HtmlState*>(userdata);
    if (!s->lines.starts) return;  // a renderer that did not ask (the stream's)
    s->range_beg = beg;
    s->range_end = end;
    s->range_pending = 1;
}

// With positions: an inline span's range is not written (only blocks carry
// data-sourcepos), so that no later block takes it.
int html_enter_span_ranged(SpanType type, const void* detail, void* userdata) {
    static_cast<HtmlState*>(userdata)->range_pending = 0;
    return html_enter_span(type, detail, userdata);
}

}  // namespace

ParseCallbacks html_callbacks(uint32_t parse_flags) {
    ParseCallbacks cb = render_callbacks(parse_flags, enter_block, leave_block, html_enter_span,
                                         html_leave_span, html_text, log_message);
    if (parse_flags & PARSE_SOURCE_POSITIONS) {
        cb.source_range = html_source_range;
        cb.enter_span = html_enter_span_ranged;
    }
    return cb;
}

int html_state_finish(HtmlState* s, int parse_result) {
    if (s->alt_open) html_alt_end(s, 0);  // a parse stopped inside an image
    if (s->heading.open) html_heading_abandon(s);
    if (s->code.open) html_divert_end(s, &s->code);
    if (s->para.open) html_divert_end(s, &s->para);
    if (s->toc_rest.open) html_divert_end(s, &s->toc_rest);
    if (s->flags & HTML_META) {
        if (parse_result == 0) code_records_write_trailer(&s->records, &s->out);
        code_records_free(&s->records);
    }
    writer_flush(&s->out);
    byte_buffer_free(&s->frontmatter);
    byte_buffer_free(&s->tag);
    byte_buffer_free(&s->props);
    byte_buffer_free(&s->alt);
    byte_buffer_free(&s->heading.buffer);
    byte_buffer_free(&s->code.buffer);
    byte_buffer_free(&s->scratch);
    byte_buffer_free(&s->para.buffer);
    byte_buffer_free(&s->toc_rest.buffer);
    byte_buffer_free(&s->toc_marks);
    byte_buffer_free(&s->toc_entries);
    heading_ids_free(&s->ids);
    source_lines_free(&s->lines);
    return s->lines_failed ? -1 : parse_result;
}

namespace {

constexpr RendererDef HTML_RENDERER = {
    .skip_bom_flag = HTML_SKIP_BOM,
    .init =
        [](void* s, OutputFn output, void* userdata, const CallOptions* options) {
            html_state_init(static_cast<HtmlState*>(s), output, userdata, options->render_flags,
                            options->hooks);
        },
    .callbacks = html_callbacks,
    .finish = [](void* s,
                 int result) { return html_state_finish(static_cast<HtmlState*>(s), result); },
    .bind_input =
        [](void* p, const char* text, uint32_t size) {
            HtmlState* s = static_cast<HtmlState*>(p);
            // Without the line starts no position is written (the range
            // callback checks them); a failed allocation fails the render.
            if ((s->flags & HTML_SOURCE_POSITIONS) && source_lines_build(&s->lines, text, size) < 0)
                s->lines_failed = 1;
        },
    .source_positions_flag = HTML_SOURCE_POSITIONS,
};

// The same for a call that continues a pool of heading ids (a stream's):
// the state takes the pool and gives it back, with this text's ids, at the
// end.
constexpr RendererDef HTML_POOLED_RENDERER = {
    .skip_bom_flag = HTML_SKIP_BOM,
    .init =
        [](void* state, OutputFn output, void* userdata, const CallOptions* options) {
            HtmlState* s = static_cast<HtmlState*>(state);
            html_state_init(s, output, userdata, options->render_flags, options->hooks);
            s->ids = *options->hooks->heading_ids;
            s->ids.slug.size = 0;
        },
    .callbacks = html_callbacks,
    .finish =
        [](void* state, int result) {
            HtmlState* s = static_cast<HtmlState*>(state);
            *s->hooks->heading_ids = s->ids;
            s->ids = HeadingIds{};
            return html_state_finish(s, result);
        },
};

}  // namespace

int render_html_call(const char* input, uint32_t size, OutputFn output, void* userdata,
                     const CallOptions* options) {
    HtmlState state;
    return render_document(&HTML_RENDERER, &state, input, size, output, userdata, options);
}

int render_html_pooled(const char* input, uint32_t size, OutputFn output, void* userdata,
                       const CallOptions* options) {
    HtmlState state;
    const RendererDef* def =
        options->hooks && options->hooks->heading_ids ? &HTML_POOLED_RENDERER : &HTML_RENDERER;
    return render_document(def, &state, input, size, output, userdata, options);
}

int render_html(const char* input, uint32_t size, OutputFn output, void* userdata,
                uint32_t parse_flags, uint32_t render_flags) {
    CallOptions options = call_options(parse_flags, render_flags);
    return render_html_call(input, size, output, userdata, &options);
}

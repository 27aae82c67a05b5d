// Plain-text renderer: inline markup dropped, block structure kept as line
// breaks, blank lines, "> " quote prefixes, list markers and indentation.
#include "render/text/text.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "render/common/detail.h"
#include "render/common/escape.h"
#include "render/common/layout.h"
#include "render/common/layout_html.h"
#include "render/common/layout_table.h"
#include "render/common/toc_list.h"
#include "render/common/writer.h"

namespace {

struct TextState {
    uint32_t flags;          // the renderer flags
    int image_depth;         // open image spans: soft breaks become spaces
    int in_code_block;       // inside a code block
    int code_line_start;     // the next code text begins a code line
    int frontmatter_hidden;  // inside front matter: all text is dropped
    Layout layout;           // container stack and line state
    TableLayout table;       // with a width: the table being collected
    int html_block;          // with a width, inside a raw HTML block: its text is shown
    HtmlText html;           // where that text stands
    Writer out;              // buffered output; last, so the fields before it can be zeroed
};

// The compact marker of containers nested past the shown depth: "|×" and
// their count.
constexpr char COMPACT_OPEN[] = "|\xC3\x97";

TextState* state_of(void* userdata) {
    return static_cast<TextState*>(userdata);
}

void item_enter(TextState* s, const LiDetail* d) {
    Layout* l = &s->layout;
    layout_block_start(l, 1, 1);
    LayoutFrame* list = layout_list(l);
    uint32_t number = list && list->ordered ? layout_take_number(l) : 0;
    uint32_t from = s->out.position;
    // A task item keeps its list marker before the box ("- [ ] a"), so it
    // still reads as an item of its list.
    if (list && list->ordered) {
        writer_u32(&s->out, number);
        writer_lit(&s->out, ". ");
    } else {
        writer_lit(&s->out, "- ");
    }
    if (d->task)
        writer_put(&s->out, d->task_char == 'x' || d->task_char == 'X' ? "[x] " : "[ ] ", 4);
    layout_advance(l, s->out.position - from);  // ASCII: a column a byte
    layout_item_open(l, "  ", 2, "", 0);
}

// With a width headings keep their level marks: "## Title".
void heading_marks(TextState* s, const HeadingDetail* d) {
    uint32_t level = d->level < 1 ? 1 : d->level > 6 ? 6 : d->level;
    for (uint32_t i = 0; i < level; i++) writer_byte(&s->out, '#');
    writer_byte(&s->out, ' ');
    layout_advance(&s->layout, level + 1);
}

// The text of an HTML block starts a paragraph of its own.
void html_start(void* owner) {
    layout_block_start(&state_of(owner)->layout, 1, 1);
}

int enter_block(BlockType type, const void* detail, void* userdata) {
    TextState* s = state_of(userdata);
    Layout* l = &s->layout;
    switch (type) {
        case BLOCK_QUOTE:
            layout_container_start(l);
            layout_push(l, FRAME_QUOTE, "> ", 2, "", 0);
            break;
        case BLOCK_UL:
        case BLOCK_OL:
            layout_list_enter(l, type, detail);
            break;
        case BLOCK_LI:
            item_enter(s, detail_or_zero<LiDetail>(detail));
            break;
        case BLOCK_HR:
            layout_block_start(l, 1, 1);
            writer_lit(&s->out, "---");
            layout_block_end(l);
            break;
        case BLOCK_H:
            layout_block_start(l, 1, 1);
            if (l->width) heading_marks(s, detail_or_zero<HeadingDetail>(detail));
            break;
        case BLOCK_P:
            layout_block_start(l, 1, 1);
            break;
        case BLOCK_HTML:
            s->html_block = l->width != 0;
            s->html = HtmlText{};
            break;
        case BLOCK_TR:
            table_row_enter(&s->table, l);
            break;
        case BLOCK_TH:
        case BLOCK_TD:
            if (s->table.active)
                table_cell_begin(&s->table, l, type == BLOCK_TH,
                                 detail_or_zero<CellDetail>(detail)->align);
            break;
        case BLOCK_CODE:
            layout_end_line(l);
            layout_separate(l);
            s->in_code_block = 1;
            s->code_line_start = 1;
            break;
        case BLOCK_TABLE:
            layout_container_start(l);
            if (l->width) table_begin(&s->table, l);
            break;
        case BLOCK_COMPONENT:
            layout_container_start(l);
            break;
        case BLOCK_FRONTMATTER:
            s->frontmatter_hidden = 1;
            break;
        case BLOCK_ALERT:
            layout_container_start(l);
            layout_push(l, FRAME_QUOTE, "> ", 2, "", 0);
            layout_block_start(l, 1, 1);
            write_attr_string(&s->out, &detail_or_zero<AlertDetail>(detail)->type, write_plain, 0);
            layout_newline(l);
            break;
        case BLOCK_FOOTNOTES:
            // Set off by a rule, as a thematic break is.
            layout_block_start(l, 0, 1);
            writer_lit(&s->out, "---");
            layout_block_end(l);
            break;
        case BLOCK_FOOTNOTE_DEF: {
            // The mark "[^n]: ", then the note's blocks.
            layout_footnote_start(l);
            uint32_t cols = layout_footnote_ref(l, detail_or_zero<FootnoteDetail>(detail)->number);
            writer_lit(&s->out, ": ");
            layout_footnote_open(l, cols + 2);
            break;
        }
        default:
            break;  // document, HTML block, table head and body, cells, template
    }
    return 0;
}

int leave_block(BlockType type, const void*, void* userdata) {
    TextState* s = state_of(userdata);
    Layout* l = &s->layout;
    switch (type) {
        case BLOCK_QUOTE:
            layout_pop(l);
            break;
        case BLOCK_UL:
        case BLOCK_OL:
            layout_container_end(l);
            break;
        case BLOCK_LI:
            layout_item_close(l);
            break;
        case BLOCK_H:
        case BLOCK_P:
            layout_block_end(l);
            break;
        case BLOCK_HTML:
            if (s->html_block && s->html.started) layout_block_end(l);
            s->html_block = 0;
            break;
        case BLOCK_CODE:
            s->in_code_block = 0;
            layout_lines_end(l);
            break;
        case BLOCK_TABLE:
            if (s->table.active) table_end(&s->table, l, &TABLE_STYLE_ASCII);
            l->need_blank_line = 1;
            break;
        case BLOCK_COMPONENT:
            l->need_blank_line = 1;
            break;
        case BLOCK_TR:
            table_row_leave(&s->table, l);
            break;
        case BLOCK_TH:
        case BLOCK_TD:
            if (s->table.active) {
                table_cell_end(&s->table, l);
                break;
            }
            writer_byte(&s->out, '\t');
            l->line = LINE_OPEN;
            break;
        case BLOCK_FRONTMATTER:
            s->frontmatter_hidden = 0;
            break;
        case BLOCK_ALERT:
            layout_container_end(l);
            break;
        case BLOCK_FOOTNOTE_DEF:
            layout_item_close(l);
            l->need_blank_line = 1;
            break;
        default:
            break;  // document, thematic break, HTML block, table head and body, template,
                    // footnotes
    }
    return 0;
}

int enter_span(SpanType type, const void* detail, void* userdata) {
    TextState* s = state_of(userdata);
    if (type == SPAN_IMG) s->image_depth++;
    // A footnote reference shows the note's number, "[^n]".
    if (type == SPAN_FOOTNOTE_REF && s->image_depth == 0 && detail) {
        Layout* l = &s->layout;
        layout_before_text(l);
        uint32_t number = static_cast<const FootnoteRefDetail*>(detail)->number;
        layout_advance(l, layout_footnote_ref(l, number));
    }
    return 0;
}

int leave_span(SpanType type, const void*, void* userdata) {
    if (type == SPAN_IMG) state_of(userdata)->image_depth--;
    return 0;
}

// The text callback's common cases are kept apart and reached by tail
// calls, so that none of them pays for the registers the others need.

// A code line's first text: its prefix, then the text.
[[gnu::noinline]] int code_line_text(TextState* s, const char* text, unsigned size) {
    s->code_line_start = 0;
    layout_code_line(&s->layout, "  ", 2);
    writer_put(&s->out, text, size);
    return 0;
}

[[gnu::noinline]] int code_text(TextState* s, const char* text, unsigned size) {
    if (size == 1 && text[0] == '\n') {
        writer_byte(&s->out, '\n');
        s->code_line_start = 1;
        return 0;
    }
    if (s->code_line_start) return code_line_text(s, text, size);
    writer_put(&s->out, text, size);
    return 0;
}

// Paragraph text, apart: its copy needs registers the dispatch does not.
[[gnu::noinline]] int line_text(TextState* s, const char* text, unsigned size) {
    return layout_line_text_plain(&s->layout, text, size);
}

[[gnu::noinline]] int other_text(TextState* s, TextType type, const char* text, unsigned size) {
    Layout* l = &s->layout;
    if (s->frontmatter_hidden) return 0;
    if (!s->in_code_block && type != TEXT_HTML) layout_before_text(l);
    switch (type) {
        case TEXT_NULLCHAR: {
            uint32_t from = layout_mark(l);
            writer_lit(&s->out, "\xEF\xBF\xBD");
            layout_account(l, from);
            break;
        }
        case TEXT_BR:
            layout_break(l);
            break;
        case TEXT_SOFTBR:
            layout_inline_soft_break(l, s->image_depth > 0);
            break;
        case TEXT_ENTITY: {
            uint32_t from = layout_mark(l);
            decode_entity(&s->out, text, size);
            layout_account(l, from);
            break;
        }
        case TEXT_HTML:
            if (s->html_block)
                layout_html_text(l, &s->html, text, size, write_plain, html_start, s);
            break;
        case TEXT_CODE:
            if (s->in_code_block) return code_text(s, text, size);
            layout_text_plain(l, text, size);
            break;
        default:  // TEXT_NORMAL, TEXT_MATH
            layout_text_plain(l, text, size);
            break;
    }
    return 0;
}

int text(TextType type, const char* text, unsigned size, void* userdata) {
    TextState* s = state_of(userdata);
    // Paragraph text and code lines first, with nothing else to look at.
    if (!s->frontmatter_hidden) {
        if (s->in_code_block) {
            if (type == TEXT_CODE) return code_text(s, text, size);
        } else if (layout_is_line_text(type)) {
            return line_text(s, text, size);
        }
    }
    return other_text(s, type, text, size);
}

void log_message(const char* message, void* userdata) {
    render_debug_log(state_of(userdata)->flags, message);
}

void state_init(void* p, OutputFn output, void* userdata, const CallOptions* options) {
    uint32_t render_flags = options->render_flags;
    TextState* s = state_of(p);
    static_assert(std::is_standard_layout_v<TextState>, "zeroed by offset");
    memset(p, 0, offsetof(TextState, out));
    s->flags = render_flags;
    writer_init(&s->out, output, userdata);
    layout_init(&s->layout, &s->out, BLANK_EMPTY);
    s->layout.width = render_width(render_flags);
    layout_set_compact(&s->layout, COMPACT_OPEN, sizeof COMPACT_OPEN - 1, " ", 1);
}

ParseCallbacks callbacks(uint32_t parse_flags) {
    return render_callbacks(parse_flags, enter_block, leave_block, enter_span, leave_span, text,
                            log_message);
}

int finish(void* p, int parse_result) {
    TextState* s = state_of(p);
    if (s->table.active) table_end(&s->table, &s->layout, &TABLE_STYLE_ASCII);
    writer_flush(&s->out);
    layout_free(&s->layout);
    table_free(&s->table);
    return parse_result;
}

constexpr RendererDef TEXT_RENDERER = {
    .skip_bom_flag = RENDER_SKIP_BOM,
    .init = state_init,
    .callbacks = callbacks,
    .finish = finish,
};

}  // namespace

int render_text_call(const char* input, uint32_t size, OutputFn output, void* userdata,
                     const CallOptions* options) {
    if (options->render_flags & TEXT_TOC)
        return TocRenderer<TextState, TEXT_RENDERER>::render(input, size, output, userdata,
                                                             options);
    TextState state;
    return render_document(&TEXT_RENDERER, &state, input, size, output, userdata, options);
}

int render_text(const char* input, uint32_t size, OutputFn output, void* userdata,
                uint32_t parse_flags, uint32_t render_flags) {
    CallOptions options = call_options(parse_flags, render_flags);
    return render_text_call(input, size, output, userdata, &options);
}

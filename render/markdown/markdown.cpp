// Markdown renderer entry and block callbacks: ATX headings, "-" bullets,
// numbered items, fences long enough for their code, pipe tables, alerts
// and components as tags.
#include "render/markdown/markdown.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "render/common/detail.h"
#include "render/common/escape.h"
#include "render/markdown/markdown_internal.h"

namespace {

MarkdownState* state_of(void* userdata) {
    return static_cast<MarkdownState*>(userdata);
}

void list_enter(MarkdownState* s, BlockType type, const void* detail) {
    Layout* l = &s->layout;
    // A list right after a list of the same kind would merge with it when
    // read back; the other marker keeps them apart.
    bool ordered = type == BLOCK_OL;
    char marker = ordered ? '.' : '-';
    if (s->sibling_list_depth == l->depth && s->sibling_marker == marker)
        marker = ordered ? ')' : '*';
    s->sibling_list_depth = UINT32_MAX;
    LayoutFrame* f = layout_list_enter(l, type, detail);
    if (f) f->marker = marker;
}

void list_leave(MarkdownState* s) {
    Layout* l = &s->layout;
    LayoutFrame* f = layout_top(l);
    char marker = f && f->kind == FRAME_LIST ? f->marker : 0;
    layout_container_end(l);
    s->sibling_list_depth = l->depth;
    s->sibling_marker = marker;
}

// "- ", "7. " or "7) ", a task box after it; continuation lines are indented
// by the marker's width, so they stay inside the item when read back.
void item_enter(MarkdownState* s, const LiDetail* d) {
    Layout* l = &s->layout;
    layout_block_start(l, 1, 1);
    LayoutFrame* list = layout_list(l);
    char marker = list && list->marker ? list->marker : '-';
    uint32_t width = 2;
    if (list && list->ordered) {
        uint32_t before = s->out.position;
        writer_u32(&s->out, layout_take_number(l));
        char tail[2] = {marker, ' '};
        writer_put(&s->out, tail, 2);
        width = s->out.position - before;
    } else {
        char head[2] = {marker, ' '};
        writer_put(&s->out, head, 2);
    }
    if (d->task)
        writer_put(&s->out, d->task_char == 'x' || d->task_char == 'X' ? "[x] " : "[ ] ", 4);
    static const char spaces[] = "            ";  // a number has at most 10 digits
    layout_item_open(l, spaces, width, spaces, width);
}

// Longest run of `c` opening a line (after up to three spaces) in code.
uint32_t longest_fence_run(const char* p, uint32_t n, char c) {
    uint32_t best = 0, i = 0;
    while (i < n) {
        uint32_t j = i, indent = 0;
        while (j < n && p[j] == ' ' && indent < 3) j++, indent++;
        uint32_t run = 0;
        while (j < n && p[j] == c) j++, run++;
        if (run > best) best = run;
        const char* nl = static_cast<const char*>(memchr(p + j, '\n', n - j));
        if (!nl) break;
        i = uint32_t(nl - p) + 1;
    }
    return best;
}

bool attr_has(const AttrString* a, char c) {
    return a->data && memchr(a->data, c, a->size) != nullptr;
}

void write_fence(Writer* w, char c, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) writer_byte(w, c);
}

// The whole block is written on leave, when its content is known: the fence
// must be longer than any fence-like line inside.
void code_leave(MarkdownState* s, const CodeDetail* d) {
    Layout* l = &s->layout;
    char c = d->fence == '~' ? '~' : '`';
    // A backtick fence cannot carry an info string holding a backtick.
    if (c == '`' && attr_has(&d->info, '`')) c = '~';
    uint32_t run = longest_fence_run(s->code.data, s->code.size, c);
    uint32_t len = run >= 3 ? run + 1 : 3;
    layout_block_start(l, 1, 1);
    write_fence(&s->out, c, len);
    write_attr_string(&s->out, &d->info, write_plain, 0);
    writer_byte(&s->out, '\n');
    const char* p = s->code.data;
    uint32_t n = s->code.size, i = 0;
    // Without a container the lines go out as they came.
    if (l->prefix.size == 0) {
        writer_put(&s->out, p, n);
        if (n && p[n - 1] != '\n') writer_byte(&s->out, '\n');
        i = n;
    }
    while (i < n) {
        const char* nl = static_cast<const char*>(memchr(p + i, '\n', n - i));
        uint32_t end = nl ? uint32_t(nl - p) : n;
        if (end == i) {
            // An empty line keeps the quote markers (or the quote would end).
            writer_put(&s->out, l->prefix.data, layout_prefix_trimmed(l));
        } else {
            writer_put(&s->out, l->prefix.data, l->prefix.size);
            writer_put(&s->out, p + i, end - i);
        }
        writer_byte(&s->out, '\n');
        i = end + 1;
    }
    writer_put(&s->out, l->prefix.data, l->prefix.size);
    write_fence(&s->out, c, len);
    writer_byte(&s->out, '\n');
    layout_lines_end(l);
    s->in_code_block = 0;
    s->code.size = 0;
}

void write_delimiter_row(MarkdownState* s) {
    Writer* w = &s->out;
    writer_put(w, s->layout.prefix.data, s->layout.prefix.size);
    writer_byte(w, '|');
    for (uint32_t i = 0; i < s->column_count; i++) {
        switch (s->column_align[i]) {
            case ALIGN_LEFT:
                writer_lit(w, " :--- |");
                break;
            case ALIGN_CENTER:
                writer_lit(w, " :---: |");
                break;
            case ALIGN_RIGHT:
                writer_lit(w, " ---: |");
                break;
            default:
                writer_lit(w, " --- |");
                break;
        }
    }
    writer_byte(w, '\n');
}

void component_enter(MarkdownState* s, const ComponentDetail* d) {
    Layout* l = &s->layout;
    layout_block_start(l, 1, 1);
    writer_byte(&s->out, '<');
    md_attr_string(s, &d->name);
    if (d->label && d->label_size) {
        writer_lit(&s->out, " title=\"");
        writer_put(&s->out, d->label, d->label_size);
        writer_byte(&s->out, '"');
    }
    writer_byte(&s->out, '>');
    // The tag line is an HTML block: a blank line ends it, so the content
    // is read as Markdown again.
    layout_block_end(l);
}

void component_leave(MarkdownState* s, const ComponentDetail* d) {
    Layout* l = &s->layout;
    layout_block_start(l, 0, 1);
    writer_lit(&s->out, "</");
    md_attr_string(s, &d->name);
    writer_byte(&s->out, '>');
    layout_block_end(l);
}

int enter_block(BlockType type, const void* detail, void* userdata) {
    MarkdownState* s = state_of(userdata);
    Layout* l = &s->layout;
    // A dropped HTML block leaves two lists next to each other.
    if (type != BLOCK_UL && type != BLOCK_OL && type != BLOCK_HTML)
        s->sibling_list_depth = UINT32_MAX;
    switch (type) {
        case BLOCK_QUOTE:
            layout_container_start(l);
            layout_push(l, FRAME_QUOTE, "> ", 2, "> ", 2);
            s->quote_start = s->out.position;
            break;
        case BLOCK_UL:
        case BLOCK_OL:
            list_enter(s, type, detail);
            break;
        case BLOCK_LI:
            item_enter(s, detail_or_zero<LiDetail>(detail));
            break;
        case BLOCK_HR:
            // Not "---": at the top that opens front matter, under a line
            // of text it makes a heading.
            layout_block_start(l, 1, 1);
            writer_lit(&s->out, "***");
            layout_block_end(l);
            break;
        case BLOCK_H: {
            layout_block_start(l, 1, 1);
            uint32_t level = detail_or_zero<HeadingDetail>(detail)->level;
            level = level < 1 ? 1 : level > 6 ? 6 : level;
            write_fence(&s->out, '#', level);
            writer_byte(&s->out, ' ');
            break;
        }
        case BLOCK_CODE:
            layout_container_start(l);
            s->in_code_block = 1;
            s->code.size = 0;
            break;
        case BLOCK_P:
            layout_block_start(l, 1, 1);
            break;
        case BLOCK_TABLE: {
            layout_container_start(l);
            uint32_t columns = detail_or_zero<TableDetail>(detail)->columns;
            s->column_count = columns < MD_COLUMNS_MAX ? columns : MD_COLUMNS_MAX;
            memset(s->column_align, 0, sizeof s->column_align);
            break;
        }
        case BLOCK_THEAD:
            s->in_table_head = 1;
            s->delimiter_written = 0;
            break;
        case BLOCK_TR:
            layout_block_start(l, 1, 1);
            writer_byte(&s->out, '|');
            s->cell_index = 0;
            break;
        case BLOCK_TH:
            if (s->cell_index < MD_COLUMNS_MAX)
                s->column_align[s->cell_index] = detail_or_zero<CellDetail>(detail)->align;
            writer_byte(&s->out, ' ');
            s->in_cell = 1;
            break;
        case BLOCK_TD:
            writer_byte(&s->out, ' ');
            s->in_cell = 1;
            break;
        case BLOCK_FRONTMATTER:
            s->frontmatter_hidden = 1;
            break;
        case BLOCK_COMPONENT:
            component_enter(s, detail_or_zero<ComponentDetail>(detail));
            break;
        case BLOCK_ALERT:
            layout_container_start(l);
            layout_push(l, FRAME_QUOTE, "> ", 2, "> ", 2);
            layout_block_start(l, 1, 1);
            writer_lit(&s->out, "[!");
            md_attr_string(s, &detail_or_zero<AlertDetail>(detail)->type);
            writer_byte(&s->out, ']');
            layout_newline(l);
            break;
        default:
            break;  // document, HTML block, table body, template
    }
    return 0;
}

int leave_block(BlockType type, const void* detail, void* userdata) {
    MarkdownState* s = state_of(userdata);
    Layout* l = &s->layout;
    switch (type) {
        case BLOCK_QUOTE:
            // An empty quote still needs its marker line.
            if (s->out.position == s->quote_start) {
                layout_block_start(l, 1, 0);
                writer_put(&s->out, l->prefix.data, layout_prefix_trimmed(l));
                layout_newline(l);
            }
            layout_container_end(l);
            break;
        case BLOCK_ALERT:
            layout_container_end(l);
            break;
        case BLOCK_UL:
        case BLOCK_OL:
            list_leave(s);
            break;
        case BLOCK_LI:
            layout_item_close(l);
            break;
        case BLOCK_H: {
            // A heading's own attribute block is part of its line.
            const HeadingDetail* d = detail_or_zero<HeadingDetail>(detail);
            if (d->attrs) {
                writer_lit(&s->out, " {");
                writer_put(&s->out, d->attrs, d->attrs_size);
                writer_byte(&s->out, '}');
            }
            layout_block_end(l);
            break;
        }
        case BLOCK_P:
            layout_block_end(l);
            break;
        case BLOCK_CODE:
            code_leave(s, detail_or_zero<CodeDetail>(detail));
            break;
        case BLOCK_TABLE:
            l->need_blank_line = 1;
            break;
        case BLOCK_THEAD:
            s->in_table_head = 0;
            break;
        case BLOCK_TR:
            layout_end_line(l);
            if (s->in_table_head && !s->delimiter_written) {
                write_delimiter_row(s);
                s->delimiter_written = 1;
            }
            break;
        case BLOCK_TH:
        case BLOCK_TD:
            writer_lit(&s->out, " |");
            s->cell_index++;
            s->in_cell = 0;
            break;
        case BLOCK_FRONTMATTER:
            s->frontmatter_hidden = 0;
            break;
        case BLOCK_COMPONENT:
            component_leave(s, detail_or_zero<ComponentDetail>(detail));
            break;
        default:
            break;  // document, thematic break, HTML block, table body, template
    }
    return 0;
}

void log_message(const char* message, void* userdata) {
    render_debug_log(state_of(userdata)->flags, message);
}

void state_init(void* p, OutputFn output, void* userdata, const CallOptions* options) {
    uint32_t render_flags = options->render_flags;
    MarkdownState* s = state_of(p);
    static_assert(std::is_standard_layout_v<MarkdownState>, "zeroed by offset");
    memset(p, 0, offsetof(MarkdownState, out));
    s->flags = render_flags;
    s->sibling_list_depth = UINT32_MAX;
    writer_init(&s->out, output, userdata);
    layout_init(&s->layout, &s->out, BLANK_FRAMES);
}

ParseCallbacks callbacks(uint32_t parse_flags) {
    return render_callbacks(parse_flags, enter_block, leave_block, md_enter_span, md_leave_span,
                            md_text, log_message);
}

int finish(void* p, int parse_result) {
    MarkdownState* s = state_of(p);
    writer_flush(&s->out);
    layout_free(&s->layout);
    byte_buffer_free(&s->code);
    return parse_result;
}

constexpr RendererDef MARKDOWN_RENDERER = {
    .skip_bom_flag = RENDER_SKIP_BOM,
    .init = state_init,
    .callbacks = callbacks,
    .finish = finish,
};

}  // namespace

int render_markdown_call(const char* input, uint32_t size, OutputFn output, void* userdata,
                         const CallOptions* options) {
    MarkdownState state;
    return render_document(&MARKDOWN_RENDERER, &state, input, size, output, userdata, options);
}

int render_markdown(const char* input, uint32_t size, OutputFn output, void* userdata,
                    uint32_t parse_flags, uint32_t render_flags) {
    CallOptions options = call_options(parse_flags, render_flags);
    return render_markdown_call(input, size, output, userdata, &options);
}

// Line layout: the container stack, prefixes, separators and list numbers.
#include "render/common/layout.h"

#include <cstdlib>
#include <cstring>

#include "render/common/record_array.h"

void layout_init(Layout* l, Writer* out, BlankStyle style) {
    memset(static_cast<void*>(l), 0, sizeof *l);
    l->out = out;
    l->blank_style = style;
}

void layout_free(Layout* l) {
    free(l->frames);
    byte_buffer_free(&l->prefix);
    byte_buffer_free(&l->blank);
    l->frames = nullptr;
    l->depth = l->capacity = l->lost = 0;
}

namespace {

// First allocation of the frame stack; it doubles when full.
constexpr uint32_t FRAMES_INITIAL = 16;

int reserve_frame(Layout* l) {
    return record_array_reserve_for(&l->frames, l->depth, &l->capacity, FRAMES_INITIAL);
}

}  // namespace

LayoutFrame* layout_push(Layout* l, LayoutFrameKind kind, const char* prefix, uint32_t prefix_size,
                         const char* blank, uint32_t blank_size) {
    uint32_t prefix_old = l->prefix.size, blank_old = l->blank.size;
    if (l->lost || reserve_frame(l) != 0 || byte_buffer_append(&l->prefix, prefix, prefix_size) ||
        byte_buffer_append(&l->blank, blank, blank_size)) {
        l->prefix.size = prefix_old;
        l->blank.size = blank_old;
        l->lost++;
        return nullptr;
    }
    LayoutFrame* f = &l->frames[l->depth++];
    memset(f, 0, sizeof *f);
    f->kind = kind;
    f->prefix_end = l->prefix.size;
    f->blank_end = l->blank.size;
    // A container opened right after a list marker starts on the marker's
    // line ("- > quote"), so its bytes go there now.
    if (l->line == LINE_MARKER && kind != FRAME_ITEM) writer_put(l->out, prefix, prefix_size);
    return f;
}

void layout_pop(Layout* l) {
    if (l->lost) {
        l->lost--;
        return;
    }
    if (l->depth == 0) return;
    l->depth--;
    l->prefix.size = l->depth ? l->frames[l->depth - 1].prefix_end : 0;
    l->blank.size = l->depth ? l->frames[l->depth - 1].blank_end : 0;
}

LayoutFrame* layout_list(Layout* l) {
    for (uint32_t i = l->depth; i > 0; i--)
        if (l->frames[i - 1].kind == FRAME_LIST) return &l->frames[i - 1];
    return nullptr;
}

uint32_t layout_take_number(Layout* l) {
    LayoutFrame* list = layout_list(l);
    return list ? list->next_number++ : 1;
}

void layout_newline(Layout* l) {
    if (l->line_end_hook) l->line_end_hook(l->owner);
    writer_byte(l->out, '\n');
    l->line = LINE_EMPTY;
}

void layout_prefix(Layout* l) {
    writer_put(l->out, l->prefix.data, l->prefix.size);
    l->line = LINE_OPEN;
    if (l->line_start_hook) l->line_start_hook(l->owner);
}

void layout_separate(Layout* l) {
    if (!l->need_blank_line) return;
    l->need_blank_line = 0;
    // Directly inside a tight list (between its items, or between blocks of
    // one of its items) a blank line would make it loose.
    LayoutFrame* top = layout_top(l);
    if (top && top->kind == FRAME_ITEM && l->depth >= 2) top = &l->frames[l->depth - 2];
    if (top && top->kind == FRAME_LIST && top->tight) return;
    switch (l->blank_style) {
        case BLANK_EMPTY:
            break;
        case BLANK_FRAMES: {
            // The prefix without its trailing spaces: "> " gives ">", an
            // item's indentation nothing.
            uint32_t n = l->blank.size;
            while (n && l->blank.data[n - 1] == ' ') n--;
            writer_put(l->out, l->blank.data, n);
            break;
        }
        case BLANK_EMPTY_THEN_BARS:
            // An empty line, then inside an alert a line of the bars up to
            // the innermost alert's.
            for (uint32_t i = l->depth; i > 0; i--) {
                if (l->frames[i - 1].kind != FRAME_ALERT) continue;
                writer_byte(l->out, '\n');
                writer_put(l->out, l->blank.data, l->frames[i - 1].blank_end);
                break;
            }
            break;
    }
    writer_byte(l->out, '\n');
}

void layout_block_start(Layout* l, int after_marker, int with_prefix) {
    if (l->line == LINE_MARKER && after_marker) {
        l->line = LINE_OPEN;
        l->need_blank_line = 0;
        return;
    }
    layout_end_line(l);
    layout_separate(l);
    if (with_prefix) layout_prefix(l);
}

LayoutFrame* layout_list_open(Layout* l, int ordered, uint32_t start, int tight) {
    layout_container_start(l);
    LayoutFrame* f = layout_push(l, FRAME_LIST, "", 0, "", 0);
    if (!f) return nullptr;
    f->ordered = uint8_t(ordered);
    f->next_number = start;
    f->tight = uint8_t(tight != 0);
    return f;
}

void layout_item_open(Layout* l, const char* indent, uint32_t indent_size, const char* blank,
                      uint32_t blank_size) {
    layout_push(l, FRAME_ITEM, indent, indent_size, blank, blank_size);
    l->line = LINE_MARKER;
}

void layout_text_line(Layout* l) {
    layout_separate(l);
    layout_prefix(l);
}

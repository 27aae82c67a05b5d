// The heal entry: finds the open tail (everything before it is final and
// goes out byte for byte), runs the passes over it in order and writes the
// result with a single output call.
#include "heal/heal.h"

#include <cstdlib>
#include <cstring>

#include "heal/heal_passes.h"
#include "parser/parser.h"

namespace {

void* heap_allocate(size_t size, void*) {
    return malloc(size);
}
void* heap_reallocate(void* block, size_t size, void*) {
    return realloc(block, size);
}
void heap_release(void* block, void*) {
    free(block);
}

const HealAllocator kHeap = {heap_allocate, heap_reallocate, heap_release, nullptr};

// The text was changed: the block phase reads it again before the closers.
void reread(HealTail* h) {
    if (h->edited && heal_tail_read(h, false) != 0) h->b->failed = 1;
}

struct HealPass {
    const char* name;
    void (*run)(HealTail* h);
};

// In order; each pass sees the text the one before it left.
constexpr HealPass HEAL_PASSES[] = {
    {"trailing space", heal_trim_trailing_space},
    {"partial tag", heal_cut_partial_tag},
    {"link destination", heal_close_partial_destination},
    {"unclosed bracket", heal_drop_unclosed_brackets},
    {"empty list item", heal_drop_marker_line},
    {"quote number", heal_escape_quote_numbers},
    {"reread", reread},
    {"inline closers", heal_close_inline},
    {"code fence", heal_close_fence},
};

}  // namespace

void heal_tail_describe(HealTail* h, const TextEnd* end, uint32_t base) {
    TextEnd e = *end;
    e.tail = 0;
    e.leaf_beg -= e.leaf_type == TEXT_END_NO_LEAF ? 0 : base;
    e.leaf_last_beg -= e.leaf_type == TEXT_END_NO_LEAF ? 0 : base;
    e.leaf_last_end -= e.leaf_type == TEXT_END_NO_LEAF ? 0 : base;
    if (e.fence != TEXT_END_NO_FENCE) e.fence -= base;
    h->end = e;
    h->region = HEAL_NONE;
    h->code = e.fence != TEXT_END_NO_FENCE;
    h->html = 0;
    h->edited = 0;
    const char* t = h->b->data;
    uint32_t n = h->b->length;
    if (e.leaf_type == TEXT_END_NO_LEAF) return;
    uint32_t last_line = n;
    while (last_line > 0 && t[last_line - 1] != '\n') last_line--;
    // A block that no longer takes lines holds the end only when it was
    // filed from the last line (an ATX heading still being typed).
    if (!e.leaf_current && e.leaf_last_beg < last_line) return;
    switch (e.leaf_type) {
        case BLOCK_CODE:
            h->code = 1;
            break;
        case BLOCK_HTML:
            h->html = 1;
            break;
        case BLOCK_P:
        case BLOCK_H:
            if (!e.leaf_setext) h->region = e.leaf_beg;
            break;
        case BLOCK_TABLE: {
            // Cells are read one by one: only the last one can be open.
            uint32_t cell = e.leaf_last_beg;
            for (uint32_t i = e.leaf_last_beg; i < n && t[i] != '\n'; i++)
                if (t[i] == '|' && !is_escaped(t, i)) cell = i + 1;
            h->region = cell;
            break;
        }
        default:
            break;
    }
}

int heal_tail_read(HealTail* h, bool whole) {
    // Front matter is only looked for at the start of the document.
    uint32_t flags = whole ? h->parse_flags : h->parse_flags & ~uint32_t(PARSE_FRONTMATTER);
    TextEnd end;
    if (find_text_end(h->b->data, h->b->length, flags, &end) != 0) return -1;
    heal_tail_describe(h, &end, 0);
    return 0;
}

int heal_markdown_with(const char* input, uint32_t size, OutputFn output, void* userdata,
                       uint32_t parse_flags, const HealAllocator* allocator) {
    if (size == 0) return 0;
    TextEnd end;
    if (find_text_end(input, size, parse_flags, &end) != 0) return -1;
    if (end.frontmatter_open || end.tail == size) {
        // Nothing is open, or only front matter, which is data, not Markdown.
        output(input, size, userdata);
        return 0;
    }
    HealBuffer b;
    if (heal_buffer_init(&b, input + end.tail, size - end.tail, allocator) != 0) return -1;
    HealTail h = {};
    h.b = &b;
    h.parse_flags = end.tail == 0 ? parse_flags : parse_flags & ~uint32_t(PARSE_FRONTMATTER);
    heal_tail_describe(&h, &end, end.tail);
    for (const HealPass& pass : HEAL_PASSES) {
        if (b.failed) break;
        pass.run(&h);
    }
    if (!b.failed && end.tail > 0) heal_buffer_prepend(&b, input, end.tail);
    int result = b.failed ? -1 : 0;
    if (result == 0 && b.length > 0) output(b.data, b.length, userdata);
    heal_buffer_free(&b);
    return result;
}

int heal_markdown(const char* input, uint32_t size, OutputFn output, void* userdata,
                  uint32_t parse_flags) {
    return heal_markdown_with(input, size, output, userdata, parse_flags, &kHeap);
}

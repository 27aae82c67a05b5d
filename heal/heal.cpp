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

struct HealPass {
    const char* name;
    void (*run)(HealTail* h);
};

// The repairs, in order; each sees the text the one before it left. One
// repair can leave work for another (a cut tag leaves an empty list item, a
// removed "[" completes a tag), so they run again, on the text read anew,
// until a round changes nothing.
constexpr HealPass HEAL_REPAIRS[] = {
    {"partial tag", heal_cut_partial_tag},
    {"link destination", heal_close_partial_destination},
    {"unclosed bracket", heal_drop_unclosed_brackets},
    {"empty list item", heal_drop_marker_line},
    {"quote number", heal_escape_quote_numbers},
};
// A round settles at least the text's last line, so realistic texts need
// one or two. The bound keeps a text built to chain repairs line by line
// linear; such a text may be left with repairs still to make.
constexpr uint32_t HEAL_REPAIR_ROUNDS = 32;

// Then the closers, on the repaired text.
constexpr HealPass HEAL_CLOSERS[] = {
    {"inline closers", heal_close_inline},
    {"code fence", heal_close_fence},
};

void run_passes(HealTail* h) {
    for (uint32_t round = 0; round < HEAL_REPAIR_ROUNDS; round++) {
        h->edited = 0;
        for (const HealPass& pass : HEAL_REPAIRS) {
            if (h->b->failed) return;
            pass.run(h);
        }
        if (!h->edited) break;
        if (h->stale && heal_tail_read(h) != 0) {
            h->b->failed = 1;
            return;
        }
    }
    // The closers read the facts of the text as it stands.
    if (h->stale && heal_tail_read(h) != 0) {
        h->b->failed = 1;
        return;
    }
    for (const HealPass& pass : HEAL_CLOSERS) {
        if (h->b->failed) return;
        pass.run(h);
    }
}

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
    h->stale = 0;
    h->scanned = 0;
    const char* t = h->b->data;
    uint32_t n = h->b->length;
    if (e.leaf_type == TEXT_END_NO_LEAF) return;
    uint32_t last_line = heal_line_start(t, n);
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
            for (uint32_t i = e.leaf_last_beg; i < n && !heal_line_break(t[i]); i++)
                if (t[i] == '|' && !is_escaped(t, i)) cell = i + 1;
            h->region = cell;
            break;
        }
        default:
            break;
    }
}

const HealScan* heal_tail_scan(HealTail* h) {
    if (!h->scanned) {
        heal_scan(h->b->data, h->region, h->b->length, h->parse_flags, &h->scan);
        h->scanned = 1;
    }
    return &h->scan;
}

int heal_tail_read(HealTail* h) {
    TextEnd end;
    if (find_text_end(h->b->data, h->b->length, h->parse_flags, &end) != 0) return -1;
    heal_tail_describe(h, &end, 0);
    return 0;
}

int heal_markdown_with(const char* input, uint32_t size, OutputFn output, void* userdata,
                       uint32_t parse_flags, const HealAllocator* allocator) {
    // A single trailing space is dropped before anything is read (two or
    // more are a hard break being typed and stay), so that the text's end
    // is found as it will be healed.
    if (size > 0 && input[size - 1] == ' ' && (size == 1 || input[size - 2] != ' ')) size--;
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
    // Front matter is only looked for at the start of the document.
    h.parse_flags = end.tail == 0 ? parse_flags : parse_flags & ~uint32_t(PARSE_FRONTMATTER);
    heal_tail_describe(&h, &end, end.tail);
    run_passes(&h);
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

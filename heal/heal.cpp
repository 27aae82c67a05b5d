// The heal entry: copies the input into one buffer, runs the passes in
// order and writes the result with a single output call.
#include "heal/heal.h"

#include <cstdlib>
#include <cstring>

#include "heal/heal_passes.h"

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

// Offset of the first byte of the line after the one starting at `line`.
uint32_t next_line(const char* t, uint32_t size, uint32_t line) {
    const void* lf = memchr(t + line, '\n', size - line);
    return lf ? uint32_t(static_cast<const char*>(lf) - t) + 1 : size;
}

// A front matter fence: below four columns of indentation, three or more
// "-", then only spaces up to the line break.
bool frontmatter_fence(const char* t, uint32_t beg, uint32_t end) {
    uint32_t i = beg;
    while (i < end && i - beg < 3 && t[i] == ' ') i++;
    uint32_t dashes = 0;
    while (i < end && t[i] == '-') i++, dashes++;
    while (i < end && t[i] == ' ') i++;
    if (i < end && t[i] == '\r') i++;
    return dashes >= 3 && i == end;
}

// Bytes of YAML front matter at the start of the text, its closing line
// included: 0 when the text opens none, `size` while it is still open.
// Front matter is data, not Markdown: heal leaves it as it stands.
uint32_t frontmatter_size(const char* t, uint32_t size) {
    uint32_t line = next_line(t, size, 0);
    if (!frontmatter_fence(t, 0, line == size && t[size - 1] != '\n' ? size : line - 1)) return 0;
    while (line < size) {
        uint32_t next = next_line(t, size, line);
        uint32_t end = next == size && t[size - 1] != '\n' ? size : next - 1;
        if (frontmatter_fence(t, line, end)) return next;
        line = next;
    }
    return size;
}

}  // namespace

int heal_markdown_with(const char* input, uint32_t size, OutputFn output, void* userdata,
                       const HealAllocator* allocator) {
    if (size == 0) return 0;
    uint32_t matter = frontmatter_size(input, size);
    if (matter == size) {
        // Still inside the front matter: nothing there is Markdown to mend.
        output(input, size, userdata);
        return 0;
    }
    // The text after the front matter is healed as a document of its own;
    // the front matter goes first in the buffer so that one output call
    // still writes the whole text.
    HealBuffer b;
    if (heal_buffer_init(&b, input + matter, size - matter, allocator) != 0) return -1;
    heal_structural_repairs(&b);
    if (!b.failed && b.length > 0) heal_close_delimiters(&b);
    if (!b.failed && matter > 0) heal_buffer_prepend(&b, input, matter);
    int result = b.failed ? -1 : 0;
    if (result == 0 && b.length > 0) output(b.data, b.length, userdata);
    heal_buffer_free(&b);
    return result;
}

int heal_markdown(const char* input, uint32_t size, OutputFn output, void* userdata) {
    return heal_markdown_with(input, size, output, userdata, &kHeap);
}

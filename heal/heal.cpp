// The heal entry: copies the input into one buffer, runs the passes in
// order and writes the result with a single output call.
#include "heal/heal.h"

#include <cstdlib>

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

}  // namespace

int heal_markdown_with(const char* input, uint32_t size, OutputFn output, void* userdata,
                       const HealAllocator* allocator) {
    if (size == 0) return 0;
    HealBuffer b;
    if (heal_buffer_init(&b, input, size, allocator) != 0) return -1;
    heal_structural_repairs(&b);
    if (!b.failed && b.length > 0) heal_close_delimiters(&b);
    int result = b.failed ? -1 : 0;
    if (result == 0 && b.length > 0) output(b.data, b.length, userdata);
    heal_buffer_free(&b);
    return result;
}

int heal_markdown(const char* input, uint32_t size, OutputFn output, void* userdata) {
    return heal_markdown_with(input, size, output, userdata, &kHeap);
}

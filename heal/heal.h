// Heal: repairs Markdown cut off mid-stream so that it renders cleanly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "heal/output.h"

// Writes the healed text through one `output` call (none for empty input).
// `parse_flags` is the dialect the text will be read in: heal closes only
// the constructs it has. Returns 0, or -1 when an allocation failed.
int heal_markdown(const char* input, uint32_t size, OutputFn output, void* userdata,
                  uint32_t parse_flags);

// Where heal takes its one text block from. `heal_markdown` uses the process
// heap; tests pass their own to make any allocation fail on purpose.
struct HealAllocator {
    void* (*allocate)(size_t size, void* ctx);
    void* (*reallocate)(void* block, size_t size, void* ctx);
    void (*release)(void* block, void* ctx);
    void* ctx;
};

// `heal_markdown` with the text block taken from `allocator`.
int heal_markdown_with(const char* input, uint32_t size, OutputFn output, void* userdata,
                       uint32_t parse_flags, const HealAllocator* allocator);

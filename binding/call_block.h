// Blocks of one call too large for the heap to hand back promptly: mappings
// of their own, advised for huge pages, grown by mremap and unmapped at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "heal/output.h"

// A block of one call: a mapping of its own, or malloc memory.
struct CallBlock {
    char* data;
    void* mapping;  // what munmap takes, or null when data came from malloc
    size_t mapped;  // bytes mapped at `mapping`
};

// Allocates `bytes`: 4 MiB and more as a mapping (where the platform has
// them), less from malloc. 0, or -1 with *b zeroed.
int call_block_alloc(CallBlock* b, size_t bytes);

// Whether call_block_alloc gives a block of `bytes` a mapping of its own.
bool call_block_maps(size_t bytes);

// Frees the block (data may be null) and zeroes *b.
void call_block_free(CallBlock* b);

// Hands back the pages of a mapped block past its first `keep` bytes.
void call_block_trim(CallBlock* b, size_t keep);

// Copies the first n bytes of the block to dest; a mapped block's pages are
// handed back as the copy passes them, so that the block and its copy are
// never both whole in memory. The block is to be freed after.
void call_block_copy_out(CallBlock* b, char* dest, size_t n);

// The output of one call: an OutputBuffer grown by output_buffer_append
// while small; once it passes 4 MiB its bytes move once into a mapped
// block, which then grows in place or is moved by mremap, never copied.
struct CallOutput {
    OutputBuffer small;
    CallBlock big;    // data null until the output moved
    size_t size;      // bytes in big
    size_t capacity;  // bytes usable at big.data
    int failed;       // the mapped block could not grow
    int too_large;    // the output reached 4 GiB (not an allocation failure)
};

// OutputFn collecting into the CallOutput given as userdata.
void call_output_append(const char* bytes, uint32_t n, void* userdata);

// The collected bytes as a block of their own (output->small or ->big
// handed over); *size is their length. 0, or -1 when growing failed or the
// output reached 4 GiB (`too_large`); the blocks are freed then.
int call_output_take(CallOutput* output, CallBlock* block, uint32_t* size);

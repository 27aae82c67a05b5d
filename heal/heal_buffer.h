// The heal text buffer and its edits.
#pragma once

#include <cstdint>

#include "heal/heal.h"

// The text being healed. Edits happen in place; once `failed` is set every
// further edit is skipped and the call ends with -1 and no output.
struct HealBuffer {
    char* data;         // owned block holding the text
    uint32_t length;    // bytes of text
    uint32_t capacity;  // bytes allocated in data
    int failed;         // an allocation failed
    const HealAllocator* allocator;
};

// Copies the input into a block of size + 64 bytes. 0, or -1 with `failed` set.
int heal_buffer_init(HealBuffer* b, const char* input, uint32_t size,
                     const HealAllocator* allocator);
void heal_buffer_free(HealBuffer* b);

// Makes room for n more bytes. 0, or -1 with `failed` set (the text stays).
int heal_buffer_reserve(HealBuffer* b, uint32_t n);
void heal_buffer_append(HealBuffer* b, const char* bytes, uint32_t n);
// Inserts n bytes at byte offset `at` (one move of the bytes after it).
void heal_buffer_insert(HealBuffer* b, uint32_t at, const char* bytes, uint32_t n);
inline void heal_buffer_prepend(HealBuffer* b, const char* bytes, uint32_t n) {
    heal_buffer_insert(b, 0, bytes, n);
}
// Removes the byte at offset `at`.
void heal_buffer_remove(HealBuffer* b, uint32_t at);

// Cuts the text at byte offset `length`, then drops trailing spaces and tabs.
void heal_buffer_cut_trim(HealBuffer* b, uint32_t length);

inline bool heal_ascii_letter(unsigned char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool heal_ascii_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
inline bool heal_ascii_alnum(unsigned char c) {
    return heal_ascii_letter(c) || heal_ascii_digit(c);
}

// A line break byte: "\n", or "\r" (alone or before "\n").
inline bool heal_line_break(char c) {
    return c == '\n' || c == '\r';
}

// Offset of the first byte of the line holding offset p.
inline uint32_t heal_line_start(const char* t, uint32_t p) {
    while (p > 0 && !heal_line_break(t[p - 1])) p--;
    return p;
}

// The run of backslashes directly before offset p has odd length. Walks back
// over that one run only, so a scan asking once per position stays linear.
bool is_escaped(const char* t, uint32_t p);

// A rough fence test for a text that is still arriving: three backticks
// that are not escaped toggle it, and the rest of their line is passed
// over. The stream's hold-back asks it; heal's passes read fences as the
// block phase files them instead.
bool fence_open_at(const char* t, uint32_t length, uint32_t n);

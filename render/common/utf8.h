// UTF-8 validation and repair of input bytes before they are parsed (the
// CLI's files and any byte input): invalid sequences become U+FFFD.
#pragma once

#include <cstdint>

#include "heal/output.h"

// Length of the longest prefix of text[0, size) that is valid UTF-8
// (shortest forms only, no surrogates, nothing past U+10FFFF).
uint32_t utf8_valid_prefix(const char* text, uint32_t size);

// Writes text with each maximal invalid subsequence (a stray continuation
// byte, a truncated, overlong or surrogate sequence, a value past U+10FFFF)
// replaced by one U+FFFD, so the output is valid UTF-8; valid input passes
// unchanged. Output comes in runs, not byte by byte.
void utf8_repair(const char* text, uint32_t size, OutputFn output, void* userdata);

// Length of text[0, size) once repaired: never less than size, as one
// U+FFFD (three bytes) replaces at most three.
uint64_t utf8_repaired_size(const char* text, uint32_t size);

// Repairs text in place: block holds the text in its first `size` bytes
// and has room for `repaired_size` (utf8_repaired_size of the text);
// afterwards it holds what utf8_repair writes. No second copy of the text.
void utf8_repair_in_place(char* block, uint32_t size, uint32_t repaired_size);

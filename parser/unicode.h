// Unicode services: UTF-8 decoding, whitespace and punctuation classes, and
// full case folding, from generated tables.
#pragma once

#include <cstdint>

// Decodes the code point at p (avail bytes readable, at least 1) and stores
// the bytes used in *used. An invalid sequence decodes as its first byte,
// sign-extended (0xFFFFFF80..0xFFFFFFFF), which lies outside every table.
uint32_t decode_utf8(const char* p, uint32_t avail, uint32_t* used);

// Membership in the Zs table (callers test ASCII whitespace themselves).
bool is_unicode_whitespace(uint32_t cp);

// Membership in the P* and S* tables (callers test ASCII punctuation themselves).
bool is_unicode_punctuation(uint32_t cp);

// Full case folding of cp into out; returns the number of code points (1 to 3).
uint32_t case_fold(uint32_t cp, uint32_t out[3]);

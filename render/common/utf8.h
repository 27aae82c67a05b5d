// UTF-8 validation and repair of input bytes before they are parsed (the
// CLI's files and any byte input), and transcoding to and from the one-byte
// (Latin-1) and UTF-16 forms JavaScript strings are made of.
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

// The narrowest string form that holds a UTF-8 text: ASCII, Latin-1 (every
// code point below U+0100) or wide (UTF-16). Any invalid sequence, which
// decodes to U+FFFD, makes the text wide.
enum Utf8Width { UTF8_ASCII, UTF8_LATIN1, UTF8_WIDE };
Utf8Width utf8_width(const char* text, uint32_t size);

// Replaces each two-byte sequence of a code point below U+0100 by its one
// Latin-1 byte, in place, and returns the new size; other bytes are kept
// as they are. A Latin-1 text (utf8_width) becomes exactly its code points.
uint32_t utf8_to_latin1_in_place(char* text, uint32_t size);

// UTF-16 code units of text decoded as utf8_to_utf16 decodes it; at most
// size.
uint32_t utf8_utf16_length(const char* text, uint32_t size);

// Decodes text into out (room for utf8_utf16_length units) and returns the
// units written. Each maximal invalid subsequence becomes one U+FFFD, as
// utf8_repair and JavaScript's own decoder replace them.
uint32_t utf8_to_utf16(const char* text, uint32_t size, char16_t* out);

// The forms of utf8_to_utf16's block steps: the base one every build has
// (SSE2 where compiled in, else byte steps) and SSSE3 shuffles on x86.
// utf8_to_utf16 takes the widest this CPU runs; tests run each.
enum Utf8Simd { UTF8_SIMD_BASE, UTF8_SIMD_SSSE3 };
Utf8Simd utf8_simd_widest();
uint32_t utf8_to_utf16_in_form(const char* text, uint32_t size, char16_t* out, Utf8Simd form);

// Encodes UTF-16 text into out (room for 3 bytes per unit) and returns the
// bytes written; a lone surrogate becomes U+FFFD.
uint32_t utf16_to_utf8(const char16_t* text, uint32_t units, char* out);

// The same encoding over the text's own block, from the front, for as long
// as the bytes stay behind the units still to be read: it stops early only
// where three-byte characters (one unit each) outweigh the ASCII before
// them. Returns the bytes written; *done is the units encoded, and the
// units from there on are still in place, for utf16_to_utf8 to finish.
uint32_t utf16_to_utf8_in_place(char16_t* block, uint32_t units, uint32_t* done);

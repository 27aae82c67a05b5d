// Display width: the columns a terminal gives UTF-8 text, for wrapping,
// table alignment and the command line's redraw.
#pragma once

#include <cstdint>

// Columns of one code point: 0 for combining and enclosing marks, format
// characters (zero-width space and joiner, variation selectors) and C0/C1
// controls; 2 for East Asian wide and fullwidth characters and emoji drawn
// as pictures; 1 otherwise.
uint32_t codepoint_width(uint32_t cp);

// Columns of text[0, size) on a terminal: code points by codepoint_width,
// escape sequences (CSI "ESC [ ... final", OSC "ESC ] ... BEL or ESC \",
// and two-byte ESC forms) zero, each byte of a malformed UTF-8 sequence
// one (it is shown as U+FFFD). Tabs count zero: their width depends on the
// column, which callers expand themselves.
uint32_t display_width(const char* text, uint32_t size);

// Length of the longest prefix of text[0, size) that fits in `columns`
// columns, cut only between code points and never inside an escape
// sequence; *used receives its width. Zero-width code points after the
// last fitting character stay with it.
uint32_t display_prefix(const char* text, uint32_t size, uint32_t columns, uint32_t* used);

// The same for document text on its way to a terminal renderer, which
// shows every control byte (ESC included) and malformed byte as U+FFFD:
// each counts one column and no escape sequence is recognised.
uint32_t text_width(const char* text, uint32_t size);
uint32_t text_prefix(const char* text, uint32_t size, uint32_t columns, uint32_t* used);

// Bytes of the escape sequence that starts at text[i] (an ESC byte): CSI
// up to its final byte, OSC up to BEL or ESC "\", else two.
uint32_t escape_sequence_length(const char* text, uint32_t size, uint32_t i);

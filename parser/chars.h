// ASCII byte classes shared by the block and inline phases.
#pragma once

constexpr bool is_ascii_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

constexpr bool is_ascii_alpha(unsigned char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

constexpr bool is_ascii_alnum(unsigned char c) {
    return is_ascii_digit(c) || is_ascii_alpha(c);
}

constexpr bool is_ascii_xdigit(unsigned char c) {
    return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// ASCII punctuation: 0x21-0x2F, 0x3A-0x40, 0x5B-0x60, 0x7B-0x7E.
constexpr bool is_ascii_punct(unsigned char c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// Blanks within a line: space, tab, vertical tab, form feed (no line ends).
constexpr bool is_ascii_blank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

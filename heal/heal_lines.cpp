// Line rules the heal passes share: list markers, and whether a line
// starts a block of its own, so that an edit can keep a line what it was.
#include "heal/heal_passes.h"

// A list marker at p on [p, end): "-", "+", "*", or one to nine digits and
// "." or ")", followed by a blank or the end. Returns the offset after it.
uint32_t heal_list_marker_end(const char* t, uint32_t p, uint32_t end) {
    uint32_t q = p;
    if (t[q] == '-' || t[q] == '+' || t[q] == '*') {
        q++;
    } else {
        while (q < end && q - p < 10 && heal_ascii_digit(t[q])) q++;
        if (q == p || q - p > 9 || q >= end || (t[q] != '.' && t[q] != ')')) return HEAL_NONE;
        q++;
    }
    if (q < end && t[q] != ' ' && t[q] != '\t') return HEAL_NONE;
    return q;
}

// The bytes [p, end) would start a block of their own at a line's content
// start: a fence, a heading, a quote, an HTML block, a list item or a rule,
// a table or component line, indentation, a blank line.
bool heal_starts_block(const char* t, uint32_t p, uint32_t end) {
    uint32_t blank = p;
    while (blank < end && (t[blank] == ' ' || t[blank] == '\t')) blank++;
    if (blank == end || t[blank] == '\n' || t[blank] == '\r') return true;
    char c = t[p];
    uint32_t run = 0;
    while (p + run < end && t[p + run] == c) run++;
    switch (c) {
        case '`':
            // A backtick fence's info string holds no backtick.
            if (run < 3) return false;
            for (uint32_t i = p + run; i < end && !heal_line_break(t[i]); i++)
                if (t[i] == '`') return false;
            return true;
        case '~':
            return run >= 3;
        case '#':
        case '>':
        case '<':
        case '|':
        case ':':
        case '=':
        case ' ':
        case '\t':
            return true;
        case '-':
        case '+':
        case '*':
        case '_':
            return run >= 3 || p + 1 == end || t[p + 1] == ' ' || t[p + 1] == '\t' ||
                   t[p + 1] == '\n' || t[p + 1] == '\r';
        default:
            break;
    }
    if (!heal_ascii_digit(c)) return false;
    while (p < end && heal_ascii_digit(t[p])) p++;
    return p < end && (t[p] == '.' || t[p] == ')');
}

// The content start of the line holding p: after its blanks, quote marks
// and list markers, but not past p.
uint32_t heal_content_start(const char* t, uint32_t n, uint32_t p) {
    uint32_t q = heal_line_start(t, p);
    while (q < p) {
        if (t[q] == ' ' || t[q] == '\t' || t[q] == '>') {
            q++;
            continue;
        }
        uint32_t m = heal_list_marker_end(t, q, n);
        if (m == HEAL_NONE || m > p) break;
        q = m;
    }
    return q;
}

// The line holding p, read with the bytes [cut, skip) left out (none when
// cut == skip), starts a block. A last line left empty is gone, not blank.
bool heal_line_starts_block(const char* t, uint32_t n, uint32_t p, uint32_t cut, uint32_t skip) {
    uint32_t q = heal_content_start(t, n, p);
    if (cut < q) cut = q;
    uint32_t eol = q;
    while (eol < n && !heal_line_break(t[eol])) eol++;
    if (skip > eol) skip = eol;
    if (cut >= skip) return heal_starts_block(t, q, eol);
    if (skip == eol) return !(cut == q && eol == n) && heal_starts_block(t, q, cut);
    // Bytes out of the middle: the line is read from a copy; a line too long
    // to copy counts as starting one, which only makes heal leave it alone.
    char line[256];
    if (eol - q - (skip - cut) > sizeof line) return true;
    uint32_t size = 0;
    for (uint32_t i = q; i < eol; i++)
        if (i < cut || i >= skip) line[size++] = t[i];
    if (size == 0 && eol == n) return false;
    return heal_starts_block(line, 0, size);
}

bool heal_edit_starts_block(const char* t, uint32_t n, uint32_t p, uint32_t cut, uint32_t skip) {
    return !heal_line_starts_block(t, n, p, p, p) && heal_line_starts_block(t, n, p, cut, skip);
}

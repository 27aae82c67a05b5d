// The one view of an inline block that every heal pass reads: a forward
// scan that pairs delimiters as the parser's inline phase does and records
// what is still open at the end and where markup cannot be.
#pragma once

#include <cstdint>

// Open delimiter runs heal follows. Text nested deeper is left unclosed,
// which keeps the closers heal adds bounded.
constexpr uint32_t HEAL_MAX_OPENERS = 16;
constexpr uint32_t HEAL_NONE = 0xFFFFFFFFu;
// Unclosed "[" heal removes; with more of them it removes none.
constexpr uint32_t HEAL_MAX_BRACKETS = 16;

// A delimiter run that may still open a span: "*", "_", "~" or "$".
struct HealOpener {
    uint32_t pos;       // byte offset of the run
    uint32_t run;       // bytes of the run not yet paired
    uint8_t ch;         // the delimiter byte
    uint8_t mod;        // "*" and "_": the whole run's length modulo 3
    uint8_t dual;       // "*" and "_": the run can also close
    uint8_t tildes;     // "~" and "$": the run's length (1 or 2), which a closer must match
    uint8_t intraword;  // "*" between two word characters ("a*b", "2*3")
};

// What the scan of [beg, end) leaves. Offsets are into the scanned text.
struct HealScan {
    HealOpener openers[HEAL_MAX_OPENERS];  // open runs, outermost first
    uint32_t depth;                        // entries in openers
    uint8_t overflow;                      // more runs were open than openers holds
    // An open code span at the end: its opener run and length, else HEAL_NONE.
    uint32_t code_pos;
    uint32_t code_run;
    // End of the last closed stretch where markup is not read (code span,
    // autolink, raw HTML, link destination); beg when none.
    uint32_t verbatim_end;
    // "(" of a "](" whose destination runs to the end, else HEAL_NONE.
    uint32_t dest_open;
    // The "[" outside verbatim stretches after the last such "]", in order.
    uint32_t brackets[HEAL_MAX_BRACKETS];
    uint32_t bracket_count;  // may pass HEAL_MAX_BRACKETS; then only the count is kept
    // Start of the last run that closed an opener, else HEAL_NONE.
    uint32_t closed_at;
    // The first byte after the last one that is neither blank nor a delimiter.
    uint32_t content_end;
};

// Scans t[beg, end) as inline text under `parse_flags` (strikethrough, math
// and raw HTML only where the dialect has them).
void heal_scan(const char* t, uint32_t beg, uint32_t end, uint32_t parse_flags, HealScan* s);

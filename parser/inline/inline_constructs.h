// The inline constructs as one table: per construct the bytes the collection
// scan stops at for it, the flags that turn it on, the mark kinds it makes,
// the pass that resolves them and what its spans take. The mark map, the
// kind sets and the byte and kind dispatch of scan, rule and emission
// derive from it.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

#include "parser/parser.h"

// One enumerator per row of INLINE_CONSTRUCTS, in row order. The scan
// (scan_byte), the rule (apply_rule) and emission (emit_mark) switch over
// these with no default, so the compiler names each place a new one is
// handled.
enum InlineConstruct : uint8_t {
    CONSTRUCT_NONE = 0,        // the byte or kind makes nothing of its own
    CONSTRUCT_NUL,             // a run of NUL bytes (inline_text_marks.cpp)
    CONSTRUCT_BLANKS,          // a run of blanks collapsed to one space (inline_text_marks.cpp)
    CONSTRUCT_ESCAPE,          // "\\" before punctuation or a line end (inline_text_marks.cpp)
    CONSTRUCT_ENTITY,          // "&name;" "&#n;" (inline_text_marks.cpp)
    CONSTRUCT_CODE,            // "`code`" (inline_code_math.cpp)
    CONSTRUCT_ANGLE,           // raw HTML and "<scheme:...>" autolinks (inline_autolinks.cpp)
    CONSTRUCT_COMPONENT,       // ":name[content]{attrs}" (inline_ext.cpp)
    CONSTRUCT_BARE_URL,        // "https://..." (inline_autolinks.cpp)
    CONSTRUCT_BARE_WWW,        // "www...." (inline_autolinks.cpp)
    CONSTRUCT_BARE_EMAIL,      // "a@b.c" (inline_autolinks.cpp)
    CONSTRUCT_BRACKET,         // links, images, wiki links, bracketed spans (inline_brackets.cpp)
    CONSTRUCT_WIKI_SEPARATOR,  // the "|" of "[[target|label]]" (inline_brackets.cpp)
    CONSTRUCT_EMPHASIS,        // "*" "_": emphasis, strong, underline (inline_emphasis.cpp)
    CONSTRUCT_STRIKETHROUGH,   // "~" (inline_emphasis.cpp)
    CONSTRUCT_MATH,            // "$math$" "$$math$$" (inline_code_math.cpp)
    CONSTRUCT_FOOTNOTE_REF,    // "[^label]", made of a bracket pair (inline_footnotes.cpp)
};

// The resolution passes, in the order resolve_inlines runs them.
enum InlinePass : uint8_t {
    PASS_SCAN,      // resolved whole by its scan, or only read by another's rule
    PASS_BRACKETS,  // pairs "[" "![" with "]", then the pair walk makes links
    PASS_ENTITY,    // then, on each link text and on the block: entities
    PASS_EMPHASIS,  // then delimiter runs, on each link text and on the block
    PASS_EMAIL,     // last: bare e-mail addresses, whose start emphasis may cut
};

struct InlineConstructRow {
    InlineConstruct id = CONSTRUCT_NONE;
    const char* name = "";
    // Bytes the scan stops at and hands to the construct's scan. A byte two
    // rows list goes to the first, whose scan hands on what it does not take.
    std::string_view bytes = {};
    uint32_t flags = 0;                // PARSE_ flags of which any turns it on; 0: always on
    std::string_view kinds = {};       // the mark kinds it makes; emission dispatches on them
    std::string_view rule_kinds = {};  // the kinds its pass applies its rule to
    InlinePass pass = PASS_SCAN;
    // With PARSE_ATTRIBUTES, "{...}" right after its closer is its attribute block.
    bool attributes = false;
    // Its span's text keeps its bytes: no smart punctuation inside.
    bool verbatim = false;
};

// Kinds that are not a mark's own byte (kinds are below 128).
enum : uint8_t {
    KIND_NUL = 0x00,          // a run of NUL bytes
    KIND_COMPONENT = 'C',     // inline component opener and closer
    KIND_FILLER = 'D',        // reserved slot / carrier of values for the mark before
    KIND_SPAN_ATTRS = 'S',    // first filler of a bracketed span: the attribute range
    KIND_FOOTNOTE_REF = 'F',  // a whole "[^label]"; the filler after it holds the entry
    KIND_END = 0x7F,          // end sentinel at the document size
};

// Row order is the order of the enumerators; for a shared byte, the order in
// which the scans see it.
constexpr InlineConstructRow INLINE_CONSTRUCTS[] = {
    {.id = CONSTRUCT_NUL, .name = "nul", .bytes = {"\0", 1}, .kinds = {"\0", 1}},
    {.id = CONSTRUCT_BLANKS,
     .name = "blanks",
     .bytes = " \t\v\f",
     .flags = PARSE_COLLAPSE_WHITESPACE,
     .kinds = " \t\v\f"},
    {.id = CONSTRUCT_ESCAPE, .name = "escape", .bytes = "\\", .kinds = "\\"},
    {.id = CONSTRUCT_ENTITY,
     .name = "entity",
     .bytes = "&;",
     .kinds = "&;",
     .rule_kinds = "&",
     .pass = PASS_ENTITY},
    {.id = CONSTRUCT_CODE,
     .name = "code",
     .bytes = "`",
     .kinds = "`",
     .attributes = true,
     .verbatim = true},
    {.id = CONSTRUCT_ANGLE, .name = "angle", .bytes = "<", .kinds = "<>", .verbatim = true},
    {.id = CONSTRUCT_COMPONENT,
     .name = "component",
     .bytes = ":",
     .flags = PARSE_COMPONENTS,
     .kinds = "C"},
    {.id = CONSTRUCT_BARE_URL,
     .name = "bare_url",
     .bytes = ":",
     .flags = PARSE_PERMISSIVE_URL_AUTOLINKS,
     .kinds = ":",
     .verbatim = true},
    {.id = CONSTRUCT_BARE_WWW,
     .name = "bare_www",
     .bytes = ".",
     .flags = PARSE_PERMISSIVE_WWW_AUTOLINKS,
     .kinds = ".",
     .verbatim = true},
    {.id = CONSTRUCT_BARE_EMAIL,
     .name = "bare_email",
     .bytes = "@",
     .flags = PARSE_PERMISSIVE_EMAIL_AUTOLINKS,
     .kinds = "@",
     .rule_kinds = "@",
     .pass = PASS_EMAIL,
     .verbatim = true},
    {.id = CONSTRUCT_BRACKET,
     .name = "bracket",
     .bytes = "[]!",
     .kinds = "[]!",
     .rule_kinds = "[]!",
     .pass = PASS_BRACKETS,
     .attributes = true},
    {.id = CONSTRUCT_WIKI_SEPARATOR,
     .name = "wiki_separator",
     .bytes = "|",
     .flags = PARSE_WIKILINKS,
     .kinds = "|",
     .pass = PASS_BRACKETS},
    {.id = CONSTRUCT_EMPHASIS,
     .name = "emphasis",
     .bytes = "*_",
     .kinds = "*_",
     .rule_kinds = "*_",
     .pass = PASS_EMPHASIS,
     .attributes = true},
    {.id = CONSTRUCT_STRIKETHROUGH,
     .name = "strikethrough",
     .bytes = "~",
     .flags = PARSE_STRIKETHROUGH,
     .kinds = "~",
     .rule_kinds = "~",
     .pass = PASS_EMPHASIS,
     .attributes = true},
    {.id = CONSTRUCT_MATH,
     .name = "math",
     .bytes = "$",
     .flags = PARSE_MATH,
     .kinds = "$",
     .rule_kinds = "$",
     .pass = PASS_EMPHASIS,
     .verbatim = true},
    // No byte of its own: the bracket walk turns a pair into its one mark.
    {.id = CONSTRUCT_FOOTNOTE_REF,
     .name = "footnote_ref",
     .flags = PARSE_FOOTNOTES,
     .kinds = "F",
     .pass = PASS_BRACKETS},
};
constexpr uint32_t CONSTRUCT_ROWS = uint32_t(std::size(INLINE_CONSTRUCTS));

// Set of mark kinds (all below 128), one bit per kind.
struct KindSet {
    uint64_t w[2];
};
constexpr KindSet operator|(KindSet a, KindSet b) {
    return KindSet{{a.w[0] | b.w[0], a.w[1] | b.w[1]}};
}
// The kinds of a string of kind characters.
constexpr KindSet kind_set(std::string_view kinds) {
    KindSet k = {{0, 0}};
    for (char ch : kinds) {
        uint8_t c = uint8_t(ch) & 127;
        k.w[c >> 6] |= uint64_t(1) << (c & 63);
    }
    return k;
}
inline bool kind_in(const KindSet& k, uint8_t kind) {
    return kind < 128 && ((k.w[kind >> 6] >> (kind & 63)) & 1);
}

// The kinds construct `c` makes.
constexpr KindSet construct_kinds(InlineConstruct c) {
    return kind_set(INLINE_CONSTRUCTS[c - 1].kinds);
}
// The kinds pass `p` applies rules to.
constexpr KindSet pass_kinds(InlinePass p) {
    KindSet k = {{0, 0}};
    for (const InlineConstructRow& r : INLINE_CONSTRUCTS)
        if (r.pass == p) k = k | kind_set(r.rule_kinds);
    return k;
}
// The kinds of the rows where `field` is true.
constexpr KindSet kinds_where(bool InlineConstructRow::*field) {
    KindSet k = {{0, 0}};
    for (const InlineConstructRow& r : INLINE_CONSTRUCTS)
        if (r.*field) k = k | kind_set(r.kinds);
    return k;
}

constexpr KindSet KINDS_BRACKETS = pass_kinds(PASS_BRACKETS);
constexpr KindSet KINDS_ENTITY = pass_kinds(PASS_ENTITY);
constexpr KindSet KINDS_EMPHASIS = pass_kinds(PASS_EMPHASIS);
constexpr KindSet KINDS_EMAIL = pass_kinds(PASS_EMAIL);
constexpr KindSet KINDS_COMPONENT = construct_kinds(CONSTRUCT_COMPONENT);
constexpr KindSet KINDS_BARE_LINKS = construct_kinds(CONSTRUCT_BARE_URL) |
                                     construct_kinds(CONSTRUCT_BARE_WWW) |
                                     construct_kinds(CONSTRUCT_BARE_EMAIL);
constexpr KindSet KINDS_ATTRIBUTED = kinds_where(&InlineConstructRow::attributes);
constexpr KindSet KINDS_VERBATIM = kinds_where(&InlineConstructRow::verbatim);

// Which construct's scan a byte goes to, and which construct a mark kind
// belongs to (emission and the rules dispatch on it).
struct ConstructMaps {
    InlineConstruct by_byte[256];
    InlineConstruct by_kind[256];
    constexpr ConstructMaps() : by_byte(), by_kind() {
        for (const InlineConstructRow& r : INLINE_CONSTRUCTS) {
            for (char b : r.bytes)
                if (by_byte[uint8_t(b)] == CONSTRUCT_NONE) by_byte[uint8_t(b)] = r.id;
            for (char k : r.kinds) by_kind[uint8_t(k)] = r.id;
        }
    }
};
constexpr ConstructMaps CONSTRUCT_MAPS{};

// ---- What the table promises, checked when it is compiled ----

constexpr bool rows_in_enum_order() {
    for (uint32_t i = 0; i < CONSTRUCT_ROWS; i++)
        if (INLINE_CONSTRUCTS[i].id != i + 1) return false;
    return true;
}
// No kind belongs to two rows, none is at or above 128, none is a kind the
// mark array keeps for itself, and a row's rule kinds are its own kinds,
// applied by a pass.
constexpr bool kinds_are_owned_once() {
    uint32_t owners[128] = {};
    for (const InlineConstructRow& r : INLINE_CONSTRUCTS) {
        for (char ch : r.kinds) {
            uint8_t k = uint8_t(ch);
            if (k >= 128 || owners[k]++ || k == KIND_FILLER || k == KIND_SPAN_ATTRS ||
                k == KIND_END)
                return false;
        }
        for (char ch : r.rule_kinds)
            if (r.kinds.find(ch) == std::string_view::npos) return false;
        if (!r.rule_kinds.empty() && r.pass == PASS_SCAN) return false;
    }
    return true;
}
// Every row has a name of its own.
constexpr bool names_are_distinct() {
    for (uint32_t i = 0; i < CONSTRUCT_ROWS; i++) {
        std::string_view a = INLINE_CONSTRUCTS[i].name;
        if (a.empty()) return false;
        for (uint32_t j = 0; j < i; j++)
            if (a == INLINE_CONSTRUCTS[j].name) return false;
    }
    return true;
}
// Bytes listed by more than one row.
constexpr uint32_t shared_byte_count() {
    uint32_t rows[256] = {}, shared = 0;
    for (const InlineConstructRow& r : INLINE_CONSTRUCTS)
        for (char b : r.bytes) shared += rows[uint8_t(b)]++ == 1;
    return shared;
}
static_assert(rows_in_enum_order(), "one row per construct, in enumerator order");
static_assert(kinds_are_owned_once(), "each mark kind belongs to one construct");
static_assert(names_are_distinct(), "each construct has a name of its own");
// ":" is the only shared byte: the component scan hands it to the URL scan.
static_assert(shared_byte_count() == 1 &&
                  CONSTRUCT_MAPS.by_byte[uint8_t(':')] == CONSTRUCT_COMPONENT,
              "a shared byte needs its first row's scan to hand it on");
static_assert(CONSTRUCT_MAPS.by_kind[KIND_NUL] == CONSTRUCT_NUL, "the NUL row owns kind 0");

// Public interface of the Markdown parser: callbacks, flags, enums and the
// detail records handed to renderers. The callback contract is in CONTRACT.md.
#pragma once

#include <cstdint>

enum ParseFlags : uint32_t {
    PARSE_COLLAPSE_WHITESPACE = 0x0001,         // runs of spaces and tabs in text become one space
    PARSE_PERMISSIVE_ATX_HEADINGS = 0x0002,     // "#Heading" needs no space after the "#" run
    PARSE_PERMISSIVE_URL_AUTOLINKS = 0x0004,    // bare "https://..." URLs become links
    PARSE_PERMISSIVE_EMAIL_AUTOLINKS = 0x0008,  // bare e-mail addresses become mailto: links
    PARSE_NO_INDENTED_CODE = 0x0010,            // no indented code blocks (fenced code only)
    PARSE_NO_HTML_BLOCKS = 0x0020,              // no raw HTML blocks
    PARSE_NO_HTML_SPANS = 0x0040,               // no raw inline HTML
    // 0x0080 is not used.
    PARSE_TABLES = 0x0100,                    // pipe tables
    PARSE_STRIKETHROUGH = 0x0200,             // "~~text~~" strikethrough
    PARSE_PERMISSIVE_WWW_AUTOLINKS = 0x0400,  // bare "www.example.com" links
    PARSE_TASK_LISTS = 0x0800,                // "- [ ]" and "- [x]" task list items
    PARSE_MATH = 0x1000,                      // "$x$" inline and "$$x$$" display math
    PARSE_WIKILINKS = 0x2000,                 // "[[Page]]" wiki links
    PARSE_UNDERLINE = 0x4000,                 // "_text_" is underline instead of emphasis
    PARSE_HARD_SOFT_BREAKS = 0x8000,          // every line break is a hard break
    PARSE_FRONTMATTER = 0x10000,              // YAML front matter at the start of the document
    PARSE_COMPONENTS = 0x20000,               // "::name" block and ":name[text]" inline components
    PARSE_ATTRIBUTES = 0x40000,          // "{#id .class k=v}" attribute blocks, "[text]{...}" spans
    PARSE_ALERTS = 0x80000,              // "> [!NOTE]" alerts
    PARSE_TAG_FILTER = 0x100000,         // raw HTML: "<" of script, style, title... as "&lt;"
    PARSE_SMART_PUNCTUATION = 0x200000,  // curly quotes, en and em dashes and ellipses in text
    PARSE_SOURCE_POSITIONS = 0x400000,   // each block's byte range to a source_range callback
    PARSE_FOOTNOTES = 0x800000,          // "[^label]" references and "[^label]: text" notes
};

// The dialect the Node module always uses: CommonMark with every extension,
// HTML allowed, line breaks as written.
constexpr uint32_t MODULE_PARSE_FLAGS =
    PARSE_PERMISSIVE_URL_AUTOLINKS | PARSE_PERMISSIVE_EMAIL_AUTOLINKS | PARSE_TABLES |
    PARSE_STRIKETHROUGH | PARSE_PERMISSIVE_WWW_AUTOLINKS | PARSE_TASK_LISTS | PARSE_MATH |
    PARSE_WIKILINKS | PARSE_UNDERLINE | PARSE_FRONTMATTER | PARSE_COMPONENTS | PARSE_ATTRIBUTES |
    PARSE_ALERTS | PARSE_FOOTNOTES;
// The binding's published value; the JavaScript flag tables repeat it.
static_assert(MODULE_PARSE_FLAGS == 0x8F7F0C);

enum BlockType : int {
    BLOCK_DOC = 0,
    BLOCK_QUOTE = 1,
    BLOCK_UL = 2,
    BLOCK_OL = 3,
    BLOCK_LI = 4,
    BLOCK_HR = 5,
    BLOCK_H = 6,
    BLOCK_CODE = 7,
    BLOCK_HTML = 8,
    BLOCK_P = 9,
    BLOCK_TABLE = 10,
    BLOCK_THEAD = 11,
    BLOCK_TBODY = 12,
    BLOCK_TR = 13,
    BLOCK_TH = 14,
    BLOCK_TD = 15,
    BLOCK_FRONTMATTER = 16,
    BLOCK_COMPONENT = 17,
    BLOCK_TEMPLATE = 18,
    BLOCK_ALERT = 19,
    BLOCK_FOOTNOTES = 20,     // the section of footnotes after the document's last block
    BLOCK_FOOTNOTE_DEF = 21,  // one footnote inside BLOCK_FOOTNOTES
};

enum SpanType : int {
    SPAN_EM = 0,
    SPAN_STRONG = 1,
    SPAN_A = 2,
    SPAN_IMG = 3,
    SPAN_CODE = 4,
    SPAN_DEL = 5,
    SPAN_MATH = 6,
    SPAN_MATH_DISPLAY = 7,
    SPAN_WIKILINK = 8,
    SPAN_U = 9,
    SPAN_COMPONENT = 10,
    SPAN_SPAN = 11,
    SPAN_FOOTNOTE_REF = 12,  // a reference to a footnote; no texts or spans inside
};

enum TextType : int {
    TEXT_NORMAL = 0,
    TEXT_NULLCHAR = 1,
    TEXT_BR = 2,
    TEXT_SOFTBR = 3,
    TEXT_ENTITY = 4,
    TEXT_CODE = 5,
    TEXT_HTML = 6,
    TEXT_MATH = 7,
};

enum TableAlign : int {
    ALIGN_NONE = 0,
    ALIGN_LEFT = 1,
    ALIGN_CENTER = 2,
    ALIGN_RIGHT = 3,
};

// A string split into typed parts (normal text, one entity reference, one
// NUL byte) so that renderers can escape text and resolve entities.
// part_offsets has one entry per part plus a final entry equal to size.
struct AttrString {
    const char* data;  // null when the string is empty
    uint32_t size;
    TextType* part_types;
    uint32_t* part_offsets;
};

struct UlDetail {
    int tight;    // 1 tight, 0 loose
    char marker;  // '-', '+' or '*'
};

struct OlDetail {
    unsigned start;  // the first item's number
    int tight;
    char delimiter;  // '.' or ')'
};

struct LiDetail {
    int task;              // 1 when the item begins with a task box
    char task_char;        // ' ', 'x' or 'X'; 0 when not a task
    unsigned task_offset;  // byte offset of task_char in the document
};

struct HeadingDetail {
    unsigned level;  // 1 to 6
    // PARSE_ATTRIBUTES: raw text of a trailing "{...}" block, null when none
    const char* attrs;
    unsigned attrs_size;
};

struct CodeDetail {
    AttrString info;      // the fence's whole info string, trimmed
    AttrString language;  // info up to its first space, tab, VT or FF
    char fence;           // '`' or '~'; 0 for an indented block
    AttrString filename;  // text between '[' and ']' in the info string
    const char* meta;     // rest of the info string, NUL-terminated, parser-owned
    unsigned meta_size;
    const uint32_t* highlights;  // highlighted line numbers, parser-owned
    unsigned highlight_count;
};

struct TableDetail {
    unsigned columns;    // 1 to 128
    unsigned head_rows;  // always 1
    unsigned body_rows;  // lines of the table minus 2
};

struct CellDetail {
    TableAlign align;
};

struct ComponentDetail {
    AttrString name;
    const char* attrs;  // raw text between the braces of the attribute block
    unsigned attrs_size;
    const char* label;  // raw text between name and attribute block, trimmed
    unsigned label_size;
};

struct TemplateDetail {
    AttrString name;
};

struct AlertDetail {
    AttrString type;  // the word between "[!" and "]", as written
};

struct LinkDetail {
    AttrString href;
    AttrString title;
    const char* attrs;  // raw attribute block, null when none
    unsigned attrs_size;
    int autolink;   // 1: href is verbatim, backslash escapes not resolved
    int reference;  // 1: href and title are a link reference definition's ("[text][label]")
};

struct WikilinkDetail {
    AttrString target;
};

struct ComponentSpanDetail {
    AttrString name;
    const char* attrs;
    unsigned attrs_size;
};

struct AttrsDetail {
    const char* attrs;
    unsigned attrs_size;
};

// BLOCK_FOOTNOTES: the section holding every referenced footnote.
struct FootnotesDetail {
    unsigned count;  // footnotes in the section, 1 or more
};

// BLOCK_FOOTNOTE_DEF: one footnote, in the order of first reference.
struct FootnoteDetail {
    unsigned number;      // 1, 2, ...: its place in the section
    const char* label;    // the definition's label as written, between "[^" and "]"
    unsigned label_size;  // 1 or more
    unsigned ref_count;   // references to it in the document and in footnotes, 1 or more
};

// SPAN_FOOTNOTE_REF: one reference to a defined footnote.
struct FootnoteRefDetail {
    unsigned number;      // the footnote's number (FootnoteDetail::number)
    const char* label;    // the reference's label as written, between "[^" and "]"
    unsigned label_size;  // 1 or more
    unsigned ref_index;   // 1 for the footnote's first reference, 2 for its second, ...
    int in_link;          // 1 inside the text of a link (SPAN_A): a link written here would nest
};

// The record of zeros passed with blocks that have no fields.
struct EmptyDetail {
    int unused;
};

struct ParseCallbacks {
    uint32_t abi_version;  // must be 0
    uint32_t flags;        // ParseFlags
    int (*enter_block)(BlockType type, const void* detail, void* userdata);
    int (*leave_block)(BlockType type, const void* detail, void* userdata);
    int (*enter_span)(SpanType type, const void* detail, void* userdata);
    int (*leave_span)(SpanType type, const void* detail, void* userdata);
    int (*text)(TextType type, const char* text, unsigned size, void* userdata);
    void (*log_message)(const char* message, void* userdata);  // may be null
    void* reserved;                                            // never read; callers set it to null
    // PARSE_SOURCE_POSITIONS (the flag does nothing while this is null): right
    // before the enter_block of a block record, the block's document byte
    // range [beg, end): from its first mark or content byte to the end of
    // its last line, line ending excluded.
    void (*source_range)(uint32_t beg, uint32_t end, void* userdata);
};

// Parses one document. Returns 0 on success, -1 on an error of its own, or
// the non-zero value with which a callback stopped the parse.
int parse_markdown(const char* text, uint32_t size, const ParseCallbacks* callbacks,
                   void* userdata);

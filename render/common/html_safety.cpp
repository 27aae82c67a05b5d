// Safe-mode allow-lists and value checks. Values are judged on the bytes a
// browser (and a sanitizer reading the DOM) sees: entities decoded, ASCII
// case folded, blanks, controls and Unicode spaces stripped from the scheme.
#include "render/common/html_safety.h"

#include <cstdlib>
#include <cstring>

#include "render/common/escape.h"
#include "render/common/writer.h"

namespace {

enum ScanPhase : int {
    PHASE_SCHEME = 0,  // reading a possible scheme
    PHASE_DATA = 1,    // after "data:" in an image source: reading the media type
    PHASE_DONE = 2,    // the scheme question is settled
};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool word_is(const ValueScan* v, const char* word) {
    uint32_t n = uint32_t(strlen(word));
    return v->word_size == n && memcmp(v->word, word, n) == 0;
}

// Sequences that end a comment, a CDATA section or a raw-text element when
// markup is parsed again (the mutation-XSS family); matched lower-cased as
// the suffix of the bytes seen so far.
constexpr const char* BREAKOUTS[] = {
    "-->",        "--!>",  "]>",       "</style",    "</script",  "</title",
    "</textarea", "</xmp", "</iframe", "</noscript", "</noembed", "</noframes",
};

void check_breakout(ValueScan* v, char c) {
    constexpr uint32_t keep = sizeof(v->tail);
    if (v->tail_size == keep) {
        memmove(v->tail, v->tail + 1, keep - 1);
        v->tail_size--;
    }
    v->tail[v->tail_size++] = lower(c);
    for (const char* seq : BREAKOUTS) {
        uint32_t n = uint32_t(strlen(seq));
        if (n <= v->tail_size && memcmp(v->tail + v->tail_size - n, seq, n) == 0) v->unsafe = 1;
    }
}

// Calls put(bytes, size) for the runs of `bytes` the value filter keeps and
// put(" ", 1) for each tab or line feed. `held_c2`: a 0xC2 lead byte that
// ended the previous piece (a C1 control may be split between two).
template <typename Put>
void filter_value(const char* bytes, uint32_t n, int* held_c2, Put put) {
    uint32_t i = 0;
    if (*held_c2) {
        *held_c2 = 0;
        if (n > 0 && uint8_t(bytes[0]) >= 0x80 && uint8_t(bytes[0]) <= 0x9F)
            i = 1;
        else if (n > 0 && uint8_t(bytes[0]) >= 0xA0 && uint8_t(bytes[0]) <= 0xBF)
            put("\xC2", 1);
    }
    uint32_t start = i;
    for (; i < n; i++) {
        uint8_t b = uint8_t(bytes[i]);
        if (b >= 0x20 && b != 0x7F && b != 0xC2) continue;
        if (b == 0xC2) {
            uint8_t next = i + 1 < n ? uint8_t(bytes[i + 1]) : 0;
            if (i + 1 < n && next >= 0xA0 && next <= 0xBF) continue;  // U+00A0 to U+00BF
            if (i > start) put(bytes + start, i - start);
            if (i + 1 == n) {
                *held_c2 = 1;
                return;
            }
            // A C1 control loses both bytes; a 0xC2 that leads nothing
            // (invalid UTF-8) only itself, so that dropping what follows
            // cannot pair it with a later byte into a control.
            if (next >= 0x80 && next <= 0x9F) i++;
            start = i + 1;
            continue;
        }
        if (i > start) put(bytes + start, i - start);
        if (b == '\t' || b == '\n') put(" ", 1);
        start = i + 1;
    }
    if (n > start) put(bytes + start, n - start);
}

// Whether the filter would change these bytes (drop or replace one).
bool filter_changes(const char* bytes, uint32_t n) {
    int held = 0;
    uint32_t kept = 0;
    bool replaced = false;
    filter_value(bytes, n, &held, [&](const char* p, uint32_t k) {
        kept += k;
        if (k == 1 && *p == ' ' && (p < bytes || p >= bytes + n)) replaced = true;
    });
    return held || replaced || kept != n;
}

// Characters a browser or sanitizer may ignore or strip when it reads a
// scheme, judged as blanks so that none can hide one: the Unicode spaces
// (U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000), the zero-width and format characters (U+00AD, U+180E, U+200B to
// U+200F, U+202A to U+202E, U+2060 to U+2064, U+2066 to U+206F) and U+FEFF.
bool is_scheme_blank(const char* s, uint32_t n) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    if (n == 2) return b[0] == 0xC2 && (b[1] == 0xA0 || b[1] == 0xAD);
    if (n != 3) return false;
    if (b[0] == 0xE1) return (b[1] == 0x9A && b[2] == 0x80) || (b[1] == 0xA0 && b[2] == 0x8E);
    if (b[0] == 0xE2)
        return (b[1] == 0x80 && (b[2] <= 0x8F || (b[2] >= 0xA8 && b[2] <= 0xAF))) ||
               (b[1] == 0x81 && (b[2] == 0x9F || (b[2] >= 0xA0 && b[2] <= 0xAF && b[2] != 0xA5)));
    if (b[0] == 0xE3) return b[1] == 0x80 && b[2] == 0x80;
    return b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;
}

// Unicode spaces a sanitizer strips before reading a scheme (U+00A0, U+1680,
// U+180E, U+2000 to U+2029, U+205F, U+3000), as UTF-8.
bool is_unicode_space(const char* s, uint32_t n) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    if (n == 2) return b[0] == 0xC2 && b[1] == 0xA0;
    if (n != 3) return false;
    if (b[0] == 0xE1) return (b[1] == 0x9A && b[2] == 0x80) || (b[1] == 0xA0 && b[2] == 0x8E);
    if (b[0] == 0xE2) return (b[1] == 0x80 && b[2] <= 0xA9) || (b[1] == 0x81 && b[2] == 0x9F);
    return b[0] == 0xE3 && b[1] == 0x80 && b[2] == 0x80;
}

void settle(ValueScan* v, bool safe) {
    v->phase = PHASE_DONE;
    if (!safe) v->unsafe = 1;
}

void append_word(ValueScan* v, char c) {
    if (v->word_size < sizeof(v->word)) v->word[v->word_size] = lower(c);
    v->word_size++;
}

void scheme_end(ValueScan* v) {
    if (v->word_size > sizeof(v->word)) return settle(v, false);
    if (word_is(v, "http") || word_is(v, "https") || word_is(v, "mailto") || word_is(v, "tel"))
        return settle(v, true);
    // Only a lower-case "data:" is an image to a sanitizer (DOMPurify
    // compares it as written); "DATA:" is refused rather than rewritten.
    if (v->kind == VALUE_IMAGE && word_is(v, "data") && !v->upper) {
        v->phase = PHASE_DATA;
        v->word_size = 0;
        return;
    }
    settle(v, false);
}

void scan_scheme(ValueScan* v, char c) {
    if (v->utf8_need > 0) {
        v->utf8[v->utf8_size++] = c;
        if (v->utf8_size < v->utf8_need) return;
        v->utf8_need = 0;
        if (!is_scheme_blank(v->utf8, v->utf8_size)) settle(v, true);  // no scheme: relative
        return;
    }
    uint8_t b = uint8_t(c);
    if (b <= 0x20) return;  // blanks and controls are stripped wherever they stand
    if (b >= 0x80) {
        v->utf8_need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (v->utf8_need == 1) return settle(v, true);
        v->utf8[0] = c;
        v->utf8_size = 1;
        return;
    }
    if (is_letter(c)) {
        if (c >= 'A' && c <= 'Z') v->upper = 1;
        return append_word(v, c);
    }
    if (v->word_size > 0 && (is_digit(c) || c == '+' || c == '.' || c == '-'))
        return append_word(v, c);
    if (c == ':' && v->word_size > 0) return scheme_end(v);
    settle(v, true);  // '/', '?', '#', a leading digit...: a relative URL
}

void scan_data_type(ValueScan* v, char c) {
    // No blank or control inside the media type: the writer would
    // percent-encode it, and "image/%15png" is no image type.
    if (uint8_t(c) <= 0x20) return settle(v, false);
    if (c != ';' && c != ',') {
        append_word(v, c);
        if (v->word_size > sizeof(v->word)) settle(v, false);
        return;
    }
    settle(v, word_is(v, "image/png") || word_is(v, "image/gif") || word_is(v, "image/jpeg") ||
                  word_is(v, "image/webp"));
}

// OutputFn feeding a ValueScan, so that decoded AttrStrings can be checked
// through the common AttrString writer.
void scan_output(const char* bytes, uint32_t n, void* userdata) {
    value_scan_feed(static_cast<ValueScan*>(userdata), bytes, n);
}

// Attributes allowed from attribute blocks and props besides aria-* and
// data-*, sorted by bytes.
struct AttrRule {
    const char* name;
    SafeAttr rule;
};
constexpr AttrRule SAFE_ATTRS[] = {
    {"align", SAFE_ATTR_WORD},   {"alt", SAFE_ATTR_TEXT},      {"class", SAFE_ATTR_TEXT},
    {"colspan", SAFE_ATTR_WORD}, {"datetime", SAFE_ATTR_WORD}, {"dir", SAFE_ATTR_WORD},
    {"height", SAFE_ATTR_WORD},  {"hidden", SAFE_ATTR_WORD},   {"id", SAFE_ATTR_ID},
    {"lang", SAFE_ATTR_WORD},    {"open", SAFE_ATTR_WORD},     {"reversed", SAFE_ATTR_WORD},
    {"role", SAFE_ATTR_TEXT},    {"rowspan", SAFE_ATTR_WORD},  {"span", SAFE_ATTR_WORD},
    {"start", SAFE_ATTR_WORD},   {"title", SAFE_ATTR_TEXT},    {"translate", SAFE_ATTR_WORD},
    {"valign", SAFE_ATTR_WORD},  {"width", SAFE_ATTR_WORD},
};

// Elements a component may become: text-level and sectioning elements that
// load nothing, run nothing, submit nothing and parse their content as
// ordinary HTML. Sorted by bytes.
constexpr const char* SAFE_ELEMENTS[] = {
    "abbr",   "address", "article",    "aside",  "b",       "bdi",     "bdo",   "blockquote",
    "cite",   "code",    "dd",         "del",    "details", "dfn",     "div",   "dl",
    "dt",     "em",      "figcaption", "figure", "footer",  "h1",      "h2",    "h3",
    "h4",     "h5",      "h6",         "header", "hgroup",  "i",       "ins",   "kbd",
    "li",     "main",    "mark",       "nav",    "ol",      "p",       "pre",   "q",
    "rp",     "rt",      "ruby",       "s",      "samp",    "section", "small", "span",
    "strong", "sub",     "summary",    "sup",    "time",    "u",       "ul",    "var",
};

// Names the HTML standard reserves although they look like custom elements.
constexpr const char* RESERVED_CUSTOM[] = {
    "annotation-xml", "color-profile", "font-face",     "font-face-format",
    "font-face-name", "font-face-src", "font-face-uri", "missing-glyph",
};

constexpr const char* DOM_NAMES[] = {
#include "render/common/dom_names.inc"
};

// Compares name (lower-cased) with a lower-case NUL-terminated word.
int compare_lower(const char* name, uint32_t n, const char* word) {
    for (uint32_t i = 0;; i++) {
        if (i == n) return word[i] ? -1 : 0;
        if (!word[i]) return 1;
        uint8_t a = uint8_t(lower(name[i])), b = uint8_t(word[i]);
        if (a != b) return a < b ? -1 : 1;
    }
}

template <typename T, size_t N, typename Key>
const T* find_sorted(const T (&table)[N], const char* name, uint32_t n, Key key, bool fold) {
    size_t lo = 0, hi = N;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        const char* word = key(table[mid]);
        int c;
        if (fold) {
            c = compare_lower(name, n, word);
        } else {
            size_t len = strlen(word);
            c = memcmp(name, word, n < len ? n : len);
            if (c == 0) c = n < len ? -1 : n > len ? 1 : 0;
        }
        if (c == 0) return &table[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

const char* word_of(const char* w) {
    return w;
}

bool has_prefix(const char* name, uint32_t n, const char* prefix) {
    uint32_t p = uint32_t(strlen(prefix));
    return n > p && compare_lower(name, p, prefix) == 0;
}

// aria-* takes letters, digits, '-' and '_' after the prefix; data-* also '.'.
bool prefixed_name_ok(const char* rest, uint32_t n, bool dot) {
    for (uint32_t i = 0; i < n; i++) {
        char c = rest[i];
        if (!is_letter(c) && !is_digit(c) && c != '-' && c != '_' && !(dot && c == '.'))
            return false;
    }
    return true;
}

bool valid_custom_name(const char* name, uint32_t n) {
    if (n == 0 || !is_letter(name[0])) return false;
    bool dash = false;
    for (uint32_t i = 1; i < n; i++) {
        char c = name[i];
        if (c == '-') {
            // One '-' at a time, never last: name-part(-part)+.
            if (name[i - 1] == '-' || i + 1 == n) return false;
            dash = true;
        } else if (!is_letter(c) && !is_digit(c)) {
            return false;
        }
    }
    if (!dash) return false;
    for (const char* reserved : RESERVED_CUSTOM)
        if (compare_lower(name, n, reserved) == 0) return false;
    return true;
}

// JavaScript's white space as UTF-8: ASCII blanks, U+00A0, U+FEFF and the
// Unicode spaces; the length of the one at the start (or end), or 0.
bool is_js_space(const char* s, uint32_t n) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    if (n == 1) return b[0] == ' ' || (b[0] >= 0x09 && b[0] <= 0x0D);
    if (n == 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return true;
    if (n == 3 && b[0] == 0xE2 && b[1] == 0x80 && b[2] == 0xAF) return true;
    return is_unicode_space(s, n);
}

uint32_t space_at_start(const char* s, uint32_t n) {
    for (uint32_t len = 1; len <= 3 && len <= n; len++)
        if (is_js_space(s, len)) return len;
    return 0;
}

uint32_t space_at_end(const char* s, uint32_t n) {
    for (uint32_t len = 1; len <= 3 && len <= n; len++)
        if (is_js_space(s + n - len, len)) return len;
    return 0;
}

static_assert(sizeof(SAFE_ELEMENTS) / sizeof(SAFE_ELEMENTS[0]) == 56, "element allow-list size");

}  // namespace

void value_scan_init(ValueScan* v, ValueKind kind) {
    memset(v, 0, sizeof(*v));
    v->kind = kind;
    v->phase = kind == VALUE_TEXT ? PHASE_DONE : PHASE_SCHEME;
}

void value_scan_feed(ValueScan* v, const char* bytes, uint32_t n) {
    filter_value(bytes, n, &v->held_c2, [v](const char* p, uint32_t k) {
        for (uint32_t i = 0; i < k && !v->unsafe; i++) {
            char c = p[i];
            check_breakout(v, c);
            if (v->phase == PHASE_SCHEME)
                scan_scheme(v, c);
            else if (v->phase == PHASE_DATA)
                scan_data_type(v, c);
        }
    });
}

int value_scan_safe(const ValueScan* v) {
    // A value that ends inside "data:" before its media type is complete is
    // no allowed image.
    return !v->unsafe && v->phase != PHASE_DATA;
}

int raw_value_safe(const char* bytes, uint32_t n, ValueKind kind) {
    ValueScan v;
    value_scan_init(&v, kind);
    if (bytes) value_scan_feed(&v, bytes, n);
    return value_scan_safe(&v);
}

int attr_string_value_safe(const AttrString* s, ValueKind kind, const char* prefix) {
    ValueScan v;
    value_scan_init(&v, kind);
    if (prefix) value_scan_feed(&v, prefix, uint32_t(strlen(prefix)));
    Writer w;
    writer_init(&w, scan_output, &v);
    write_attr_string(&w, s, write_plain, 0);
    writer_flush(&w);
    return value_scan_safe(&v);
}

int escaped_value_safe(const char* html, uint32_t n, ValueKind kind) {
    ValueScan v;
    value_scan_init(&v, kind);
    uint32_t i = 0;
    while (i < n) {
        if (html[i] == '&') {
            // The renderer writes only complete references ("&...;").
            uint32_t end = i + 1;
            while (end < n && end - i < 40 && html[end] != ';' && html[end] != '&') end++;
            if (end < n && html[end] == ';') {
                char decoded[8];
                uint32_t len = entity_decode(html + i, end + 1 - i, decoded);
                if (len) {
                    value_scan_feed(&v, decoded, len);
                    i = end + 1;
                    continue;
                }
            }
        }
        value_scan_feed(&v, html + i, 1);
        i++;
    }
    return value_scan_safe(&v);
}

void escape_html_value(Writer* w, const char* bytes, uint32_t n) {
    int held = 0;
    filter_value(bytes, n, &held, [w](const char* p, uint32_t k) { escape_html(w, p, k); });
}

void escape_url_value(Writer* w, const char* bytes, uint32_t n) {
    int held = 0;
    filter_value(bytes, n, &held, [w](const char* p, uint32_t k) { escape_url(w, p, k); });
}

void write_safe_raw_value(Writer* w, const char* bytes, uint32_t n) {
    if (bytes) escape_html_value(w, bytes, n);
}

void write_safe_attr_string(Writer* w, const AttrString* s, EscapeFn escaper,
                            int verbatim_entities) {
    if (!verbatim_entities || !s->part_types || !s->part_offsets)
        return write_attr_string(w, s, escaper, 0);
    for (uint32_t i = 0; s->data && s->part_offsets[i] < s->size; i++) {
        uint32_t beg = s->part_offsets[i];
        uint32_t end = s->part_offsets[i + 1] < s->size ? s->part_offsets[i + 1] : s->size;
        if (end < beg) end = beg;
        AttrString part = {s->data + beg, end - beg, nullptr, nullptr};
        if (s->part_types[i] == TEXT_ENTITY) {
            char decoded[8];
            uint32_t len = entity_decode(part.data, part.size, decoded);
            if (len && filter_changes(decoded, len))
                render_entity(w, part.data, part.size, escaper);
            else
                writer_put(w, part.data, part.size);
        } else if (s->part_types[i] == TEXT_NULLCHAR) {
            writer_put(w, "\xEF\xBF\xBD", 3);
        } else {
            escaper(w, part.data, part.size);
        }
    }
}

void write_safe_escaped_value(Writer* w, const char* html, uint32_t n) {
    int held = 0;
    uint32_t i = 0;
    while (i < n) {
        // A reference that stands for a filtered character (written
        // verbatim with HTML_VERBATIM_ENTITIES) goes as the filter says.
        uint32_t run = i;
        while (run < n && html[run] != '&') run++;
        filter_value(html + i, run - i, &held,
                     [w](const char* p, uint32_t k) { writer_put(w, p, k); });
        if (run == n) break;
        uint32_t end = run + 1;
        while (end < n && end - run < 40 && html[end] != ';' && html[end] != '&') end++;
        char decoded[8];
        uint32_t len =
            end < n && html[end] == ';' ? entity_decode(html + run, end + 1 - run, decoded) : 0;
        if (len && filter_changes(decoded, len)) {
            filter_value(decoded, len, &held,
                         [w](const char* p, uint32_t k) { escape_html(w, p, k); });
            i = end + 1;
        } else {
            writer_byte(w, '&');
            i = run + 1;
        }
    }
}

SafeAttr safe_attribute(const char* name, uint32_t n) {
    if (has_prefix(name, n, "aria-"))
        return prefixed_name_ok(name + 5, n - 5, false) ? SAFE_ATTR_TEXT : SAFE_ATTR_DROP;
    if (has_prefix(name, n, "data-"))
        return prefixed_name_ok(name + 5, n - 5, true) ? SAFE_ATTR_TEXT : SAFE_ATTR_DROP;
    const AttrRule* r = find_sorted(
        SAFE_ATTRS, name, n, [](const AttrRule& a) { return a.name; }, true);
    return r ? r->rule : SAFE_ATTR_DROP;
}

namespace {

// Whether a value, trimmed as JavaScript trims it, names a DOM property.
int trimmed_name_clobbers(const char* value, uint32_t n) {
    for (;;) {
        uint32_t lead = space_at_start(value, n), trail = space_at_end(value, n);
        if (lead == 0 && trail == 0) break;
        value += lead;
        n -= lead;
        n -= n >= trail ? trail : n;
    }
    // Event handler properties ("on" and a name) come and go with browser
    // versions; any id of that shape is refused, listed or not.
    if (n >= 2 && value[0] == 'o' && value[1] == 'n') return 1;
    return n > 0 && find_sorted(DOM_NAMES, value, n, word_of, false) != nullptr;
}

}  // namespace

int id_clobbers(const char* raw, uint32_t raw_size) {
    if (!raw) return 0;
    // The value as written: filtered, on the stack unless it is long.
    char small[256];
    char* filtered = raw_size <= sizeof small ? small : static_cast<char*>(malloc(raw_size));
    if (!filtered) return 1;  // cannot tell: treated as clobbering, so dropped
    uint32_t n = 0;
    int held = 0;
    filter_value(raw, raw_size, &held, [&](const char* p, uint32_t k) {
        memcpy(filtered + n, p, k);
        n += k;
    });
    int result = trimmed_name_clobbers(filtered, n);
    if (filtered != small) free(filtered);
    return result;
}

int safe_element_name(const char* name, uint32_t n) {
    if (!name || n == 0) return 0;
    if (find_sorted(SAFE_ELEMENTS, name, n, word_of, true)) return 1;
    return valid_custom_name(name, n);
}

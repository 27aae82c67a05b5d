// Fuzz target: render_html. The first three bytes choose the parser flags
// (as in the parser target) and the fourth the renderer flags; the rest is
// the document. Safe mode (on unless bit 0x40 of the fourth byte is set)
// has its output read back by a small tag tokenizer: every element and
// attribute must be on the safe allow-lists and every URL-bearing attribute
// must carry an allowed scheme, else the target aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/common/escape.h"
#include "render/html/html.h"

namespace {

void collect(const char* bytes, uint32_t n, void* userdata) {
    static_cast<std::string*>(userdata)->append(bytes, n);
}

// An independent copy of the allow-lists: the checker must not trust the
// tables it checks.
const char* const ELEMENTS[] = {
    // written by the renderer itself
    "a", "blockquote", "br", "code", "del", "div", "em", "h1", "h2", "h3", "h4", "h5", "h6", "hr",
    "img", "li", "ol", "p", "pre", "span", "strong", "table", "tbody", "td", "th", "thead", "tr",
    "u", "ul", "x-equation", "x-wikilink",
    // components
    "abbr", "address", "article", "aside", "b", "bdi", "bdo", "cite", "dd", "details", "dfn", "dl",
    "dt", "figcaption", "figure", "footer", "header", "hgroup", "i", "ins", "kbd", "main", "mark",
    "nav", "q", "rp", "rt", "ruby", "s", "samp", "section", "small", "sub", "summary", "sup",
    "time", "var"};
const char* const DOCUMENT_ELEMENTS[] = {"html", "head", "title", "meta", "body"};
const char* const ATTRIBUTES[] = {
    // written by the renderer itself
    "href", "src", "alt", "title", "class", "id", "start", "align", "type", "data-target",
    "data-component", "data-template", "hidden",
    // attribute blocks and props
    "lang", "dir", "role", "translate", "width", "height", "valign", "colspan", "rowspan", "span",
    "reversed", "open", "datetime"};
// Attributes whose values browsers load or navigate to.
const char* const URL_ATTRIBUTES[] = {"href",       "src",      "action",     "formaction",
                                      "xlink:href", "poster",   "background", "cite",
                                      "srcset",     "data",     "ping",       "codebase",
                                      "longdesc",   "manifest", "usemap",     "data-target"};
const char* const RESERVED[] = {"annotation-xml",   "color-profile",  "font-face",
                                "font-face-format", "font-face-name", "font-face-src",
                                "font-face-uri",    "missing-glyph"};

[[noreturn]] void fail(const std::string& html, size_t at, const char* why) {
    fprintf(stderr, "safe-mode violation at byte %zu: %s\n%.*s\n", at, why,
            int(html.size() > at + 80 ? at + 80 : html.size()), html.c_str());
    abort();
}

std::string lower(const char* p, size_t n) {
    std::string s(p, n);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

template <size_t N>
bool listed(const char* const (&list)[N], const std::string& name) {
    for (const char* item : list)
        if (name == item) return true;
    return false;
}

bool custom_element(const std::string& n) {
    if (n.empty() || n[0] < 'a' || n[0] > 'z' || n.find('-') == std::string::npos) return false;
    if (n.back() == '-' || n.find("--") != std::string::npos || listed(RESERVED, n)) return false;
    for (char c : n)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

bool prefixed(const std::string& n, const char* prefix, const char* extra) {
    size_t p = strlen(prefix);
    if (n.size() <= p || n.compare(0, p, prefix) != 0) return false;
    for (size_t i = p; i < n.size(); i++) {
        char c = n[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || strchr(extra, c))) return false;
    }
    return true;
}

// The value as the browser reads it: character references decoded.
std::string decode(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); i++) {
        size_t semi = v[i] == '&' ? v.find(';', i) : std::string::npos;
        if (semi != std::string::npos && semi - i < 40) {
            char buf[8];
            uint32_t len = entity_decode(v.data() + i, uint32_t(semi + 1 - i), buf);
            if (len) {
                out.append(buf, len);
                i = semi;
                continue;
            }
        }
        out += v[i];
    }
    return out;
}

// The code point of the UTF-8 sequence at s[i] and its length; a byte that
// starts no whole sequence is U+FFFD, as a browser decodes it.
uint32_t code_point(const std::string& s, size_t i, size_t* len) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    *len = 1;
    if (c < 0x80) return c;
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (n == 1 || i + n > s.size()) return 0xFFFD;
    uint32_t cp = c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; k++) {
        unsigned char b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b & 0x3F);
    }
    *len = n;
    return cp;
}

// Spaces, zero-width and format characters someone could hide a scheme
// behind.
bool invisible(uint32_t cp) {
    return cp == 0xA0 || cp == 0xAD || cp == 0x1680 || cp == 0x180E ||
           (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F) ||
           (cp >= 0x205F && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x206F) || cp == 0x3000 ||
           cp == 0xFEFF;
}

// The scheme a browser would see, lower-cased ("" for a relative URL), after
// dropping blanks, controls and invisible characters wherever they stand.
// `exact`: the scheme as written, case kept.
std::string scheme_of(const std::string& url, std::string* rest, std::string* exact = nullptr) {
    std::string s, written;
    for (size_t i = 0; i < url.size();) {
        size_t len;
        uint32_t cp = code_point(url, i, &len);
        if (cp <= 0x20 || invisible(cp)) {
            i += len;
            continue;
        }
        for (size_t k = 0; k < len; k++) {
            char c = url[i + k];
            written += c;
            s += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        i += len;
    }
    if (exact) *exact = written.substr(0, written.find(':'));
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    for (size_t i = 0; i < colon; i++) {
        char c = s[i];
        bool letter = c >= 'a' && c <= 'z';
        if (!(letter || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))))
            return "";
    }
    *rest = s.substr(colon + 1);
    return s.substr(0, colon);
}

bool url_allowed(const std::string& element, const std::string& attr, const std::string& value) {
    std::string rest, exact;
    std::string scheme = scheme_of(decode(value), &rest, &exact);
    if (scheme.empty() || scheme == "http" || scheme == "https" || scheme == "mailto" ||
        scheme == "tel")
        return true;
    // A sanitizer takes only a lower-case "data:" for an image.
    if (scheme != "data" || exact != "data" || element != "img" || attr != "src") return false;
    for (const char* type : {"image/png", "image/gif", "image/jpeg", "image/webp"}) {
        size_t n = strlen(type);
        if (rest.compare(0, n, type) == 0 && rest.size() > n && (rest[n] == ';' || rest[n] == ','))
            return true;
    }
    return false;
}

// What no value may hold as the browser reads it: a control (the writer
// drops them, tab and line feed become spaces) or a sequence that ends a
// comment or raw-text element when the markup is read again.
const char* value_fault(const std::string& decoded) {
    for (size_t i = 0; i < decoded.size(); i++) {
        unsigned char c = static_cast<unsigned char>(decoded[i]);
        if (c < 0x20 || c == 0x7F) return "control character in a value";
        if (c == 0xC2 && i + 1 < decoded.size() &&
            static_cast<unsigned char>(decoded[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(decoded[i + 1]) >= 0x80)
            return "C1 control in a value";
    }
    std::string v = lower(decoded.data(), decoded.size());
    for (const char* seq : {"-->", "--!>", "]>", "</style", "</script", "</title", "</textarea",
                            "</xmp", "</iframe", "</noscript", "</noembed", "</noframes"})
        if (v.find(seq) != std::string::npos) return "comment or raw-text end in a value";
    return nullptr;
}

// Ids that clobber a document or form property in jsdom or Chromium (a few
// of each, written out here), or any "on..." name.
bool clobbering_id(const std::string& decoded) {
    size_t a = decoded.find_first_not_of(' ');
    size_t b = decoded.find_last_not_of(' ');
    if (a == std::string::npos) return false;
    std::string id = decoded.substr(a, b - a + 1);
    if (id.compare(0, 2, "on") == 0) return true;
    for (const char* name : {"cookie", "location", "body", "forms", "title", "domain", "all",
                             "designMode", "execCommand", "fonts", "rel", "action", "submit",
                             "getElementById", "defaultView", "images", "links"})
        if (id == name) return true;
    return false;
}

bool is_name_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':' || c == '.';
}

// Reads the tag at html[i] == '<' and returns the index after its '>'.
size_t check_tag(const std::string& html, size_t i, bool document) {
    size_t p = i + 1;
    bool closing = p < html.size() && html[p] == '/';
    if (closing) p++;
    size_t name_start = p;
    while (p < html.size() && is_name_byte(html[p])) p++;
    if (p == name_start) fail(html, i, "'<' that starts no tag");
    std::string element = lower(html.data() + name_start, p - name_start);
    bool head = document && listed(DOCUMENT_ELEMENTS, element);
    bool task = element == "input" && !closing;
    if (!head && !task && !listed(ELEMENTS, element) && !custom_element(element))
        fail(html, i, "element outside the allow-list");
    bool checkbox = false;
    while (p < html.size() && html[p] == ' ') {
        p++;
        size_t a = p;
        while (p < html.size() && is_name_byte(html[p])) p++;
        if (p == a) fail(html, p, "malformed attribute");
        std::string attr = lower(html.data() + a, p - a);
        std::string value;
        if (p < html.size() && html[p] == '=') {
            if (p + 1 >= html.size() || html[p + 1] != '"') fail(html, p, "unquoted value");
            size_t end = html.find('"', p + 2);
            if (end == std::string::npos) fail(html, p, "unterminated value");
            value = html.substr(p + 2, end - p - 2);
            if (value.find_first_of("<>") != std::string::npos)
                fail(html, p, "raw '<' or '>' in value");
            p = end + 1;
        }
        bool ok = listed(ATTRIBUTES, attr) || prefixed(attr, "aria-", "-_") ||
                  prefixed(attr, "data-", "-_.");
        if (head) ok = ok || attr == "name" || attr == "content" || attr == "charset";
        if (task) {
            ok = attr == "type" || attr == "class" || attr == "disabled" || attr == "checked";
            if (attr == "type" && value == "checkbox") checkbox = true;
        }
        if (!ok) fail(html, a, "attribute outside the allow-list");
        std::string decoded = decode(value);
        if (const char* why = value_fault(decoded)) fail(html, a, why);
        if (attr == "id" && clobbering_id(decoded)) fail(html, a, "clobbering id");
        if (listed(URL_ATTRIBUTES, attr) && !url_allowed(element, attr, value))
            fail(html, a, "URL with a disallowed scheme");
    }
    if (task && !checkbox) fail(html, i, "input that is not the task checkbox");
    if (p >= html.size() || html[p] != '>') fail(html, p, "tag not closed by '>'");
    return p + 1;
}

void check_safe(const std::string& out, bool document) {
    // With HTML_META the HTML ends at the NUL before the trailer; the HTML
    // itself never holds a NUL.
    std::string html = out.substr(0, out.find('\0'));
    size_t i = 0;
    const char doctype[] = "<!DOCTYPE html>\n";
    if (document && html.compare(0, sizeof(doctype) - 1, doctype) == 0) i = sizeof(doctype) - 1;
    while (i < html.size()) {
        char c = html[i];
        if (c == '<') {
            i = check_tag(html, i, document);
            continue;
        }
        if (c == '>') fail(html, i, "'>' outside a tag");
        i++;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > UINT32_MAX) return 0;
    uint32_t parse_flags = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16;
    // Bit 0 (debug logging) stays off: it only writes to stderr.
    uint32_t render_flags = (data[3] & 0x1E) | ((data[3] & 0x20) ? uint32_t(RENDER_HEAL) : 0u);
    bool safe = (data[3] & 0x40) == 0;
    if (safe) render_flags |= HTML_SAFE;
    // Bit 7: heading ids with anchors and tables of contents (held-back output).
    if (data[3] & 0x80) render_flags |= HTML_HEADING_ANCHORS | HTML_TOC;
    std::string out;
    render_html(reinterpret_cast<const char*>(data + 4), uint32_t(size - 4), collect, &out,
                parse_flags, render_flags);
    if (safe) check_safe(out, (render_flags & HTML_FULL_DOCUMENT) != 0);
    return 0;
}

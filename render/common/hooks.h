// Calls a renderer makes back into its caller while it renders (the
// JavaScript hooks, through the binding), and the caller's values for link
// attributes and id prefixes. One record per call; renderers read it only
// when CallOptions::hooks is set, so a call without hooks costs nothing.
#pragma once

#include <cstdint>

#include "parser/parser.h"
#include "render/common/byte_buffer.h"

// What a URL handed to rewrite_url is.
enum UrlKind : uint32_t {
    URL_LINK = 0,
    URL_IMAGE = 1,
    URL_AUTOLINK = 2,
    URL_WIKILINK = 3,
    URL_DEFINITION = 4,  // a link's or image's destination taken from a reference definition
};

// The kind of a link's or image's destination.
inline UrlKind link_url_kind(const LinkDetail* d, bool image) {
    return d->reference  ? URL_DEFINITION
           : image       ? URL_IMAGE
           : d->autolink ? URL_AUTOLINK
                         : URL_LINK;
}

struct HookText {
    const char* data;  // null when absent
    uint32_t size;
};

// The hooks return HOOK_REPLACE with *out set (valid until the next hook
// call), HOOK_KEEP to keep what the renderer would write, or HOOK_FAILED
// to stop the render (the caller holds the reason, such as a JavaScript
// exception).
enum HookResult : int {
    HOOK_FAILED = -1,
    HOOK_KEEP = 0,
    HOOK_REPLACE = 1,
};

// The heading ids taken in one document (render/common/heading_ids.h).
struct HeadingIds;

struct RenderHooks {
    void* userdata;
    // A code block's code (unescaped), its language and its whole info
    // string; *out is the block's inner HTML. May be null.
    int (*highlight)(void* userdata, HookText code, HookText language, HookText info,
                     HookText* out);
    // A destination (decoded) and its kind; *out is the URL to write. May be null.
    int (*rewrite_url)(void* userdata, UrlKind kind, HookText url, HookText* out);
    HookText link_target;        // target of links to other sites; size 0 when none
    HookText link_rel;           // rel of links to other sites; size 0 when none
    HookText heading_id_prefix;  // written before every heading id; size 0 when none
    uint32_t toc_levels;         // deepest heading level in a table of contents; 0: 3
    // Ids taken before this text (a stream's final text): a renderer entry
    // that continues a pool (render_html_pooled) leaves it holding this
    // text's ids too. Null: the renderer starts its own.
    HeadingIds* heading_ids;
};

// Whether the hooks change how links are written (a highlighter alone does
// not): only then do links take the hooks' path.
inline bool hooks_touch_links(const RenderHooks* h) {
    return h->rewrite_url || h->link_target.size || h->link_rel.size;
}

// The decoded bytes of an AttrString (entities resolved, NUL as U+FFFD)
// appended to *out; 0, or -1 when it cannot grow.
int hook_text_of(const AttrString* s, ByteBuffer* out);

// Whether a destination goes to another site: it has a scheme
// ("https:", "mailto:") or starts with "//".
bool url_is_external(const char* url, uint32_t n);

// The stream formats. Markdown is not among them: its renderer alternates
// list markers between adjacent lists, state that reaches across any number
// of earlier blocks, so a part rendered on its own could differ.
#include "render/stream/formats.h"

#include <cstring>

#include "render/ansi/ansi.h"
#include "render/html/html.h"
#include "render/text/text.h"

namespace {

const StreamFormat kFormats[] = {
    // Source positions would count from each re-rendered part.
    {"html", render_html, HTML_SKIP_BOM, HTML_FULL_DOCUMENT | HTML_META | HTML_SOURCE_POSITIONS, 0,
     render_html_pooled, HTML_HEADING_IDS | HTML_HEADING_ANCHORS | HTML_TOC},
    {"ansi", render_ansi, RENDER_SKIP_BOM, ANSI_META | ANSI_TOC, 1, nullptr, 0},
    {"text", render_text, RENDER_SKIP_BOM, TEXT_TOC, 1, nullptr, 0},
};

}  // namespace

const StreamFormat* find_stream_format(const char* name) {
    for (const StreamFormat& f : kFormats)
        if (!strcmp(f.name, name)) return &f;
    return nullptr;
}

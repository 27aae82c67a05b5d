// The tables behind --to and the renderer options. Adding a renderer is a
// row in kOutputFormats; its options arrive by regenerating flag_table.inc.
#include "cli/formats.h"

#include <cstring>

#include "render/ansi/ansi.h"
#include "render/ast/ast.h"
#include "render/html/html.h"
#include "render/markdown/markdown.h"
#include "render/meta/meta.h"
#include "render/text/text.h"

// Holds constant tables that tie a format name to its render function and file extension, and
// finds a row by name. Option rows refer to formats by that same string, so renaming a format
// means changing both.
const OutputFormat kOutputFormats[] = {
    {"html", render_html, ".html"}, {"ast", render_ast, ".ast.json"},
    {"ansi", render_ansi, ".ansi"}, {"meta", render_meta, ".meta.json"},
    {"text", render_text, ".txt"},  {"markdown", render_markdown, ".md"},
};
// Computed here because the header declares the array without a bound, so sizeof works only beside
// the definition; six rows give 6.
const uint32_t kOutputFormatCount = sizeof kOutputFormats / sizeof kOutputFormats[0];

const FormatOption kFormatOptions[] = {
#include "cli/flag_table.inc"
};
const uint32_t kFormatOptionCount = sizeof kFormatOptions / sizeof kFormatOptions[0];

const OptionAlias kOptionAliases[] = {
    {"full", "full-document"},
    {"smart", "smart-punctuation"},
};
const uint32_t kOptionAliasCount = sizeof kOptionAliases / sizeof kOptionAliases[0];

// Matching is exact and case-sensitive: "html" finds the first row, "HTML" gives null. The result
// points into the static table, so callers must not free it.
const OutputFormat* find_format(const char* name) {
    for (uint32_t i = 0; i < kOutputFormatCount; i++)
        if (!strcmp(kOutputFormats[i].name, name)) return &kOutputFormats[i];
    return nullptr;
}

// The CLI's output formats (--to) and renderer options (--full, --heal, ...):
// one row per renderer; its options come from the generated flag table.
#pragma once

#include <cstdint>

#include "render/common/entry.h"

struct OutputFormat {
    const char* name;       // the --to value
    RenderEntry entry;      // the renderer
    const char* extension;  // of the files written into --out-dir
};

struct FormatOption {
    const char* format;       // OutputFormat::name
    const char* name;         // the option without "--"
    uint32_t flag;            // renderer flag bit
    const char* description;  // for --help
};

// Another name a user may type for an option (--full for --full-document).
struct OptionAlias {
    const char* alias;
    const char* name;
};

extern const OutputFormat kOutputFormats[];
extern const uint32_t kOutputFormatCount;
extern const FormatOption kFormatOptions[];
extern const uint32_t kFormatOptionCount;
extern const OptionAlias kOptionAliases[];
extern const uint32_t kOptionAliasCount;

// The format named `name`, or null.
const OutputFormat* find_format(const char* name);

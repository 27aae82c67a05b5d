// The flag masks of the output formats (generated from the headers) and the
// rule for a number of flags.
#include "binding/flag_table.h"

#include <cstring>

#include "parser/parser.h"
#include "render/ansi/ansi.h"
#include "render/ast/ast.h"
#include "render/common/entry.h"
#include "render/common/layout.h"
#include "render/html/html.h"
#include "render/markdown/markdown.h"
#include "render/meta/meta.h"
#include "render/text/text.h"

namespace {

struct FlagMask {
    const char* format;
    uint32_t bits;
};

constexpr FlagMask FLAG_MASKS[] = {
#include "binding/flag_masks.inc"
};

}  // namespace

uint32_t format_flag_mask(const char* format) {
    for (const FlagMask& m : FLAG_MASKS) {
        if (strcmp(m.format, format)) continue;
        // The formats that lay out lines read a width in the top bits.
        if (!strcmp(format, "ansi") || !strcmp(format, "text"))
            return m.bits | (RENDER_WIDTH_MAX << RENDER_WIDTH_SHIFT);
        return m.bits;
    }
    return 0;
}

bool flag_number_ok(double value, uint32_t known, uint32_t* flags) {
    // NaN fails the first test; -1, 1.5, Infinity and 2^32 the others.
    bool whole = value >= 0 && value <= double(UINT32_MAX) && value == double(uint32_t(value));
    if (!whole || (uint32_t(value) & ~known)) return false;
    *flags = uint32_t(value);
    return true;
}

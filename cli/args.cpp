// Command-line parsing and the help text. Every error names the argument
// that caused it; --help lists every option, format and dialect.
#include "cli/args.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/batch.h"
#include "cli/pager.h"
#include "parser/dialects.h"
#include "parser/parser.h"
#include "render/ansi/ansi.h"
#include "render/common/layout.h"

namespace {

// Always returns -1, so a caller can print and fail in one return statement. The format takes one
// or two %s; when it has only one, the unused extra argument is ignored, as C allows. The format
// must be one of this program's own strings, with typed text passed only as an argument.
int usage_error(const char* fmt, const char* arg, const char* extra = "") {
    fputs("vorn: ", stderr);
    fprintf(stderr, fmt, arg, extra);
    fputs(" (see vorn --help)\n", stderr);
    return -1;
}

// A decimal or 0x-prefixed unsigned 32-bit number.
int parse_number(const char* s, uint32_t* out) {
    char* end = nullptr;
    errno = 0;
    // strtoull accepts a sign and negates in unsigned arithmetic, so "-18446744073709551615" would
    // come back as 1 and pass the range check below.
    if (*s == '-' || *s == '+') return -1;
    // Base 0 takes the base from the prefix: "0x10" gives 16, "16" gives 16, and a leading zero
    // means octal, so "010" gives 8.
    unsigned long long v = strtoull(s, &end, 0);
    // Rejects overflow (errno), trailing characters as in "12x", an empty string (end == s) and
    // values above 32 bits. *out is written only after all of these pass, so a failure leaves the
    // old value.
    if (errno || !end || *end || end == s || v > UINT32_MAX) return -1;
    *out = uint32_t(v);
    return 0;
}

// Takes the name without its dashes. The result is either a string of the alias table or the very
// pointer passed in, so it lives only as long as the argument does.
const char* canonical_option(const char* name) {
    for (uint32_t i = 0; i < kOptionAliasCount; i++)
        if (!strcmp(kOptionAliases[i].alias, name)) return kOptionAliases[i].name;
    return name;
}

// True when at least one format has the option. Whether the chosen format takes it is left to
// resolve_render_flags, because --to may come later on the command line.
bool is_format_option(const char* name) {
    for (uint32_t i = 0; i < kFormatOptionCount; i++)
        if (!strcmp(kFormatOptions[i].name, name)) return true;
    return false;
}

void list_formats(FILE* f) {
    for (uint32_t i = 0; i < kOutputFormatCount; i++)
        fprintf(f, "%s%s", i ? ", " : "", kOutputFormats[i].name);
}

void list_dialects(FILE* f) {
    for (uint32_t i = 0; i < sizeof DIALECTS / sizeof DIALECTS[0]; i++)
        fprintf(f, "%s%s", i ? ", " : "", DIALECTS[i].name);
}

// Whether a format lays out lines and so takes a width.
bool takes_width(const OutputFormat* format) {
    return !strcmp(format->name, "ansi") || !strcmp(format->name, "text");
}

// Option handlers: each takes the option as typed and its value (null for
// an option without one), and prints its own usage error.

int set_help(CliOptions* o, const char*, const char*) {
    o->help = 1;
    return 0;
}

int set_version(CliOptions* o, const char*, const char*) {
    o->version = 1;
    return 0;
}

int set_stream(CliOptions* o, const char*, const char*) {
    o->stream = 1;
    return 0;
}

int set_format(CliOptions* o, const char* name, const char* v) {
    o->format = find_format(v);
    if (o->format) return 0;
    fprintf(stderr, "vorn: %s %s: unknown format (formats: ", name, v);
    list_formats(stderr);
    fputs(")\n", stderr);
    return -1;
}

int set_dialect(CliOptions* o, const char*, const char* v) {
    for (const Dialect& d : DIALECTS) {
        if (strcmp(d.name, v)) continue;
        // Replaces the whole flag word, as --parse-flags does, so the last of the two on the
        // command line wins.
        o->parse_flags = d.parse_flags;
        return 0;
    }
    fprintf(stderr, "vorn: --dialect %s: unknown dialect (dialects: ", v);
    list_dialects(stderr);
    fputs(")\n", stderr);
    return -1;
}

int set_number(const char* name, const char* v, uint32_t* out) {
    if (parse_number(v, out) == 0) return 0;
    return usage_error("%s %s: expected a number", name, v);
}

int set_parse_flags(CliOptions* o, const char* name, const char* v) {
    return set_number(name, v, &o->parse_flags);
}

int set_raw_flags(CliOptions* o, const char* name, const char* v) {
    return set_number(name, v, &o->raw_flags);
}

int set_output(CliOptions* o, const char*, const char* v) {
    o->output = v;
    return 0;
}

int set_out_dir(CliOptions* o, const char*, const char* v) {
    o->out_dir = v;
    return 0;
}

int set_jobs(CliOptions* o, const char* name, const char* v) {
    // parse_number stores into o->jobs before the range is checked; that is harmless because -1
    // ends the parse. The message spells the limits out as text, so it has to be kept in step with
    // CLI_JOBS_MAX.
    if (parse_number(v, &o->jobs) || o->jobs < 1 || o->jobs > CLI_JOBS_MAX)
        return usage_error("%s %s: expected a number of threads from 1 to 1024", name, v);
    return 0;
}

int set_no_pager(CliOptions* o, const char*, const char*) {
    o->no_pager = 1;
    return 0;
}

int set_width(CliOptions* o, const char* name, const char* v) {
    if (parse_number(v, &o->width) || o->width > RENDER_WIDTH_MAX)
        return usage_error("%s %s: expected a number of columns from 0 to 4095", name, v);
    // Tells an explicit "--width 0" (no wrapping, even on a terminal) from no --width at all,
    // which resolve_width answers with the terminal's width.
    o->width_given = 1;
    return 0;
}

// Every option but the renderer options of the generated flag table
// (--heal, --safe, ...), which are looked up after these. Adding an option
// is one row and its handler.
constexpr CliOptionRow kOptionTable[] = {
    {"--help", 'h', false, set_help},
    {"--version", 'V', false, set_version},
    {"--to", 't', true, set_format},
    {"--dialect", 0, true, set_dialect},
    {"--parse-flags", 0, true, set_parse_flags},
    {"--flags", 0, true, set_raw_flags},
    {"--output", 'o', true, set_output},
    {"--out-dir", 0, true, set_out_dir},
    {"--jobs", 'j', true, set_jobs},
    {"--stream", 0, false, set_stream},
    {"--width", 'w', true, set_width},
    {"--no-pager", 0, false, set_no_pager},
};

// The row of an option typed as "--long" or "-x", or null.
const CliOptionRow* find_option(const char* name) {
    for (const CliOptionRow& row : kOptionTable) {
        // A long name must match in full; abbreviations are not accepted. A short one must be
        // exactly two characters, and the test of row.short_name passes over rows that have no
        // letter.
        if (name[1] == '-' ? !strcmp(row.long_name, name)
                           : row.short_name && name[1] == row.short_name && !name[2])
            return &row;
    }
    return nullptr;
}

}  // namespace

const OutputFormat* default_format(const CliOptions* o) {
    // Null when the ansi format is not available; the choice then falls to html even on a
    // terminal.
    const OutputFormat* ansi = find_format("ansi");
    if (ansi && !o->output && !o->out_dir && isatty(STDOUT_FILENO)) return ansi;
    return find_format("html");
}

// Scans left to right, so a later option overrides an earlier one that sets the same field. --help
// and --version only set a field: the scan goes on, and a bad argument after them still fails. A
// -1 from inside the loop leaves o->inputs allocated, so the caller frees it in that case too.
int parse_args(int argc, char** argv, CliOptions* o) {
    *o = CliOptions{};
    o->parse_flags = MODULE_PARSE_FLAGS;
    o->jobs = 1;
    // Each argument adds at most one input, so argc slots cannot overflow; calloc leaves the extra
    // one null.
    o->inputs = static_cast<const char**>(calloc(size_t(argc) + 1, sizeof(const char*)));
    if (!o->inputs) {
        fputs("vorn: out of memory\n", stderr);
        return -1;
    }
    bool options_done = false;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // A lone "-" is kept as an input, and so is an empty argument, whose first character is
        // not a dash.
        if (options_done || a[0] != '-' || !strcmp(a, "-")) {
            o->inputs[o->input_count++] = a;
            continue;
        }
        if (!strcmp(a, "--")) {
            options_done = true;
            continue;
        }
        // The option as typed, without an attached value: "--name=value"
        // is "--name value", and "-xVALUE" is "-x VALUE".
        char name[64];
        const char* value = nullptr;
        size_t len = strlen(a);
        if (a[1] == '-') {
            // Cuts at the first '=', so "--output=a=b" gives the value "a=b". "--output=" gives an
            // empty value, which is not null and so still counts as given.
            const char* eq = strchr(a, '=');
            if (eq) {
                len = size_t(eq - a);
                value = eq + 1;
            }
        } else if (len > 2) {
            // "-j8" becomes "-j" with the value "8". No '=' is dropped in this form: "-j=8" has
            // the value "=8".
            len = 2;
            value = a + 2;
        }
        // Keeps the copy and its terminator inside name: 63 characters is the longest that fits.
        if (len >= sizeof name) return usage_error("unknown option %s", a);
        memcpy(name, a, len);
        name[len] = 0;
        const CliOptionRow* row = find_option(name);
        if (!row) {
            // Reached only when the fixed table has no such row, so a row there hides a renderer
            // option of the same name. Renderer options have no one-letter form.
            if (name[1] == '-' && is_format_option(canonical_option(name + 2))) {
                // Past this check no "=value" was cut off, so a + 2 and name + 2 spell the same
                // text and the pointer into argv can be stored below.
                if (value) return usage_error("%s takes no value", name);
                // Repeats are stored again and count toward the limit.
                if (o->option_count == sizeof o->option_names / sizeof o->option_names[0])
                    return usage_error("too many options (at %s)", a);
                // name is a scratch buffer; keep argv's string (or the alias target).
                o->option_names[o->option_count++] = canonical_option(a + 2);
                continue;
            }
            return usage_error("unknown option %s", a);
        }
        if (!row->takes_value && value) {
            // A one-letter flag with letters after it ("-hV") is not taken apart.
            return usage_error(name[1] == '-' ? "%s takes no value" : "unknown option %s",
                               name[1] == '-' ? name : a);
        }
        if (row->takes_value && !value) {
            // The next argument is taken whatever it looks like: in "-o --stream", --stream is the
            // output name. The ++i keeps it from being read again as an option.
            if (i + 1 >= argc) return usage_error("%s needs a value", name);
            value = argv[++i];
        }
        if (row->handler(o, name, value)) return -1;
    }
    return 0;
}

// The option table has a row for each pairing of name and format, so a name is matched together
// with the chosen format. *flags is assigned, not added to, and only once every name has resolved.
int resolve_render_flags(const CliOptions* o, const OutputFormat* format, uint32_t* flags) {
    // Bits from --flags are taken as they are, with no check against the format.
    uint32_t bits = o->raw_flags;
    for (uint32_t n = 0; n < o->option_count; n++) {
        const char* name = o->option_names[n];
        const FormatOption* found = nullptr;
        // The first other format that has the option, kept only for the error message.
        const char* elsewhere = nullptr;
        for (uint32_t i = 0; i < kFormatOptionCount; i++) {
            const FormatOption& f = kFormatOptions[i];
            if (strcmp(f.name, name)) continue;
            if (!strcmp(f.format, format->name))
                found = &f;
            else if (!elsewhere)
                elsewhere = f.format;
        }
        if (!found) {
            fprintf(stderr, "vorn: --%s is an option of --to %s, not of --to %s\n", name,
                    elsewhere ? elsewhere : "?", format->name);
            return -1;
        }
        bits |= found->flag;
    }
    *flags = bits;
    return 0;
}

// Must run after resolve_render_flags, which overwrites *flags; this adds to that word and reads
// the link bits set there.
int resolve_width(const CliOptions* o, const OutputFormat* format, uint32_t* flags) {
    if (!takes_width(format)) {
        if (!o->width_given) return 0;
        fprintf(stderr, "vorn: --width is an option of --to ansi and text, not of --to %s\n",
                format->name);
        return -1;
    }
    uint32_t width = o->width;
    TerminalSize screen;
    // screen is read below only when this is true, that is, after terminal_size_of has filled it
    // in.
    bool terminal = !o->output && !o->out_dir && terminal_size_of(STDOUT_FILENO, &screen);
    // A typed width was already held to the limit by set_width; the terminal's own is cut down to
    // it here, before it is shifted into the flag word.
    if (!o->width_given && terminal)
        width = screen.columns > RENDER_WIDTH_MAX ? RENDER_WIDTH_MAX : screen.columns;
    *flags |= width << RENDER_WIDTH_SHIFT;
    // Where hyperlinks may not show, destinations are listed as references.
    if (terminal && !strcmp(format->name, "ansi") && !(*flags & (ANSI_SHOW_URLS | ANSI_URL_REFS)) &&
        !terminal_shows_hyperlinks())
        *flags |= ANSI_URL_REFS;
    return 0;
}

void print_help(const char* version) {
    printf(
        "vorn %s: renders Markdown.\n"
        "\n"
        "usage: vorn [OPTIONS] [FILE]            one file (or standard input) to standard output\n"
        "       vorn [OPTIONS] -o OUT FILE       ... to the file OUT\n"
        "       vorn [OPTIONS] --out-dir DIR [-j N] FILE...\n"
        "                                        each file to DIR/NAME.EXT, on N threads\n"
        "       vorn fmt [--write|--check] FILE...  formatted Markdown (see vorn fmt --help)\n"
        "\n"
        "  -t, --to FORMAT      output format: ",
        version);
    list_formats(stdout);
    printf(
        "\n"
        "                       (default: ansi when standard output is a terminal and the\n"
        "                       format exists, html otherwise)\n"
        "  --dialect NAME       Markdown dialect (default: default):\n");
    for (const Dialect& d : DIALECTS)
        printf("                         %-11s %s\n", d.name, d.summary);
    printf(
        "  -o, --output FILE    write to FILE instead of standard output\n"
        "  --out-dir DIR        write each input FILE to DIR (name without .md, plus the\n"
        "                       format's extension); needed for several inputs\n"
        "  -j, --jobs N         render N files at a time (with --out-dir; default 1)\n"
        "  --stream             render the input as it arrives (--to ansi, html or text): on a\n"
        "                       terminal the open tail is redrawn live\n"
        "  -w, --width N        wrap at N columns (--to ansi and text; default: the\n"
        "                       terminal's width on a terminal, else none; 0: none)\n"
        "  --no-pager           on a terminal, write output taller than the screen\n"
        "                       straight through instead of through $PAGER (less -R)\n"
        "  --flags N            renderer flag bits, OR'd onto the named options\n"
        "  --parse-flags N      parser flag bits, instead of --dialect\n"
        "  -h, --help           this text\n"
        "  -V, --version        the version\n"
        "  --                   end of the options: what follows are file names\n"
        "\n"
        "Renderer options (for every format unless the formats are named):\n");
    // One line per option name, with the formats that take it.
    for (uint32_t i = 0; i < kFormatOptionCount; i++) {
        const FormatOption& f = kFormatOptions[i];
        bool first = true;
        // An option has one row per format. Only the first row with a name prints, so its
        // description stands for all the formats.
        for (uint32_t j = 0; j < i; j++)
            if (!strcmp(kFormatOptions[j].name, f.name)) first = false;
        if (!first) continue;
        const char* alias = nullptr;
        for (uint32_t k = 0; k < kOptionAliasCount; k++)
            if (!strcmp(kOptionAliases[k].name, f.name)) alias = kOptionAliases[k].alias;
        char label[64];
        if (alias)
            snprintf(label, sizeof label, "--%s, --%s", alias, f.name);
        else
            snprintf(label, sizeof label, "--%s", f.name);
        // Counting can start at i because no earlier row has this name. Rows whose format
        // find_format does not know are left out, here and in the list below.
        uint32_t formats = 0;
        for (uint32_t j = i; j < kFormatOptionCount; j++)
            if (!strcmp(kFormatOptions[j].name, f.name) && find_format(kFormatOptions[j].format))
                formats++;
        // A label wider than its column stands on a line of its own.
        if (strlen(label) > 25)
            printf("  %s\n  %-25s %s", label, "", f.description);
        else
            printf("  %-25s %s", label, f.description);
        // The count equals the number of formats only if all of them take the option, given one
        // row per name and format; then no list is needed. Otherwise the line ends in, say, "[--to
        // ansi text]".
        if (formats == kOutputFormatCount) {
            printf("\n");
            continue;
        }
        printf(" [--to");
        for (uint32_t j = i; j < kFormatOptionCount; j++) {
            if (!strcmp(kFormatOptions[j].name, f.name) && find_format(kFormatOptions[j].format))
                printf(" %s", kFormatOptions[j].format);
        }
        printf("]\n");
    }
    printf(
        "\n"
        "Invalid UTF-8 in the input is rendered as U+FFFD. Exit status: 0 on success, 1 when\n"
        "a file cannot be read, rendered or written, 2 on a usage error.\n");
}

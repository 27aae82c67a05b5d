// Command-line parsing and the help text. Every error names the argument
// that caused it; --help lists every option, format and dialect.
#include "cli/args.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "parser/dialects.h"
#include "parser/parser.h"

namespace {

// Most -j a user can ask for: more threads than inputs are never started.
constexpr uint32_t kMaxJobs = 1024;

// Reads argv in one pass from left to right into a CliOptions, then in a second step turns the
// renderer options named there into flag bits. The steps are separate because an option's bit is
// looked up per format, and the format may come later on the command line or be chosen only after
// parsing. So parse_args runs first, the caller settles the format, and resolve_render_flags
// follows. The same tables drive parsing, resolving and the help text. Usage errors print to
// stderr and return -1.
int usage_error(const char* fmt, const char* arg, const char* extra = "") {
    fputs("vorn: ", stderr);
    fprintf(stderr, fmt, arg, extra);
    fputs(" (see vorn --help)\n", stderr);
    return -1;
}

// A decimal or 0x-prefixed unsigned 32-bit number.
int parse_number(const char* s, uint32_t* out) {
    char* end = nullptr;
    // strtoull reports overflow only through errno and never clears it, so a stale value would
    // reject a good number.
    errno = 0;
    // strtoull accepts a sign and negates in unsigned arithmetic, so -18446744073709551615 would
    // come back as 1.
    if (*s == '-' || *s == '+') return -1;
    unsigned long long v = strtoull(s, &end, 0);
    // An empty string leaves end at s, and "12x" leaves it at the x; both fail. 4294967296 fails
    // the range test instead of being cut to 0. *out is written only on success.
    if (errno || !end || *end || end == s || v > UINT32_MAX) return -1;
    *out = uint32_t(v);
    return 0;
}

const char* canonical_option(const char* name) {
    // Returns either a string from the alias table or the argument itself, so the result may live
    // only as long as what was passed in.
    for (uint32_t i = 0; i < kOptionAliasCount; i++)
        if (!strcmp(kOptionAliases[i].alias, name)) return kOptionAliases[i].name;
    return name;
}

bool is_format_option(const char* name) {
    // True when at least one format has the option; whether the chosen format has it is left to
    // resolve_render_flags.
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

}  // namespace

int parse_args(int argc, char** argv, CliOptions* o) {
    *o = CliOptions{};
    o->parse_flags = MODULE_PARSE_FLAGS;
    o->jobs = 1;
    // Each argument adds at most one input, so argc + 1 slots always suffice and the append below
    // needs no bounds check. The block stays with the caller even when a later argument is an
    // error.
    o->inputs = static_cast<const char**>(calloc(size_t(argc) + 1, sizeof(const char*)));
    if (!o->inputs) {
        fputs("vorn: out of memory\n", stderr);
        return -1;
    }
    bool options_done = false;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // A lone "-" is an input, standard input, and after "--" so is everything else, even names
        // that begin with a dash.
        if (options_done || a[0] != '-' || !strcmp(a, "-")) {
            o->inputs[o->input_count++] = a;
            continue;
        }
        // "--name=value" is the same as "--name value".
        char name[64];
        const char* value = nullptr;
        // Only long options split at "=". In "-o=x" the sign belongs to the value, which becomes
        // "=x".
        const char* eq = a[1] == '-' ? strchr(a, '=') : nullptr;
        size_t len = eq ? size_t(eq - a) : strlen(a);
        if (len >= sizeof name) return usage_error("unknown option %s", a);
        memcpy(name, a, len);
        name[len] = 0;
        if (eq) value = eq + 1;
        // -jN and -oFILE
        if ((name[1] == 'j' || name[1] == 'o') && name[2]) {
            // "-j8" becomes name "-j" with value "8". Long options never get here, as their second
            // character is a dash.
            value = a + 2;
            name[2] = 0;
        }
        // Yields the attached value if there is one, else the next argument, moving i on so that
        // the loop does not read it again as an input. "--output=" attaches an empty value, which
        // is not null, so the next argument is left alone.
        auto take = [&](const char** out) {
            if (!value) {
                if (i + 1 >= argc) return usage_error("%s needs a value", name);
                value = argv[++i];
            }
            *out = value;
            return 0;
        };
        const char* v = nullptr;
        if (!strcmp(name, "--")) {
            options_done = true;
        } else if (!strcmp(name, "--help") || !strcmp(name, "-h")) {
            // Parsing goes on after this, so a bad argument further along still makes the whole
            // call fail.
            o->help = 1;
        } else if (!strcmp(name, "--version") || !strcmp(name, "-V")) {
            o->version = 1;
        } else if (!strcmp(name, "--to") || !strcmp(name, "-t")) {
            if (take(&v)) return -1;
            o->format = find_format(v);
            if (!o->format) {
                fprintf(stderr, "vorn: %s %s: unknown format (formats: ", name, v);
                list_formats(stderr);
                fputs(")\n", stderr);
                return -1;
            }
        } else if (!strcmp(name, "--dialect")) {
            if (take(&v)) return -1;
            const Dialect* d = nullptr;
            for (const Dialect& x : DIALECTS)
                if (!strcmp(x.name, v)) d = &x;
            if (!d) {
                fprintf(stderr, "vorn: --dialect %s: unknown dialect (dialects: ", v);
                list_dialects(stderr);
                fputs(")\n", stderr);
                return -1;
            }
            // Replaces the whole word, as --parse-flags does, so whichever of the two comes last
            // wins; their bits are not combined.
            o->parse_flags = d->parse_flags;
        } else if (!strcmp(name, "--parse-flags") || !strcmp(name, "--flags")) {
            if (take(&v)) return -1;
            uint32_t n = 0;
            if (parse_number(v, &n)) return usage_error("%s %s: expected a number", name, v);
            // The third character tells the two apart: 'p' in --parse-flags, 'f' in --flags.
            if (name[2] == 'p')
                o->parse_flags = n;
            else
                o->raw_flags = n;
        } else if (!strcmp(name, "-o") || !strcmp(name, "--output")) {
            if (take(&o->output)) return -1;
        } else if (!strcmp(name, "--out-dir")) {
            if (take(&o->out_dir)) return -1;
        } else if (!strcmp(name, "-j") || !strcmp(name, "--jobs")) {
            if (take(&v)) return -1;
            // The number is stored before its range is checked, so o->jobs is only meaningful when
            // parse_args returns 0. The 1024 in the message is written out and must change along
            // with kMaxJobs.
            if (parse_number(v, &o->jobs) || o->jobs < 1 || o->jobs > kMaxJobs)
                return usage_error("%s %s: expected a number of threads from 1 to 1024", name, v);
        } else if (name[1] == '-' && is_format_option(canonical_option(name + 2))) {
            // No value has been taken here, so a non-null one can only come from "=", as in
            // "--full=1".
            if (value) return usage_error("%s takes no value", name);
            // Repeats are not merged: each use of an option takes a slot, and the 65th is refused.
            if (o->option_count == sizeof o->option_names / sizeof o->option_names[0])
                return usage_error("too many options (at %s)", a);
            // name is a scratch buffer; keep argv's string (or the alias target).
            o->option_names[o->option_count++] = canonical_option(a + 2);
        } else {
            return usage_error("unknown option %s", a);
        }
    }
    return 0;
}

int resolve_render_flags(const CliOptions* o, const OutputFormat* format, uint32_t* flags) {
    uint32_t bits = o->raw_flags;
    for (uint32_t n = 0; n < o->option_count; n++) {
        const char* name = o->option_names[n];
        const FormatOption* found = nullptr;
        const char* elsewhere = nullptr;
        // A name may have one row per format. The row of the chosen format supplies the bit; the
        // first row of another format is kept only to tell the user where the option does belong.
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
        // Bits are only added, so order and repeats do not matter, and a named option cannot clear
        // a bit set by --flags.
        bits |= found->flag;
    }
    *flags = bits;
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
        "  --flags N            renderer flag bits, OR'd onto the named options\n"
        "  --parse-flags N      parser flag bits, instead of --dialect\n"
        "  -h, --help           this text\n"
        "  -V, --version        the version\n"
        "\n"
        "Renderer options (for every format unless the formats are named):\n");
    // One line per option name, with the formats that take it.
    for (uint32_t i = 0; i < kFormatOptionCount; i++) {
        const FormatOption& f = kFormatOptions[i];
        bool first = true;
        // Only the first row of a name prints: if rows 2 and 7 share one, row 7 finds row 2 and is
        // skipped. The description shown is therefore the first row's.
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
        // Counting can start at i because no earlier row has this name. Rows whose format is not
        // in kOutputFormats are left out, both here and in the list below.
        uint32_t formats = 0;
        for (uint32_t j = i; j < kFormatOptionCount; j++)
            if (!strcmp(kFormatOptions[j].name, f.name) && find_format(kFormatOptions[j].format))
                formats++;
        printf("  %-25s %s", label, f.description);
        // Equality means every format takes the option, so the list is dropped. This relies on the
        // table having no more than one row for each pair of format and option.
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

// "vorn fmt": each file is read, formatted by the Markdown renderer with
// MARKDOWN_PRESERVE (so that it reads back the same) and written to
// standard output, rewritten through a temporary file and a rename, or
// compared. Files are formatted on -j N threads; what goes to standard
// output keeps the order of the command line.
#include "cli/fmt.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/atomic_file.h"
#include "cli/batch.h"
#include "cli/io.h"
#include "heal/output.h"
#include "parser/dialects.h"
#include "render/common/utf8.h"
#include "render/markdown/markdown.h"

namespace {

enum FmtMode : uint8_t {
    FMT_PRINT,  // formatted text to standard output
    FMT_WRITE,  // rewrite the files that change
    FMT_CHECK,  // list the files that would change
};

struct FmtOptions {
    FmtMode mode;
    uint32_t parse_flags;
    uint32_t jobs;
    const char** inputs;  // argv's strings; "-" is standard input
    uint32_t input_count;
};

// What became of one file.
enum FmtResult : uint8_t {
    FMT_SAME,     // already formatted
    FMT_CHANGED,  // formatted text differs (rewritten with --write)
    FMT_FAILED,   // an error, printed with the file's name
};

struct FmtFile {
    const char* path;
    OutputBuffer formatted;  // FMT_PRINT: the text to print in order
    FmtResult result;
};

struct Shared {
    const FmtOptions* options;
    FmtFile* files;
};

void print_fmt_help() {
    fputs(
        "usage: vorn fmt [options] [FILE...]\n"
        "Formats Markdown so that it reads back the same: the layout is made uniform,\n"
        "escapes, raw HTML, front matter and attributes are kept.\n"
        "\n"
        "  --write              rewrite the files that change (through a temporary file)\n"
        "  --check              list the files that would change; exit 1 if any\n"
        "  --dialect NAME       the Markdown dialect (",
        stdout);
    for (uint32_t i = 0; i < sizeof DIALECTS / sizeof DIALECTS[0]; i++)
        printf("%s%s", i ? ", " : "", DIALECTS[i].name);
    fputs(
        "; default: default)\n"
        "  --parse-flags N      parser flag bits, instead of --dialect (footnotes, say)\n"
        "  -j, --jobs N         format N files at a time (default 1)\n"
        "  -h, --help           this text\n"
        "\n"
        "Without FILE (or with -) standard input is formatted to standard output.\n"
        "Exit status: 0 done, 1 files would change (--check), 2 an error.\n",
        stdout);
}

int usage(const char* message, const char* arg) {
    fprintf(stderr, "vorn fmt: %s%s%s (see vorn fmt --help)\n", message, arg ? " " : "",
            arg ? arg : "");
    return -1;
}

// Reads the options; -1 after printing a usage error, 1 for --help.
int parse_fmt_args(int argc, char** argv, FmtOptions* o) {
    bool write = false, check = false, files_only = false;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (files_only || a[0] != '-' || !strcmp(a, "-")) {
            o->inputs[o->input_count++] = a;
        } else if (!strcmp(a, "--")) {
            files_only = true;
        } else if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            return 1;
        } else if (!strcmp(a, "--write")) {
            write = true;
        } else if (!strcmp(a, "--check")) {
            check = true;
        } else if (!strcmp(a, "--dialect") || !strcmp(a, "-j") || !strcmp(a, "--jobs") ||
                   !strcmp(a, "--parse-flags")) {
            if (i + 1 >= argc) return usage("missing value after", a);
            const char* v = argv[++i];
            if (a[2] == 'p') {
                char* end = nullptr;
                errno = 0;
                unsigned long long n = strtoull(v, &end, 0);
                if (!*v || *v == '-' || *v == '+' || *end || errno || n > UINT32_MAX)
                    return usage("expected a number after", a);
                o->parse_flags = uint32_t(n);
                continue;
            }
            if (a[1] == 'j' || a[2] == 'j') {
                char* end = nullptr;
                unsigned long n = strtoul(v, &end, 10);
                if (!*v || *end || n < 1 || n > CLI_JOBS_MAX)
                    return usage("expected a number of threads from 1 to 1024 after", a);
                o->jobs = uint32_t(n);
                continue;
            }
            bool known = false;
            for (const Dialect& d : DIALECTS) {
                if (strcmp(d.name, v)) continue;
                o->parse_flags = d.parse_flags;
                known = true;
            }
            if (!known) return usage("unknown dialect", v);
        } else {
            return usage("unknown option", a);
        }
    }
    if (write && check) return usage("--write and --check exclude each other", nullptr);
    o->mode = write ? FMT_WRITE : check ? FMT_CHECK : FMT_PRINT;
    if (!o->input_count) o->inputs[o->input_count++] = "-";
    for (uint32_t i = 0; i < o->input_count && o->mode == FMT_WRITE; i++)
        if (!strcmp(o->inputs[i], "-"))
            return usage("--write needs files (standard input has nowhere to go)", nullptr);
    return 0;
}

// The parts of a file's status that change when it is written.
bool same_state(const struct stat* a, const struct stat* b) {
    return a->st_dev == b->st_dev && a->st_ino == b->st_ino && a->st_size == b->st_size &&
           a->st_mtim.tv_sec == b->st_mtim.tv_sec && a->st_mtim.tv_nsec == b->st_mtim.tv_nsec &&
           a->st_ctim.tv_sec == b->st_ctim.tv_sec && a->st_ctim.tv_nsec == b->st_ctim.tv_nsec;
}

// Whether `path` still holds what was read and formatted: the same status
// as before reading and the same bytes.
bool unchanged_since(const char* path, const struct stat* before, const Document* read) {
    struct stat now;
    if (stat(path, &now) != 0 || !same_state(before, &now)) return false;
    Document again;
    // read_document prints its own error should the file have gone.
    if (read_document(path, &again)) return false;
    bool same = again.size == read->size && !memcmp(again.text, read->text, read->size);
    release_document(&again);
    return same;
}

// A test seam: with VORN_FMT_PAUSE_BEFORE_WRITE set, --write says
// "ready PATH" on standard error and waits for a line on standard input
// before it commits each file, so that a test can change the file then.
void pause_before_write(const char* path) {
    if (!getenv("VORN_FMT_PAUSE_BEFORE_WRITE")) return;
    fprintf(stderr, "ready %s\n", path);
    int c;
    while ((c = getchar()) != EOF && c != '\n') {
    }
}

// Whether the file's bytes as they stand are valid UTF-8 (reading repairs
// them, and a rewrite must not turn invalid bytes into U+FFFD unasked).
bool raw_utf8(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    bool valid = true;
    char buffer[1 << 16];
    size_t carry = 0, n;
    while (valid && (n = fread(buffer + carry, 1, sizeof buffer - carry, f)) > 0) {
        uint32_t size = uint32_t(carry + n);
        uint32_t ok = utf8_valid_prefix(buffer, size);
        // A sequence cut by the block end is carried into the next one.
        carry = size - ok;
        valid = carry < 4;
        memmove(buffer, buffer + ok, carry);
    }
    valid = valid && !ferror(f) && carry == 0;
    fclose(f);
    return valid;
}

// Writes `text` over `path` through a temporary file, once the file is
// known to be writable, valid UTF-8 and unchanged since it was read.
FmtResult write_back(const char* path, const struct stat* before, const Document* read,
                     const OutputBuffer* text) {
    // The rename would replace a file nobody may write (even for root):
    // its mode is honoured, not only what access() says for this user.
    bool no_write_bits = !(before->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
    if (no_write_bits || access(path, W_OK) != 0) {
        bool read_only = no_write_bits || errno == EACCES || errno == EROFS;
        fprintf(stderr, "vorn: %s: %s; not rewritten\n", path,
                read_only ? "the file is read-only" : strerror(errno));
        return FMT_FAILED;
    }
    if (!raw_utf8(path)) {
        fprintf(stderr, "vorn: %s: not valid UTF-8; not rewritten\n", path);
        return FMT_FAILED;
    }
    AtomicFile file;
    if (atomic_open(&file, path)) {
        fprintf(stderr, "vorn: %s: %s; not rewritten\n", path, strerror(errno));
        return FMT_FAILED;
    }
    bool ok = !text->size || fwrite(text->data, 1, text->size, file.file) == text->size;
    int write_error = ok ? 0 : errno;
    pause_before_write(path);
    bool same = unchanged_since(path, before, read);
    if (atomic_close(&file, ok && same) != 0 && ok && same) write_error = errno ? errno : EIO;
    if (!same) {
        fprintf(stderr, "vorn: %s: changed while it was being formatted; not rewritten\n", path);
        return FMT_FAILED;
    }
    if (!ok || write_error) {
        fprintf(stderr, "vorn: %s: %s; not rewritten\n", path, strerror(write_error));
        return FMT_FAILED;
    }
    return FMT_CHANGED;
}

void format_one(const FmtOptions* o, FmtFile* f) {
    const bool from_stdin = !strcmp(f->path, "-");
    struct stat before = {};
    if (!from_stdin && stat(f->path, &before) != 0) {
        fprintf(stderr, "vorn: %s: %s\n", f->path, strerror(errno));
        f->result = FMT_FAILED;
        return;
    }
    Document doc;
    if (read_document(from_stdin ? nullptr : f->path, &doc)) {
        f->result = FMT_FAILED;
        return;
    }
    OutputBuffer out = {};
    int rc = render_markdown(doc.text, doc.size, output_buffer_append, &out, o->parse_flags,
                             MARKDOWN_PRESERVE);
    if (rc != 0 || out.failed) {
        fprintf(stderr, "vorn: %s: %s\n", from_stdin ? "standard input" : f->path,
                out.failed ? "out of memory" : "formatting failed");
        f->result = FMT_FAILED;
    } else {
        bool same = out.size == doc.size && (!out.size || !memcmp(out.data, doc.text, out.size));
        f->result = same ? FMT_SAME : FMT_CHANGED;
        if (o->mode == FMT_WRITE && !same) f->result = write_back(f->path, &before, &doc, &out);
    }
    release_document(&doc);
    if (o->mode == FMT_PRINT && f->result != FMT_FAILED) {
        f->formatted = out;
        return;
    }
    free(out.data);
}

void format_at(void* context, uint32_t i) {
    Shared* s = static_cast<Shared*>(context);
    format_one(s->options, &s->files[i]);
}

// Formats every file, on up to o->jobs threads (the calling one included).
void format_all(const FmtOptions* o, FmtFile* files) {
    Shared shared{o, files};
    run_on_threads(o->input_count, o->jobs, format_at, &shared);
}

}  // namespace

int fmt_main(int argc, char** argv) {
    restore_sigpipe();
    FmtOptions o = {FMT_PRINT, MODULE_PARSE_FLAGS, 1, nullptr, 0};
    o.inputs = static_cast<const char**>(malloc(sizeof(char*) * size_t(argc > 1 ? argc : 1)));
    if (!o.inputs) {
        fputs("vorn: out of memory\n", stderr);
        return 2;
    }
    int parsed = parse_fmt_args(argc, argv, &o);
    if (parsed) {
        free(o.inputs);
        if (parsed > 0) print_fmt_help();
        return parsed > 0 ? 0 : 2;
    }
    FmtFile* files = static_cast<FmtFile*>(calloc(o.input_count, sizeof(FmtFile)));
    if (!files) {
        free(o.inputs);
        fputs("vorn: out of memory\n", stderr);
        return 2;
    }
    for (uint32_t i = 0; i < o.input_count; i++) files[i].path = o.inputs[i];
    format_all(&o, files);
    int status = 0;
    Sink sink = {stdout, 0};
    for (uint32_t i = 0; i < o.input_count; i++) {
        FmtFile* f = &files[i];
        if (f->result == FMT_FAILED) status = 2;
        if (o.mode == FMT_PRINT && f->formatted.size)
            sink_write(f->formatted.data, f->formatted.size, &sink);
        if (o.mode == FMT_CHECK && f->result == FMT_CHANGED) {
            printf("%s\n", strcmp(f->path, "-") ? f->path : "standard input");
            if (!status) status = 1;
        }
        free(f->formatted.data);
    }
    if (fflush(stdout) != 0 && !sink.failed) sink.failed = errno ? errno : EIO;
    quit_if_pipe_closed(sink.failed);
    if (sink.failed) {
        fprintf(stderr, "vorn: standard output: %s\n", strerror(sink.failed));
        status = 2;
    }
    free(files);
    free(o.inputs);
    return status;
}

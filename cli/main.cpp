// The vorn command-line program: renders Markdown files or standard input
// with one of the library's renderers (see vorn --help).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/args.h"
#include "cli/atomic_file.h"
#include "cli/batch.h"
#include "cli/fmt.h"
#include "cli/formats.h"
#include "cli/io.h"
#include "cli/pager.h"
#include "cli/stream.h"
#include "heal/output.h"
#include "render/common/layout.h"

#ifndef VORN_VERSION
#define VORN_VERSION "unknown"
#endif

namespace {

// Renders into memory and pages the result (standard output is a terminal).
int render_paged(const Document* doc, const CliOptions* o, const OutputFormat* format,
                 uint32_t render_flags, TerminalSize screen, int* write_error) {
    OutputBuffer buffer = {};
    int rc = format->entry(doc->text, doc->size, output_buffer_append, &buffer, o->parse_flags,
                           render_flags);
    if (buffer.failed) {
        *write_error = ENOMEM;
    } else if (rc == 0) {
        *write_error = page_output(buffer.data, buffer.size, screen);
    }
    free(buffer.data);
    return rc;
}

// One document (a file or standard input) to standard output or -o FILE.
// A file is written beside its target and renamed into place when whole,
// so a failed render or write leaves an existing file as it was.
int render_single(const CliOptions* o, const OutputFormat* format, uint32_t render_flags) {
    const char* input = o->input_count ? o->inputs[0] : nullptr;
    // With `-o` the input is copied, not mapped: a file cut short while
    // mapped ends the program from a signal handler, which would leave the
    // temporary file behind. (`-o` may name the input: the rename replaces
    // it only after it was read.)
    const bool to_file = o->output && strcmp(o->output, "-");
    Document doc;
    if ((to_file ? read_document : map_document)(input, &doc)) return 1;
    FILE* out = stdout;
    AtomicFile file;
    if (to_file) {
        if (atomic_open(&file, o->output)) {
            fprintf(stderr, "vorn: %s: %s\n", o->output, strerror(errno));
            release_document(&doc);
            return 1;
        }
        out = file.file;
    }
    static char buffer[1 << 16];
    setvbuf(out, buffer, _IOFBF, sizeof buffer);
    Sink sink = {out, 0};
    TerminalSize screen;
    int rc;
    if (!to_file && !o->no_pager && terminal_size_of(STDOUT_FILENO, &screen))
        rc = render_paged(&doc, o, format, render_flags, screen, &sink.failed);
    else
        rc = format->entry(doc.text, doc.size, sink_write, &sink, o->parse_flags, render_flags);
    release_document(&doc);
    if (to_file) {
        bool commit = rc == 0 && !sink.failed;
        if (atomic_close(&file, commit) != 0 && commit) sink.failed = errno ? errno : EIO;
    } else if (fflush(out) != 0 && !sink.failed) {
        sink.failed = errno ? errno : EIO;
    }
    quit_if_pipe_closed(sink.failed);
    if (rc != 0) {
        fprintf(stderr, "vorn: %s: rendering failed\n", input ? input : "standard input");
        return 1;
    }
    if (sink.failed) {
        fprintf(stderr, "vorn: %s: %s\n", o->output ? o->output : "standard output",
                strerror(sink.failed));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    restore_sigpipe();
    if (argc > 1 && !strcmp(argv[1], "fmt")) return fmt_main(argc - 1, argv + 1);
    CliOptions o;
    if (parse_args(argc, argv, &o)) {
        free(o.inputs);
        return 2;
    }
    if (o.stream && !o.help && !o.version) {
        int rc = stream_main(&o);
        free(o.inputs);
        return rc;
    }
    int status = 0;
    const OutputFormat* format = o.format ? o.format : default_format(&o);
    uint32_t render_flags = 0;
    if (o.help) {
        print_help(VORN_VERSION);
    } else if (o.version) {
        printf("vorn %s\n", VORN_VERSION);
    } else if (resolve_render_flags(&o, format, &render_flags) ||
               resolve_width(&o, format, &render_flags)) {
        status = 2;
    } else if (o.out_dir) {
        if (o.output) {
            fputs("vorn: -o and --out-dir exclude each other\n", stderr);
            status = 2;
        } else if (!o.input_count) {
            fputs("vorn: --out-dir needs input files\n", stderr);
            status = 2;
        } else {
            BatchJob job = {format,        o.parse_flags, render_flags, o.inputs,
                            o.input_count, o.out_dir,     o.jobs};
            status = run_batch(&job);
        }
    } else if (o.input_count > 1) {
        fprintf(stderr, "vorn: %u input files need --out-dir DIR (one output file each)\n",
                o.input_count);
        status = 2;
    } else {
        status = render_single(&o, format, render_flags);
    }
    if (fflush(stdout) != 0 && !status) status = 1;
    free(o.inputs);
    return status;
}

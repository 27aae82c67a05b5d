// Batch rendering: a shared counter hands out files to the worker threads
// (the pool the formatter uses too); each file is read, rendered and
// written independently of the others.
#include "cli/batch.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/atomic_file.h"
#include "cli/io.h"

namespace {

struct Shared {
    const BatchJob* job;
    char** outputs;  // output path per input
    std::atomic<uint32_t> failures;
};

bool ends_with(const char* s, size_t n, const char* tail) {
    size_t t = strlen(tail);
    return n > t && !strcasecmp(s + n - t, tail);
}

// out_dir/NAME.EXT for one input path; heap string.
char* output_path(const char* out_dir, const char* input, const char* extension) {
    const char* base = strrchr(input, '/');
    base = base ? base + 1 : input;
    size_t n = strlen(base);
    if (ends_with(base, n, ".markdown"))
        n -= 9;
    else if (ends_with(base, n, ".md"))
        n -= 3;
    size_t d = strlen(out_dir);
    bool slash = d && out_dir[d - 1] == '/';
    size_t total = d + (slash ? 0 : 1) + n + strlen(extension) + 1;
    char* path = static_cast<char*>(malloc(total));
    if (path)
        snprintf(path, total, "%s%s%.*s%s", out_dir, slash ? "" : "/", int(n), base, extension);
    return path;
}

// Renders one input into a temporary file beside its output, renamed into
// place when whole: a failure leaves an earlier output as it was, and runs
// writing the same directory at once leave each file one run's output.
int render_one(const BatchJob* job, const char* input, const char* output) {
    Document doc;
    if (read_document(input, &doc)) return -1;
    AtomicFile file;
    if (atomic_open(&file, output)) {
        fprintf(stderr, "vorn: %s: %s\n", output, strerror(errno));
        free(doc.text);
        return -1;
    }
    static constexpr size_t kBuffer = 1 << 16;
    char* buffer = static_cast<char*>(malloc(kBuffer));
    if (buffer) setvbuf(file.file, buffer, _IOFBF, kBuffer);
    Sink sink = {file.file, 0};
    int rc = job->format->entry(doc.text, doc.size, sink_write, &sink, job->parse_flags,
                                job->render_flags);
    free(doc.text);
    bool commit = rc == 0 && !sink.failed;
    if (atomic_close(&file, commit) != 0 && commit) sink.failed = errno ? errno : EIO;
    free(buffer);
    if (rc != 0) {
        fprintf(stderr, "vorn: %s: rendering failed\n", input);
        return -1;
    }
    if (sink.failed) {
        fprintf(stderr, "vorn: %s: %s\n", output, strerror(sink.failed));
        return -1;
    }
    return 0;
}

void render_at(void* context, uint32_t i) {
    Shared* s = static_cast<Shared*>(context);
    if (render_one(s->job, s->job->inputs[i], s->outputs[i])) s->failures.fetch_add(1);
}

struct Pool {
    uint32_t count;
    void (*work)(void* context, uint32_t i);
    void* context;
    std::atomic<uint32_t> next;
};

void* pool_worker(void* arg) {
    Pool* p = static_cast<Pool*>(arg);
    for (;;) {
        uint32_t i = p->next.fetch_add(1);
        if (i >= p->count) return nullptr;
        p->work(p->context, i);
    }
}

// A file's identity, to tell whether an output would overwrite an input
// however either path is spelled.
struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator<(const FileId& o) const { return dev < o.dev || (dev == o.dev && ino < o.ino); }
    bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

bool file_id(const char* path, FileId* id) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    *id = FileId{st.st_dev, st.st_ino};
    return true;
}

}  // namespace

int run_batch(const BatchJob* job) {
    struct stat st;
    if (stat(job->out_dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "vorn: --out-dir %s: %s\n", job->out_dir,
                errno && stat(job->out_dir, &st) != 0 ? strerror(errno) : "not a directory");
        // A directory that is not there is a failure to write, not a usage error.
        return 1;
    }
    // Plain heap arrays, not std::vector: the program then needs no C++
    // runtime library, whose loading cost 1.5M instructions per run.
    uint32_t n = job->input_count;
    char** outputs = static_cast<char**>(calloc(n ? n : 1, sizeof(char*)));
    FileId* ids = static_cast<FileId*>(malloc((n ? n : 1) * sizeof(FileId)));
    uint32_t* order = static_cast<uint32_t*>(malloc((n ? n : 1) * sizeof(uint32_t)));
    int status = 0;
    if (!outputs || !ids || !order) {
        fputs("vorn: out of memory\n", stderr);
        status = 2;
    }
    for (uint32_t i = 0; i < job->input_count && !status; i++) {
        const char* in = job->inputs[i];
        if (!strcmp(in, "-")) {
            fputs("vorn: standard input (-) cannot be rendered into --out-dir\n", stderr);
            status = 2;
            break;
        }
        outputs[i] = output_path(job->out_dir, in, job->format->extension);
        if (!outputs[i]) {
            fputs("vorn: out of memory\n", stderr);
            status = 2;
            break;
        }
    }
    if (!status) {
        // No output may overwrite an input (its own or another's).
        uint32_t id_count = 0;
        for (uint32_t i = 0; i < job->input_count; i++) {
            if (file_id(job->inputs[i], &ids[id_count])) id_count++;
        }
        std::sort(ids, ids + id_count);
        for (uint32_t i = 0; i < job->input_count && !status; i++) {
            FileId id;
            if (file_id(outputs[i], &id) && std::binary_search(ids, ids + id_count, id)) {
                fprintf(stderr, "vorn: %s: its output %s would overwrite an input file\n",
                        job->inputs[i], outputs[i]);
                status = 2;
            }
        }
    }
    if (!status) {
        // Two inputs with the same name would overwrite each other's output.
        for (uint32_t i = 0; i < job->input_count; i++) order[i] = i;
        std::sort(order, order + job->input_count,
                  [&](uint32_t a, uint32_t b) { return strcmp(outputs[a], outputs[b]) < 0; });
        for (uint32_t k = 1; k < job->input_count && !status; k++) {
            uint32_t a = order[k - 1], b = order[k];
            if (!strcmp(outputs[a], outputs[b])) {
                fprintf(stderr, "vorn: %s and %s would both write %s\n", job->inputs[a],
                        job->inputs[b], outputs[b]);
                status = 2;
            }
        }
    }
    if (!status) {
        Shared shared{job, outputs, {0}};
        run_on_threads(job->input_count, job->threads, render_at, &shared);
        status = shared.failures.load() ? 1 : 0;
    }
    if (outputs) {
        for (uint32_t i = 0; i < n; i++) free(outputs[i]);
    }
    free(outputs);
    free(ids);
    free(order);
    return status;
}

void run_on_threads(uint32_t count, uint32_t threads, void (*work)(void* context, uint32_t i),
                    void* context) {
    Pool shared{count, work, context, {0}};
    if (threads > count) threads = count;
    pthread_t* pool = static_cast<pthread_t*>(malloc((threads ? threads : 1) * sizeof(pthread_t)));
    uint32_t started = 0;
    // A thread that cannot be started (or no room to note it) leaves its
    // share to the others.
    for (uint32_t t = 1; pool && t < threads; t++) {
        pthread_t id;
        if (pthread_create(&id, nullptr, pool_worker, &shared) == 0) pool[started++] = id;
    }
    pool_worker(&shared);  // the calling thread works too
    for (uint32_t t = 0; t < started; t++) pthread_join(pool[t], nullptr);
    free(pool);
}

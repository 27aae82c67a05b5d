// Reading documents (files, standard input) and writing rendered output.
#include "cli/io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "render/common/utf8.h"

namespace {

int read_error(const char* path, const char* reason) {
    fprintf(stderr, "vorn: %s: %s\n", path, reason);
    return -1;
}

// Reads all of fd into a heap block; the size hint (a regular file's size)
// saves the growth steps. Returns -1 with errno set, or -2 when the input
// reaches 4 GiB.
int read_fd(int fd, size_t hint, char** out, size_t* out_size) {
    size_t cap = hint + 1 > (size_t(1) << 16) ? hint + 1 : size_t(1) << 16;
    size_t len = 0;
    char* buf = static_cast<char*>(malloc(cap));
    if (!buf) return -1;
    for (;;) {
        if (len == cap) {
            if (cap >= UINT32_MAX) {
                free(buf);
                return -2;
            }
            cap *= 2;
            char* p = static_cast<char*>(realloc(buf, cap));
            if (!p) {
                free(buf);
                errno = ENOMEM;
                return -1;
            }
            buf = p;
        }
        ssize_t n = read(fd, buf + len, cap - len);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            free(buf);
            errno = e;
            return -1;
        }
        len += size_t(n);
    }
    if (len >= UINT32_MAX) {
        free(buf);
        return -2;
    }
    *out = buf;
    *out_size = len;
    return 0;
}

// Repairs invalid UTF-8 in the heap block *text (size bytes, the first
// `valid` of them valid) in place, growing the block to the repaired size,
// so that no second copy of the text is made. Returns -1 with the reason
// printed (the block is freed then).
int repair_block(const char* shown, char** text, size_t* size, uint32_t valid) {
    uint64_t fixed = valid + utf8_repaired_size(*text + valid, uint32_t(*size - valid));
    if (fixed >= UINT32_MAX) {
        free(*text);
        return read_error(shown, "too large (4 GiB or more)");
    }
    char* grown = static_cast<char*>(realloc(*text, fixed));
    if (!grown) {
        free(*text);
        return read_error(shown, "out of memory");
    }
    utf8_repair_in_place(grown + valid, uint32_t(*size - valid), uint32_t(fixed - valid));
    *text = grown;
    *size = fixed;
    return 0;
}

// An open input: the descriptor, what fstat said, the name for messages.
struct Input {
    int fd;
    bool is_stdin;
    const char* shown;
    size_t hint;   // bytes of a regular file from the current offset on, 0 when unknown
    bool regular;  // a regular file
};

void close_input(const Input* in) {
    if (!in->is_stdin) close(in->fd);
}

int open_input(const char* path, Input* in) {
    in->is_stdin = !path || !strcmp(path, "-");
    in->shown = in->is_stdin ? "standard input" : path;
    in->fd = in->is_stdin ? 0 : open(path, O_RDONLY | O_CLOEXEC);
    in->hint = 0;
    in->regular = false;
    if (in->fd < 0) return read_error(in->shown, strerror(errno));
    struct stat st;
    if (fstat(in->fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            if (!in->is_stdin) close(in->fd);
            return read_error(in->shown, "is a directory (give the Markdown files in it)");
        }
        in->regular = S_ISREG(st.st_mode);
        // What is left to read: standard input may start past the start.
        off_t at = in->regular ? lseek(in->fd, 0, SEEK_CUR) : 0;
        if (at < 0 || at > st.st_size) at = 0;
        if (in->regular && st.st_size > at) in->hint = size_t(st.st_size - at);
        // Refused before a byte is read: the size is known.
        if (in->regular && uint64_t(in->hint) >= UINT32_MAX) {
            close_input(in);
            return read_error(in->shown, "too large (4 GiB or more)");
        }
    }
    return 0;
}

// Reads the rest of an open input into a heap block and repairs it.
int read_input(const Input* in, Document* doc) {
    char* text = nullptr;
    size_t size = 0;
    int rc = read_fd(in->fd, in->hint, &text, &size);
    int e = errno;
    close_input(in);
    if (rc == -2) return read_error(in->shown, "too large (4 GiB or more)");
    if (rc) return read_error(in->shown, strerror(e));
    // A regular file that ended before the size it had when opened was cut
    // short while read: its rendering would look complete and be wrong.
    if (in->regular && size < in->hint) {
        free(text);
        return read_error(in->shown, "the file shrank while it was being read");
    }
    uint32_t valid = utf8_valid_prefix(text, uint32_t(size));
    if (valid < size && repair_block(in->shown, &text, &size, valid)) return -1;
    doc->text = text;
    doc->size = uint32_t(size);
    doc->mapped = 0;
    return 0;
}

extern "C" void input_shrank(int) {
    static const char message[] = "vorn: the input file shrank while it was being read\n";
    ssize_t ignored = write(2, message, sizeof message - 1);
    (void)ignored;
    _exit(1);
}

// Maps a regular file read from its start; false when it cannot be mapped
// (the caller reads it instead).
bool map_input(const Input* in, char** text) {
    if (!in->regular || in->hint == 0 || in->hint >= UINT32_MAX) return false;
    // Standard input may have been read from already: its data starts at
    // the current offset, which the mapping would ignore.
    if (in->is_stdin && lseek(in->fd, 0, SEEK_CUR) != 0) return false;
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;  // the whole file is read anyway: fault it in in one go
#endif
    void* p = mmap(nullptr, in->hint, PROT_READ, flags, in->fd, 0);
    if (p == MAP_FAILED) return false;
    *text = static_cast<char*>(p);
    return true;
}

}  // namespace

int read_document(const char* path, Document* doc) {
    Input in;
    if (open_input(path, &in)) return -1;
    return read_input(&in, doc);
}

int map_document(const char* path, Document* doc) {
    Input in;
    if (open_input(path, &in)) return -1;
    char* text;
    if (!map_input(&in, &text)) return read_input(&in, doc);
    // From the first read of the mapping on, a file cut short by another
    // process ends the program with a message, not with SIGBUS.
    struct sigaction sa = {};
    sa.sa_handler = input_shrank;
    sigaction(SIGBUS, &sa, nullptr);
    size_t size = in.hint;
    // Read as a whole, as read_document would have; a later reader of a
    // shared standard input finds it at its end.
    if (in.is_stdin) lseek(in.fd, off_t(size), SEEK_SET);
    close_input(&in);
    uint32_t valid = utf8_valid_prefix(text, uint32_t(size));
    if (valid < size) {
        // Repair needs a block of its own.
        char* copy = static_cast<char*>(malloc(size));
        if (copy) memcpy(copy, text, size);
        munmap(text, size);
        if (!copy) return read_error(in.shown, "out of memory");
        if (repair_block(in.shown, &copy, &size, valid)) return -1;
        doc->text = copy;
        doc->size = uint32_t(size);
        doc->mapped = 0;
        return 0;
    }
    doc->text = text;
    doc->size = uint32_t(size);
    doc->mapped = 1;
    return 0;
}

void release_document(Document* doc) {
    if (doc->mapped)
        munmap(doc->text, doc->size);
    else
        free(doc->text);
    doc->text = nullptr;
    doc->size = 0;
}

void sink_write(const char* bytes, uint32_t size, void* userdata) {
    Sink* s = static_cast<Sink*>(userdata);
    if (s->failed || !size) return;
    if (fwrite(bytes, 1, size, s->file) != size) {
        s->failed = errno ? errno : EIO;
        quit_if_pipe_closed(s->failed);
    }
}

void quit_if_pipe_closed(int error) {
    if (error != EPIPE) return;
    restore_sigpipe();
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);  // only if SIGPIPE could not end the program
}

void restore_sigpipe() {
    signal(SIGPIPE, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

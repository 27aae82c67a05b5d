// An output file that is replaced whole or not at all: the bytes go to a
// temporary file in the target's directory, renamed over the target only
// once all of them are written. A failed write or render leaves the old
// file as it was, and two runs writing one file leave one run's output.
#pragma once

#include <cstdio>

struct AtomicFile {
    FILE* file;       // write here (a stdio stream over the temporary file)
    char* temp_path;  // heap: the temporary file; null when writing in place
    char* target;     // heap: where it goes (a symbolic link's destination)
};

// Creates the temporary file ".NAME.PID-N.tmp" beside `path` (a symbolic
// link is followed, so the link stays a link). A new file gets the mode
// new files get (0666 less the umask); an existing file keeps its mode. A
// target that exists and is no regular file (a device such as /dev/stdout,
// a FIFO), and any name under /dev or /proc, is opened and written in place. 0, or -1 with errno
// set and nothing created.
int atomic_open(AtomicFile* f, const char* path);

// Finishes the file. With `commit` the stream is flushed and closed and the
// temporary file renamed over the target; without it (or when that fails)
// the temporary file is removed and the target left untouched. 0, or -1
// with errno set (then the target is untouched). Frees what atomic_open
// allocated either way.
int atomic_close(AtomicFile* f, bool commit);

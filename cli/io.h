// The CLI's input and output: whole files or standard input in, repaired
// to valid UTF-8; output to standard output or a file, ending quietly when
// the reader of a pipe has gone.
#pragma once

#include <cstdint>
#include <cstdio>

// A document in memory, valid UTF-8.
struct Document {
    char* text;     // heap block (free with free()), or the file's pages when `mapped`
    uint32_t size;  // bytes of text
    int mapped;     // text is a read-only mapping of the file (map_document only)
};

// Reads `path` ("-" or null: standard input) into *doc, a heap block,
// replacing invalid UTF-8 by U+FFFD. Prints "vorn: PATH: reason" and
// returns -1 on failure (a directory, a missing file, a read error, 4 GiB
// or more).
int read_document(const char* path, Document* doc);

// read_document, except that a regular file holding valid UTF-8 is mapped
// instead of copied (no page of fresh memory, no copy); release the
// document with release_document. Should the file shrink while mapped,
// the program ends with a message instead of a bus error.
int map_document(const char* path, Document* doc);

// Frees or unmaps the text of a document from read_document or map_document.
void release_document(Document* doc);

// Where rendered bytes go: a stdio stream with a large buffer. A write
// error is remembered and later writes are skipped.
struct Sink {
    FILE* file;
    int failed;  // errno of the first failed write, 0 if none
};

// OutputFn writing to the Sink given as userdata. A closed pipe (EPIPE)
// ends the program at once and quietly, by SIGPIPE.
void sink_write(const char* bytes, uint32_t size, void* userdata);

// Ends the program at once and silently, by SIGPIPE, when `error` is EPIPE
// (the reader of the output pipe has gone).
void quit_if_pipe_closed(int error);

// Makes a write to a closed pipe end the program silently at once, even
// when the parent process ignored SIGPIPE.
void restore_sigpipe();

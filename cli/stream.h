// `vorn --stream`: the live terminal view of a document that is still
// arriving on standard input.
#pragma once

// Whether the command line asks for the stream view.
bool cli_wants_stream(int argc, char** argv);

// Runs the stream view: vorn --stream [--to ansi|html|text] [renderer
// options] [--dialect D | --parse-flags N] [FILE]. Returns the exit status.
int stream_main(int argc, char** argv);

#pragma once

// `--version` and `--help`: answered before anything else starts (no window, no log folder, no
// IO board). Returns the exit status when the command line asked for one of them, else -1 and
// the monitor starts as usual.
int AnswerInfoOptions(int argc, char* argv[]);

/*
 * Turns the build's MM_PROGRAM_VERSION macro into one linkable constant.
 */
#include "app/Version.h"

const char* const kProgramVersion = MM_PROGRAM_VERSION;

#pragma once

// The program's version: the project's version in the top CMakeLists.txt, compiled into
// Version.cpp alone. The start-up log line, the parameter page's header,
// `mouldmonitor --version` and the Debian package all take it from there.
extern const char* const kProgramVersion;

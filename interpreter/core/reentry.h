// The re-entry points of the main loop. Each is reached by throwing its type;
// the main loop is the only place that catches them. Nothing between a throw
// and its catch owns a resource.
#pragma once

namespace zantic {

// The next pass of the main loop, at the TextPosition set by the thrower
// (a trapped error, EVAL and the return from EVAL's text).
struct StatementRestart {};
// CHAIN: load and scan the new program, keep variables, SSIZE, files, trace.
struct ChainRestart {};
// RUN: release the heap to the start mark, clear variables, load anew.
struct RunRestart {};
// The end of the process with an exit status (after the exit sequence).
struct ProcessExit {
  int status;
};

}  // namespace zantic

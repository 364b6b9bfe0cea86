// The script of the test double of the unrar library: what its exports answer, set by a test,
// and what they were called with, read back by it. The double exports `TestDoubleScriptInstance`,
// which returns its one instance. Plain data, so both sides see the same layout.
#pragma once

#include <cstdint>

struct TestDoubleCallback {
  int duringProcessCall;  // 1-based number of the RARProcessFile call that sends it
  unsigned int msg;
  std::intptr_t p2;
  char buffer[64];  // handed over as P1; the answer's effect stays here
  int answer;       // recorded
};

struct TestDoubleScript {
  // Answers.
  int version;
  int openFails;  // null handle with openResult
  unsigned int openResult;
  unsigned int commentState;
  char comment[64];  // copied to the caller's comment buffer when commentState is 1
  int headerResults[8];
  int headerResultCount;  // header reads after these give 10
  int processResults[8];
  int processResultCount;  // extractions after these give 0
  int closeResult;
  TestDoubleCallback callbacks[4];
  int callbackCount;

  // Record of the calls: their names separated by spaces, and their arguments.
  char log[1024];
  int versionCalls;
  char arcName[1024];
  unsigned int openMode;
  unsigned int cmtBufSize;
  int cmtBufGiven;
  int operations[8];
  int operationCount;
  char destPath[1024];
  int destNameNull;
  int headerRecordDirty;  // the header record was not zero at the first read
};

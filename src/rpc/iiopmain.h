// The server's entry: command line, runtime log, object reference, then either
// printing the reference or serving standard input and output with the table.
#pragma once

#include "rpc/type_codes.h"

// Runs the server with the given operation table and returns the process exit
// status: 2 after a usage error (usage text on standard error), 1 when -r cannot
// build the reference, else 0 (also when serving ended on a failure).
int iiopMain(int argc, char** argv, const OperationEntry* table);

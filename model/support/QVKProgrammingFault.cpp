/*
 * Writes the message as one line to standard error, then aborts.
 */
#include "model/support/QVKProgrammingFault.h"

#include <cstdio>
#include <cstdlib>

void QVKProgrammingFault(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

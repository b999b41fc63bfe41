// QVKProgrammingFault: the model's programming faults (a class that must override an operation
// and does not, an entity that is not served by a feedback class, a model without the entity a
// fetched property is added to). These are bugs, not conditions a correct program meets: the
// message goes to standard error and the process aborts. Safe from any thread.
#pragma once

#include <string>

[[noreturn]] void QVKProgrammingFault(const std::string& message);

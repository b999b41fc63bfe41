#include "platform/kernel/SystemFacts.h"

#include <sys/utsname.h>

namespace orvo {

SystemFacts SystemFacts::uname() {
    utsname record{};
    if (::uname(&record) != 0) {
        return {};
    }
    return {record.sysname, record.nodename, record.release, record.version, record.machine};
}

}  // namespace orvo

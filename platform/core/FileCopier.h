// orvo::FileCopier: copies a file, or a folder with everything below it, to a new path.
//
// copy(source, destination) follows the source path itself when it is a symbolic link, then
// copies a regular file (contents, permission bits, access and modification times) or a folder
// tree (folders keep their permission bits with the owner's read, write and search added so
// that the copy can be filled and removed). Inside a folder tree a symbolic link is followed only
// when its target lies inside the source tree; a link leading out of it, a link back into a folder
// being copied (a cycle) and anything that is neither a regular file nor a folder (sockets, pipes,
// devices) are left out. The copy holds no symbolic links.
//
// Errors: the destination must not exist (EEXIST); every failure is an Error in
// kPosixErrorDomain whose code is the errno of the failing call, with the path in the
// LocalizedDescription. A failed copy removes whatever it had created, so the destination is
// either a whole copy or absent. Nothing throws.
//
// Stateless; call from any thread. Copying a tree that changes meanwhile copies some state of it.
#pragma once

#include <filesystem>

#include "platform/core/Error.h"
#include "platform/core/Result.h"

namespace orvo {

class FileCopier {
public:
    static Status copy(const std::filesystem::path& source,
                       const std::filesystem::path& destination);
};

}  // namespace orvo

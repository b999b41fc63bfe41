// orvo::RemoteInterface: the common base of both ends of a remote view connection.
//
// A protocol spoken across a connection is an abstract class deriving (virtually) from
// RemoteInterface; each end reaches the other's protocol with std::dynamic_pointer_cast. The
// names that RemoteViewController and UIExtensionService give for their interfaces are checked
// when a connection is made, so both ends agree before either is called.
#pragma once

namespace orvo {

class RemoteInterface {
public:
    virtual ~RemoteInterface() = default;
};

}  // namespace orvo

// localSignOnKeyPem(): the private key (RSA-2048, PEM) of the local programme's single-sign-on
// server, made once per build by velmar-make-local-key and compiled in, so that a local run does
// not spend its time making an RSA key. Test material only: the servers of the tests that need
// keys of their own make them with FakeSsoServer::makeServerKey(). The text lives for the whole
// process; any thread may read it.
#pragma once

#include <string_view>

namespace orvo::testing {

std::string_view localSignOnKeyPem();

}  // namespace orvo::testing

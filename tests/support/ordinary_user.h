#pragma once
// Some outcomes exist only for an ordinary user (a port the user may not open, a process whose open
// files the user may not read); root, as CI runs, sees through them. These run a piece of a test as the
// user nobody.
#include <functional>
#include <optional>
#include <string>

namespace testsupport {

// Runs `work` as an ordinary user and returns what it returned: in this process when the tests already
// run as one, else in a child process that has given up root for nobody (uid and gid 65534, no
// supplementary groups). std::nullopt when root could not give up its rights here. When the child does
// not end normally the text says how it ended, so that the test's comparison fails with it.
std::optional<std::string> asOrdinaryUser(const std::function<std::string()>& work);

}  // namespace testsupport

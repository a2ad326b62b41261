// The libraries a shared object needs, in an order the dynamic loader can
// take them one by one: each after the libraries it needs itself. Loading a
// large library in one go holds the loader's lock (which every first lookup
// of a symbol and every new thread waits for) until its last dependency is
// in; loading its dependencies first, one at a time, lets the lock go
// between them.
#pragma once
#include <string>
#include <vector>

namespace platform {

// The files of the libraries `path` needs, directly or through each other,
// that this process has not loaded yet, each after its own needs; found in
// the object's run path and in the folders of the libraries already loaded.
// Libraries not found are left out (loading `path` finds them itself).
std::vector<std::string> LibrariesInLoadOrder(const std::string& path);

// The sonames `path` names as needed, in its own order; empty when the file
// is no shared object of this process's kind.
std::vector<std::string> NeededLibraries(const std::string& path, std::vector<std::string>* runPath = nullptr);

}  // namespace platform

#pragma once
// Where the host driver finds the filter module: from the folder of its own program, so the
// installed driver loads the installed module and the build's driver the build's, wherever
// either was put.
#include <string>

// The module in the library folder of the install beside the driver's folder, else the one in
// the build's module folder: the first that is there, as a full path. When neither is there,
// the install's path, so what is reported names where it should be.
std::string FilterModulePath();

// The module the registry names for the filter's ProgID; "" when none is registered.
std::string RegisteredModulePath();

// The file version "a.b.c.d" from the module's version block; "" when it has none (or is not
// there, or does not load).
std::string ModuleFileVersion(const std::string& path);

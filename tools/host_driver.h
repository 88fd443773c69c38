#pragma once
// What the host driver's commands share: printing a step's result and making the filter.
#include <string>

#include "engine/HostEngine.h"

// Prints "what: 0xHHHHHHHH"; the exit status of the step (0 when it succeeded, else 1).
int Report(const std::string& what, HRESULT hr);

// The filter made as the host makes it, asked for iid. 0 when it was made, else the exit
// status, with the reason printed.
int CreateHostFilter(const engine::CHostEngine& host, REFIID iid, void** filter);

// The seam's side of model registration: lookups by window base, node path, engine and target
// name. Built-in models register as defaults, so a model registered with RegisterWindow or
// RegisterNode replaces them whatever the order of static initialisation.
#pragma once

#include "sim.h"

namespace sim {

void RegisterDefaultWindow(uint32_t physBase, WindowFactory factory);
void RegisterDefaultNode(const std::string& boardPath, NodeFactory factory);

// nullptr when nothing is registered.
const WindowFactory* FindWindow(uint32_t physBase);
const NodeFactory* FindNode(const std::string& boardPath);
const EngineFactory* FindEngine(const std::string& name);

}  // namespace sim

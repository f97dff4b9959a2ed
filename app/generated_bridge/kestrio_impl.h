#pragma once
// KestrioImpl, the facade of the core operations; its methods come from operations.table.
#include "generated_bridge/kestrio_impl.gen.h"

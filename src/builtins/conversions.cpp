// (being written)
#include "builtins/builtin.h"
#include "builtins/registry.h"

void register_conversions(VarTable&) {}

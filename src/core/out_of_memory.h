// Running out of memory is a runtime error like any other. A little memory is
// kept aside so that its report can still be made when nothing else is left.
#pragma once
#include "core/error.h"

// Sets the memory aside, unless it already is.
void reserve_memory_for_errors();
// The error a failed allocation becomes. Gives back the memory set aside, so
// that the report and the way out have room to run.
OrvaError out_of_memory();

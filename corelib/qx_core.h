// The class library's strings, containers, conversions and fatal-error path.
#pragma once

#include "corelib/array.h"
#include "corelib/code_page.h"
#include "corelib/fatal.h"
#include "corelib/hash_list.h"
#include "corelib/linked_list.h"
#include "corelib/memory_stream.h"
#include "corelib/out_of_memory.h"
#include "corelib/stream.h"
#include "corelib/string.h"

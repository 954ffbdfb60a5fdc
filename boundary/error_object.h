// Message errors: the one kind of error object the module creates. The
// object and its text live on the shared heap; its routines belong to the
// module, so releasing or displaying it runs (and meters) module code even
// after the entry point has returned.
#pragma once

#include <string_view>

#include "abi/boundary_layout.h"

namespace boundary {

sat_abi::ErrorObject* make_message_error(std::string_view text);

// Releases an error object through its own table, whoever created it.
void release_error(sat_abi::ResultWord result);

}  // namespace boundary

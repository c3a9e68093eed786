#pragma once

#include <vector>

#include "registration/registry.h"

namespace imgbind::transformer {

// The members of the Transformer class, in name order.
std::vector<registration::ClassProperty> transformer_members();

}  // namespace imgbind::transformer

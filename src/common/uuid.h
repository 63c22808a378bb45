#pragma once

#include <string>

namespace qsa {

// A fresh random (version 4) UUID in its standard lower-case text form.
std::string uuid4();

}  // namespace qsa

#include "framework/runtime.h"

namespace velquin {
namespace {

// Constant-initialised, so it is ready before any export can be called and
// needs no construction order with other translation units.
constinit Runtime processRuntime;

}  // namespace

Runtime &runtime() { return processRuntime; }

}  // namespace velquin

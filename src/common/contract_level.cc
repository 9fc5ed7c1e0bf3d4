#include "common/contract_level.h"

#include <atomic>

namespace velquin {
namespace {

// Read by the workers and the writer while the host's thread may set it;
// nothing else is published through it, so relaxed order is enough.
constinit std::atomic<ContractLevel> processContractLevel{ContractLevel::Original};

}  // namespace

ContractLevel contractLevel() { return processContractLevel.load(std::memory_order_relaxed); }

void setContractLevel(ContractLevel level) { processContractLevel.store(level, std::memory_order_relaxed); }

}  // namespace velquin

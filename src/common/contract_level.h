// The contract level a host asked for (VELQUIN_CMD_SET_CONTRACT_LEVEL).
// Hosts and sibling libraries written against the original contract get
// exactly its behaviour (level 1, the default); what changes an existing
// command, result, event or table happens only at level 2. Like the host's
// callback it is one fact of the process read from every layer and thread,
// so it lives here rather than being handed down.
#ifndef VELQUIN_COMMON_CONTRACT_LEVEL_H
#define VELQUIN_COMMON_CONTRACT_LEVEL_H

#include <cstdint>

namespace velquin {

enum class ContractLevel : int32_t {
  Original = 1,  // the default after VelquinInit
  Extended = 2,  // asked for by the host; lasts until VelquinTerminate
};

ContractLevel contractLevel();
inline bool extendedContract() { return contractLevel() == ContractLevel::Extended; }

// Set by the dispatch of the command; reset to Original at every start and
// every tear-down of the framework.
void setContractLevel(ContractLevel level);

}  // namespace velquin

#endif  // VELQUIN_COMMON_CONTRACT_LEVEL_H

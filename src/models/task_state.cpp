/*
 * Expands the record implementation macro for the four records of the header.
 */
#include "models/task_state.h"

#include "models/record_impl.h"

namespace varnel {

VARNEL_RECORD_IMPL(SetupState)
VARNEL_RECORD_IMPL(MakeRealProfileState)
VARNEL_RECORD_IMPL(ComputeGroupsState)
VARNEL_RECORD_IMPL(MigrationData)

} // namespace varnel

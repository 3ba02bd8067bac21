#pragma once
// The default of the AddToChore operation, for resources that add no curves of their
// own: it gives the chore resource (the user data) its "time" and "contribution" curves.
#include "meta/MetaOperation.h"

MetaOperationFn MetaOp_AddToChoreDefault;

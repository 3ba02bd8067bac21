#include "core/GPool.h"

#include "app/Console.h"

namespace {
// Constant-initialised, so pools built by any static initialiser find it ready.
constinit LinkedList<GPoolBase> gPoolList;
}  // namespace

GPoolBase::GPoolBase() { gPoolList.AddTail(this); }
GPoolBase::~GPoolBase() { gPoolList.Remove(this); }

LinkedList<GPoolBase>& GPoolBase::GetPoolList() { return gPoolList; }

void GPoolReportGrowth(const char* typeName, int totalSlots) { ConsoleResetState(typeName, totalSlots); }

#include "core/Periodic.h"

namespace {
LinkedList<Periodic> gPeriodicList;
// The next object of the walk in progress, null when none.
Periodic* gWalkNext = nullptr;
}  // namespace

Periodic::Periodic() { gPeriodicList.AddHead(this); }

Periodic::~Periodic() {
    if (gWalkNext == this) gWalkNext = LinkedList<Periodic>::Next(this);
    gPeriodicList.Remove(this);
}

void Periodic::UpdateAll() {
    for (Periodic* object = gPeriodicList.mpHead; object; object = gWalkNext) {
        gWalkNext = LinkedList<Periodic>::Next(object);
        object->Update();
    }
    gWalkNext = nullptr;
}

const LinkedList<Periodic>& Periodic::GetList() { return gPeriodicList; }

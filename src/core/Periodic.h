#pragma once
// Periodic: the base of objects that want one Update call per frame (while the
// frame time is positive). Every live object is in one global list, newest at
// the head; the frame loop walks it from the head.
//
// The walk takes each object's successor before calling its Update, and an
// object destroyed during the walk moves the walk past itself, so an Update may
// destroy its own object or any other. Objects made during the walk are at the
// head, behind the walk: their first Update comes in the next frame.
//
// Main thread only; the list has no lock.
#include "core/LinkedList.h"

class Periodic : public ListNode<Periodic> {
public:
    Periodic();
    virtual ~Periodic();
    Periodic(const Periodic&) = delete;
    Periodic& operator=(const Periodic&) = delete;

    virtual void Update() = 0;

    // One Update for every live object, newest first.
    static void UpdateAll();
    static const LinkedList<Periodic>& GetList();
};

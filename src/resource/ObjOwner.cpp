#include "resource/ObjOwner.h"

#include <cstdio>

void ObjOwner::AddNode(void* object, MetaClassDescription* type, const String& name) {
    ObjNode* node = new ObjNode;
    node->mName = name;
    node->mpType = type;
    node->mpObject = object;
    mObjData.AddTail(node);
}

ObjNode* ObjOwner::Find(MetaClassDescription* type, const String& name) const {
    for (ObjNode* node = mObjData.mpHead; node; node = LinkedList<ObjNode>::Next(node)) {
        // The type test is exact: an object of a derived class is not a T.
        if (!node->mpType || node->mpType->mpTypeInfo != type->mpTypeInfo) continue;
        if (node->mName == name) return node;
    }
    return nullptr;
}

void ObjOwner::RemoveNode(MetaClassDescription* type, const String& name) {
    ObjNode* node = Find(type, name);
    if (!node) return;
    mObjData.Remove(node);
    if (node->mpObject && node->mpType) node->mpType->Delete(node->mpObject);
    delete node;
}

void ObjOwner::DeleteAll() {
    while (mObjData.mpTail) {
        ObjNode* node = mObjData.RemoveTail();
        if (node->mpObject && node->mpType) node->mpType->Delete(node->mpObject);
        delete node;
    }
}

String ObjOwner::NextAnonymousName() {
    // A counter, not the object's address: on a 64-bit address space a
    // shortened address is not unique.
    static uint64_t sCounter = 0;
    char text[32];
    std::snprintf(text, sizeof text, "anon%08llX", static_cast<unsigned long long>(++sCounter));
    return String(text);
}

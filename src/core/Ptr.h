#pragma once
// A plain pointer that tells its type's reference hook whenever it takes or
// drops an object. Most types keep the do-nothing hook; a type that wants to
// be kept alive by its pointers declares, next to the class,
//     void PtrModifyRefCount(MyType* object, int delta);
// which is found in preference to the template below.

template <class T>
inline void PtrModifyRefCount(T*, int) {}

template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(T* object) : mpObject(object) { Take(); }
    Ptr(const Ptr& other) : mpObject(other.mpObject) { Take(); }
    ~Ptr() { Drop(); }

    Ptr& operator=(const Ptr& other) { return Assign(other.mpObject); }
    Ptr& operator=(T* object) { return Assign(object); }

    void Clear() { Drop(); }

    T* Get() const { return mpObject; }
    T* operator->() const { return mpObject; }
    T& operator*() const { return *mpObject; }
    explicit operator bool() const { return mpObject != nullptr; }
    bool operator==(const Ptr& other) const { return mpObject == other.mpObject; }
    bool operator<(const Ptr& other) const { return mpObject < other.mpObject; }

private:
    Ptr& Assign(T* object)
    {
        // Take the new one first so that assigning an object to itself never
        // lets its count touch zero on the way.
        if (object)
            PtrModifyRefCount(object, +1);
        Drop();
        mpObject = object;
        return *this;
    }
    void Take()
    {
        if (mpObject)
            PtrModifyRefCount(mpObject, +1);
    }
    void Drop()
    {
        if (mpObject)
            PtrModifyRefCount(mpObject, -1);
        mpObject = nullptr;
    }

    T* mpObject = nullptr;
};

#pragma once
// Callback objects: a call of some function with a value of type T, packaged
// so that a list can hold it and call it later without knowing what it calls.
// Function<T> calls a free function, Method<C,T,P> a member function of a
// target held through P (Ptr<C>, whose reference hook decides whether the
// callback keeps the target alive). Both live in the slots of one pool.
#include <cstdint>
#include <cstring>
#include <new>

#include "core/GPool.h"
#include "core/LinkedList.h"
#include "core/Ptr.h"
#include "meta/MetaClassDescription_Typed.h"

// The ListNode part links a callback into the list that calls it.
class FunctionBase : public ListNode<FunctionBase> {
public:
    // How the value reaches the function. Within each group the kinds behave
    // alike; they record the function's parameter form.
    enum Kind : int {
        kFunctionByValue = 1,
        kFunctionByRef = 2,
        kFunctionByPtr = 3,
        kFunctionByConstRef = 4,
        kFunctionByConstPtr = 5,
        kMethodByValue = 6,
        kMethodByRef = 7,
        kMethodByPtr = 8,
        kMethodByConstRef = 9,
        kMethodByConstPtr = 10,
        kConstMethodByValue = 11,
        kConstMethodByRef = 12,
        kConstMethodByPtr = 13,
        kConstMethodByConstRef = 14,
        kConstMethodByConstPtr = 15,
    };

    // One slot of the callback pool; every Function<T> and Method<C,T,P> fits.
    struct FunctionObjectPoolData {
        alignas(16) unsigned char mBytes[64];
    };
    using CallbackPool = GPool<FunctionObjectPoolData, 1024, 1024>;
    static CallbackPool& GetPool();

    explicit FunctionBase(int kind) : mKind(kind) {}
    FunctionBase(const FunctionBase&) = default;
    FunctionBase& operator=(const FunctionBase&) = default;
    virtual ~FunctionBase() = default;

    // Runs the destructor and, with `freeMemory`, gives the memory back. The
    // base class's memory came from the engine heap; the pooled kinds return
    // their slot to the callback pool.
    virtual void Destroy(bool freeMemory);
    // The object the callback is bound to, or null.
    virtual void* GetObject() const { return nullptr; }
    // A 32-bit digest of what the callback calls. Two callbacks on the same
    // target and function share it, but on a 64-bit address space unrelated
    // callbacks can share it too: use IsSameCallback to decide equality.
    virtual uint32_t GetFunctionKey() const = 0;
    // The class description of the argument type.
    virtual MetaClassDescription* GetArgumentDescription() const = 0;
    virtual void Invoke(void* value, MetaClassDescription* type) = 0;
    // Full identity: same kind of callback, same target, same function.
    // Callback classes of other subsystems override it to be found by a probe;
    // the base answers true only for the object itself.
    virtual bool IsSameCallback(const FunctionBase& other) const;

    int GetKind() const { return mKind; }

protected:
    static uint32_t FoldAddress(uintptr_t address)
    {
        return static_cast<uint32_t>(address) ^ static_cast<uint32_t>(uint64_t(address) >> 32);
    }

    int mKind;
};

// Takes one slot of the callback pool and builds a T in it.
template <class T, class... Args>
T* NewPooledCallback(Args&&... args)
{
    static_assert(sizeof(T) <= sizeof(FunctionBase::FunctionObjectPoolData),
                  "a callback object must fit one pool slot");
    static_assert(alignof(T) <= alignof(FunctionBase::FunctionObjectPoolData));
    void* slot = FunctionBase::GetPool().Alloc(false);
    return new (slot) T(static_cast<Args&&>(args)...);
}

template <class T>
class Function : public FunctionBase {
public:
    Function(void (*fn)(T)) : FunctionBase(kFunctionByValue) { mFn.byValue = fn; }
    Function(void (*fn)(T&)) : FunctionBase(kFunctionByRef) { mFn.byRef = fn; }
    Function(void (*fn)(T*)) : FunctionBase(kFunctionByPtr) { mFn.byPtr = fn; }
    Function(void (*fn)(const T&)) : FunctionBase(kFunctionByConstRef) { mFn.byConstRef = fn; }
    Function(void (*fn)(const T*)) : FunctionBase(kFunctionByConstPtr) { mFn.byConstPtr = fn; }

    // A pooled callback on `fn`.
    template <class F>
    static Function* Create(F fn)
    {
        return NewPooledCallback<Function>(fn);
    }

    void Destroy(bool freeMemory) override
    {
        this->~Function();
        if (freeMemory)
            GetPool().Free(this, false);
    }
    uint32_t GetFunctionKey() const override
    {
        uintptr_t address;
        std::memcpy(&address, &mFn, sizeof address);
        return FoldAddress(address);
    }
    MetaClassDescription* GetArgumentDescription() const override
    {
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    }
    void Invoke(void* value, MetaClassDescription*) override
    {
        T* v = static_cast<T*>(value);
        switch (mKind) {
        case kFunctionByValue: mFn.byValue(*v); break;
        case kFunctionByRef: mFn.byRef(*v); break;
        case kFunctionByPtr: mFn.byPtr(v); break;
        case kFunctionByConstRef: mFn.byConstRef(*v); break;
        case kFunctionByConstPtr: mFn.byConstPtr(v); break;
        default: break;
        }
    }
    bool IsSameCallback(const FunctionBase& other) const override
    {
        auto* o = dynamic_cast<const Function*>(&other);
        return o && o->mKind == mKind && std::memcmp(&o->mFn, &mFn, sizeof mFn) == 0;
    }

private:
    // The member in use is the one the kind names.
    union {
        void (*byValue)(T);
        void (*byRef)(T&);
        void (*byPtr)(T*);
        void (*byConstRef)(const T&);
        void (*byConstPtr)(const T*);
    } mFn;
};

template <class C, class T, class P = Ptr<C>>
class Method : public FunctionBase {
public:
    Method(C* target, void (C::*fn)(T)) : FunctionBase(kMethodByValue), mTarget(target) { Set(mFn.byValue, fn); }
    Method(C* target, void (C::*fn)(T&)) : FunctionBase(kMethodByRef), mTarget(target) { Set(mFn.byRef, fn); }
    Method(C* target, void (C::*fn)(T*)) : FunctionBase(kMethodByPtr), mTarget(target) { Set(mFn.byPtr, fn); }
    Method(C* target, void (C::*fn)(const T&)) : FunctionBase(kMethodByConstRef), mTarget(target)
    {
        Set(mFn.byConstRef, fn);
    }
    Method(C* target, void (C::*fn)(const T*)) : FunctionBase(kMethodByConstPtr), mTarget(target)
    {
        Set(mFn.byConstPtr, fn);
    }
    Method(C* target, void (C::*fn)(T) const) : FunctionBase(kConstMethodByValue), mTarget(target)
    {
        Set(mFn.constByValue, fn);
    }
    Method(C* target, void (C::*fn)(T&) const) : FunctionBase(kConstMethodByRef), mTarget(target)
    {
        Set(mFn.constByRef, fn);
    }
    Method(C* target, void (C::*fn)(T*) const) : FunctionBase(kConstMethodByPtr), mTarget(target)
    {
        Set(mFn.constByPtr, fn);
    }
    Method(C* target, void (C::*fn)(const T&) const) : FunctionBase(kConstMethodByConstRef), mTarget(target)
    {
        Set(mFn.constByConstRef, fn);
    }
    Method(C* target, void (C::*fn)(const T*) const) : FunctionBase(kConstMethodByConstPtr), mTarget(target)
    {
        Set(mFn.constByConstPtr, fn);
    }

    // A pooled callback on `target`'s member `fn`.
    template <class F>
    static Method* Create(C* target, F fn)
    {
        return NewPooledCallback<Method>(target, fn);
    }

    void Destroy(bool freeMemory) override
    {
        this->~Method();
        if (freeMemory)
            GetPool().Free(this, false);
    }
    void* GetObject() const override { return mTarget.Get(); }
    uint32_t GetFunctionKey() const override
    {
        // The code-address word of the member pointer; the object adjustment
        // only takes part in the full comparison.
        uintptr_t code;
        std::memcpy(&code, &mFn, sizeof code);
        return FoldAddress(reinterpret_cast<uintptr_t>(mTarget.Get()) + code);
    }
    MetaClassDescription* GetArgumentDescription() const override
    {
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    }
    void Invoke(void* value, MetaClassDescription*) override
    {
        C* t = mTarget.Get();
        if (!t)
            return;
        T* v = static_cast<T*>(value);
        switch (mKind) {
        case kMethodByValue: (t->*mFn.byValue)(*v); break;
        case kMethodByRef: (t->*mFn.byRef)(*v); break;
        case kMethodByPtr: (t->*mFn.byPtr)(v); break;
        case kMethodByConstRef: (t->*mFn.byConstRef)(*v); break;
        case kMethodByConstPtr: (t->*mFn.byConstPtr)(v); break;
        case kConstMethodByValue: (t->*mFn.constByValue)(*v); break;
        case kConstMethodByRef: (t->*mFn.constByRef)(*v); break;
        case kConstMethodByPtr: (t->*mFn.constByPtr)(v); break;
        case kConstMethodByConstRef: (t->*mFn.constByConstRef)(*v); break;
        case kConstMethodByConstPtr: (t->*mFn.constByConstPtr)(v); break;
        default: break;
        }
    }
    bool IsSameCallback(const FunctionBase& other) const override
    {
        auto* o = dynamic_cast<const Method*>(&other);
        return o && o->mKind == mKind && o->mTarget.Get() == mTarget.Get() &&
               std::memcmp(&o->mFn, &mFn, sizeof mFn) == 0;
    }

    const P& GetTarget() const { return mTarget; }

private:
    template <class F>
    void Set(F& slot, F fn)
    {
        std::memset(&mFn, 0, sizeof mFn);
        slot = fn;
    }

    // The member in use is the one the kind names.
    union {
        void (C::*byValue)(T);
        void (C::*byRef)(T&);
        void (C::*byPtr)(T*);
        void (C::*byConstRef)(const T&);
        void (C::*byConstPtr)(const T*);
        void (C::*constByValue)(T) const;
        void (C::*constByRef)(T&) const;
        void (C::*constByPtr)(T*) const;
        void (C::*constByConstRef)(const T&) const;
        void (C::*constByConstPtr)(const T*) const;
    } mFn;
    P mTarget;
};

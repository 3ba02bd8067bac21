#pragma once
// An ordered map with unique keys, ordered by the key type's less-than, with
// its nodes on the engine heap. Index-based access through ContainerInterface
// counts entries in key order from the first.
#include <functional>
#include <map>
#include <utility>

#include "core/ContainerInterface.h"
#include "core/StdAllocator.h"
#include "core/String.h"
#include "meta/MetaOpContainers.h"

template <typename K, typename V>
class Map : public ContainerInterface,
            public std::map<K, V, std::less<K>, StdAllocator<std::pair<const K, V>>> {
public:
    using Tree = std::map<K, V, std::less<K>, StdAllocator<std::pair<const K, V>>>;
    using Tree::Tree;

    Map() = default;
    Map(const Map&) = default;
    Map& operator=(const Map& other) {
        if (this != &other) {
            Tree::clear();
            Tree::insert(other.begin(), other.end());
        }
        return *this;
    }
    ~Map() = default;

    // Stores `value` under `key`, replacing an existing value by assignment.
    void Insert(const K& key, const V& value) { (*this)[key] = value; }
    // True when there was an entry to erase.
    bool Remove(const K& key) { return Tree::erase(key) != 0; }
    // The value stored under `key`, or null.
    V* Find(const K& key) {
        auto it = Tree::find(key);
        return it == Tree::end() ? nullptr : &it->second;
    }
    const V* Find(const K& key) const {
        auto it = Tree::find(key);
        return it == Tree::end() ? nullptr : &it->second;
    }

    // --- ContainerInterface ---
    MetaClassDescription* GetContainerDataClassDescription() override {
        return ContainerTypeInfo<V>::GetDescription();
    }
    int GetSize() const override { return int(Tree::size()); }
    // The key as text; empty past the end.
    String GetElementName(int index) const override {
        String name;
        auto it = At(index);
        if (it != Tree::end()) ContainerTypeInfo<K>::KeyToText(it->first, name);
        return name;
    }
    void* GetElement(int index) override {
        auto it = At(index);
        return it == Tree::end() ? nullptr : const_cast<V*>(&it->second);
    }
    bool IsKeyed() const override { return true; }
    MetaClassDescription* GetContainerKeyClassDescription() override {
        return ContainerTypeInfo<K>::GetDescription();
    }
    void RemoveElement(int index) override {
        if (index < 0) return;
        auto it = At(index);
        if (it != Tree::end()) Tree::erase(it);
    }
    // The index plays no part: the key decides the place.
    void InsertElement(int index, const void* key, const void* value,
                       MetaClassDescription* valueDescription) override {
        SetElement(index, key, value, valueDescription);
    }
    // A null key names no entry: reported, and nothing changes.
    void SetElement(int, const void* key, const void* value, MetaClassDescription*) override {
        if (!key) {
            ContainerReportNoKey(ContainerTypeInfo<K>::GetDescription());
            return;
        }
        V& slot = (*this)[*static_cast<const K*>(key)];
        if (value)
            slot = *static_cast<const V*>(value);
        else
            slot = V();
    }

private:
    typename Tree::const_iterator At(int index) const {
        return ContainerStep(Tree::cbegin(), Tree::cend(), index);
    }
};

template <typename K, typename V> struct MetaTypeName<Map<K, V>> : MetaTemplateName<"class Map", K, V, std::less<K>> {};

template <typename K, typename V> struct MetaRegister<Map<K, V>> {
    // Count, then key and value per entry in key order. Reading merges: a stored key
    // already present has its value read into the existing entry.
    static MetaOpResult Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        auto& map = *static_cast<Map<K, V>*>(object);
        MetaStream& stream = *static_cast<MetaStream*>(userData);
        MetaClassDescription* keys = GetMetaClassDescription<K>();
        MetaClassDescription* values = GetMetaClassDescription<V>();
        if (MetaContainerReading(stream))
            return MetaContainerRead(stream, keys, values, [](int32_t) {}, [&] {
                K key{};
                MetaContainerSerialize(&key, keys, stream);
                if (MetaContainerFailed(stream)) return;
                MetaContainerSerialize(&map.try_emplace(key).first->second, values, stream);
            });
        return MetaContainerWrite(stream, map.GetSize(), [&] {
            for (auto& [key, value] : map) {
                MetaContainerSerialize(const_cast<K*>(&key), keys, stream);
                MetaContainerSerialize(&value, values, stream);
            }
        });
    }
    // Key, then value, per entry in key order.
    static MetaOpResult ObjectState(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        MetaClassDescription* keys = GetMetaClassDescription<K>();
        MetaClassDescription* values = GetMetaClassDescription<V>();
        for (auto& [key, value] : *static_cast<Map<K, V>*>(object)) {
            MetaContainerObjectState(const_cast<K*>(&key), keys, userData);
            MetaContainerObjectState(&value, values, userData);
        }
        return eMetaOpSuccess;
    }
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<Map<K, V>> r = MetaRegisterContainer<Map<K, V>>();
        r.template Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &Serialize);
        r.template Operation<eMetaOpObjectState>("\"MetaOp_ObjectStateID\"", &ObjectState);
        r.template Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &MetaOp_ContainerAddToPanel);
        return r.Done();
    }
};

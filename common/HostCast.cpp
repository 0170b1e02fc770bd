// Cross-casts of host objects. The host is built by another compiler than this library, so the library
// never asks its own compiler's dynamic_cast about a host object on Windows: it reads the type information
// the host's compiler (Microsoft's) put beside the object's vtable. (On Linux, whose hosts all share the
// Itanium ABI, the conversions from a typed interface are inline in the contract headers; the item behind
// a made view, known only as some interface of it, is found here on both.)
//
// Most conversions find a base by its name. The actor model's second interface is found by its place
// instead: the client's class for it may be called anything, so the library takes the second direct base of
// the model's complete object, on both builds, and never compares a name.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ActorAttach.h"
#include "HostItems.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cxxabi.h>

#include <typeinfo>
#endif

#if defined(_WIN32)

namespace {

// Every pointer of the type information is checked before it is read: an object built without type
// information has no locator before its vtable, and whatever lies there must not fault the client.
bool Readable(const void* address, size_t size)
{
    if (!address)
        return false;
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    const uintptr_t end = at + size;
    if (end < at)
        return false;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof(info)) != sizeof(info))
            return false;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0 ||
            (info.Protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                             PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) == 0)
            return false;
        const uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (regionEnd <= at)
            return false;
        at = regionEnd;
    }
    return true;
}

template <class T>
bool ReadAt(uintptr_t address, T& out)
{
    if (!Readable(reinterpret_cast<const void*>(address), sizeof(T)))
        return false;
    std::memcpy(&out, reinterpret_cast<const void*>(address), sizeof(T));
    return true;
}

// The x86 layouts of Microsoft's run-time type information (all pointers absolute on x86).
struct CompleteObjectLocator {
    uint32_t signature;      // 0 on x86
    uint32_t offset;         // of this vtable's subobject in the complete object
    uint32_t cdOffset;       // constructor-displacement offset (0 unless a virtual base's vtable)
    uint32_t typeDescriptor; // of the complete class
    uint32_t hierarchy;      // ClassHierarchyDescriptor
};
struct ClassHierarchyDescriptor {
    uint32_t signature;
    uint32_t attributes;
    uint32_t baseCount;
    uint32_t baseArray; // baseCount pointers to BaseClassDescriptor, the class itself first
};
struct BaseClassDescriptor {
    uint32_t typeDescriptor;
    uint32_t containedBases;
    int32_t mdisp; // member displacement
    int32_t pdisp; // virtual-base table displacement, -1 for a non-virtual base
    int32_t vdisp; // displacement inside the virtual-base table
    uint32_t attributes;
};
constexpr uint32_t kBaseNotVisible = 0x1;
constexpr uint32_t kBaseAmbiguous = 0x2;
constexpr uint32_t kMostBases = 4096;
constexpr size_t kNameOffset = 8; // TypeDescriptor: vtable pointer, spare, then the decorated name

bool NameIs(uint32_t typeDescriptor, const char* wanted)
{
    const size_t length = std::strlen(wanted) + 1;
    if (!Readable(reinterpret_cast<const void*>(typeDescriptor + kNameOffset), length))
        return false;
    return std::memcmp(reinterpret_cast<const void*>(typeDescriptor + kNameOffset), wanted, length) == 0;
}

// The complete object behind `object` and its class hierarchy, from the locator before its vtable; false
// for null or an object that carries no such information.
bool ReadHierarchy(const void* object, uintptr_t& complete, ClassHierarchyDescriptor& hierarchy)
{
    if (!object)
        return false;
    const uintptr_t self = reinterpret_cast<uintptr_t>(object);
    uintptr_t vtable = 0, locatorAddress = 0;
    if (!ReadAt(self, vtable) || vtable < sizeof(uint32_t) || !ReadAt(vtable - sizeof(uint32_t), locatorAddress))
        return false;
    CompleteObjectLocator locator{};
    if (!ReadAt(locatorAddress, locator) || locator.signature != 0)
        return false;
    complete = self - locator.offset;
    if (locator.cdOffset != 0) {
        int32_t displacement = 0;
        if (!ReadAt(self - locator.cdOffset, displacement))
            return false;
        complete -= static_cast<uintptr_t>(displacement);
    }
    return ReadAt(locator.hierarchy, hierarchy) && hierarchy.baseCount != 0 && hierarchy.baseCount <= kMostBases &&
           Readable(reinterpret_cast<const void*>(hierarchy.baseArray), hierarchy.baseCount * sizeof(uint32_t));
}

// Entry i of the hierarchy's base array (i < baseCount).
bool ReadBase(const ClassHierarchyDescriptor& hierarchy, uint32_t i, BaseClassDescriptor& base)
{
    uint32_t baseAddress = 0;
    return i < hierarchy.baseCount && ReadAt(hierarchy.baseArray + i * sizeof(uint32_t), baseAddress) &&
           ReadAt(baseAddress, base);
}

// Where a base sits in the complete object: its member displacement, after the virtual-base table the
// complete object points to when the base is virtual.
void* BaseIn(uintptr_t complete, const BaseClassDescriptor& base)
{
    uintptr_t at = complete;
    if (base.pdisp >= 0) {
        uintptr_t vbtable = 0;
        int32_t vbOffset = 0;
        if (!ReadAt(complete + static_cast<uint32_t>(base.pdisp), vbtable) ||
            !ReadAt(vbtable + static_cast<uint32_t>(base.vdisp), vbOffset))
            return nullptr;
        at += static_cast<uint32_t>(base.pdisp) + static_cast<uint32_t>(vbOffset);
    }
    at += static_cast<uint32_t>(base.mdisp);
    return reinterpret_cast<void*>(at);
}

// The subobject of the object's complete class that is the base named classNameDecorated (".?AV...@@") or
// structNameDecorated (".?AU...@@"); null when there is none or the object carries no such information.
void* CrossCast(const void* object, const char* classNameDecorated, const char* structNameDecorated)
{
    uintptr_t complete = 0;
    ClassHierarchyDescriptor hierarchy{};
    if (!ReadHierarchy(object, complete, hierarchy))
        return nullptr;
    for (uint32_t i = 0; i < hierarchy.baseCount; ++i) {
        BaseClassDescriptor base{};
        if (!ReadBase(hierarchy, i, base))
            return nullptr;
        if (!NameIs(base.typeDescriptor, classNameDecorated) && !NameIs(base.typeDescriptor, structNameDecorated))
            continue;
        if (base.attributes & (kBaseNotVisible | kBaseAmbiguous))
            return nullptr;
        return BaseIn(complete, base);
    }
    return nullptr;
}

// The second direct base of the object's complete class. The base array lists the class itself, then each
// direct base followed by the bases it contains, so the second direct base comes right after the first
// one's contained bases. Null for a class with one direct base or an object without type information.
void* SecondDirectBase(const void* object)
{
    uintptr_t complete = 0;
    ClassHierarchyDescriptor hierarchy{};
    BaseClassDescriptor self{}, first{}, second{};
    if (!ReadHierarchy(object, complete, hierarchy) || !ReadBase(hierarchy, 0, self) || !ReadBase(hierarchy, 1, first))
        return nullptr;
    // Every count is the host's: the second base must lie inside both the array and the class's own entries.
    if (first.containedBases >= hierarchy.baseCount)
        return nullptr;
    const uint32_t index = 2 + first.containedBases;
    if (index > self.containedBases || !ReadBase(hierarchy, index, second))
        return nullptr;
    return BaseIn(complete, second);
}

} // namespace

IEquipItem* AsEquipItem(IItem* item)
{
    return static_cast<IEquipItem*>(CrossCast(item, ".?AVIEquipItem@@", ".?AUIEquipItem@@"));
}

IEffectFunc* AsEffectFunc(IEffect* effect)
{
    return static_cast<IEffectFunc*>(CrossCast(effect, ".?AVIEffectFunc@@", ".?AUIEffectFunc@@"));
}

#else

namespace {

// A word of an object or its vtable, read by copy.
template <class T>
T WordAt(const char* address)
{
    T value;
    std::memcpy(&value, address, sizeof(value));
    return value;
}

// In the Itanium ABI every polymorphic subobject starts with its vtable pointer, and the two words before
// the vtable's address point are the offset back to the complete object and the complete class's type
// information. Only a class has a vtable, so that information describes a class. False for null, a null
// vtable or a class compiled without type information (a null type slot).
bool ReadCompleteObject(const void* object, const char*& complete, const abi::__class_type_info*& type)
{
    if (!object)
        return false;
    const char* self = static_cast<const char*>(object);
    const char* vtable = WordAt<const char*>(self);
    if (!vtable)
        return false;
    const auto* info = WordAt<const std::type_info*>(vtable - sizeof(void*));
    if (!info)
        return false;
    complete = self + WordAt<std::ptrdiff_t>(vtable - 2 * sizeof(void*));
    type = static_cast<const abi::__class_type_info*>(info);
    return true;
}

// The second direct base of the object's complete class: the second entry of its base list. Only a class
// with several bases (or a virtual one) has a list, in type information of that kind, asked by its exact
// type; a virtual base's offset is in the complete object's vtable, at the (negative) place the list gives.
void* SecondDirectBase(const void* object)
{
    const char* complete = nullptr;
    const abi::__class_type_info* type = nullptr;
    if (!ReadCompleteObject(object, complete, type) || typeid(*type) != typeid(abi::__vmi_class_type_info))
        return nullptr;
    const auto* bases = static_cast<const abi::__vmi_class_type_info*>(type);
    if (bases->__base_count < 2)
        return nullptr;
    // The list is declared with one entry and runs on for __base_count: indexed through a pointer.
    const abi::__base_class_type_info* list = bases->__base_info;
    const abi::__base_class_type_info& second = list[1];
    std::ptrdiff_t offset = second.__offset();
    if (second.__is_virtual_p())
        offset = WordAt<std::ptrdiff_t>(WordAt<const char*>(complete) + offset);
    return const_cast<char*>(complete + offset);
}

} // namespace

#endif

IActorAttach* AsActorAttach(IActorModel* model) { return static_cast<IActorAttach*>(SecondDirectBase(model)); }

// The item behind a view a module made: GetItem answers some interface of the host's object, and the
// interface the module uses is found from there, whatever the order of the object's bases.
#if defined(_WIN32)

IItemLink* AsItemLink(void* item)
{
    return static_cast<IItemLink*>(CrossCast(item, ".?AVIItemLink@@", ".?AUIItemLink@@"));
}

IItem* AsItem(void* item)
{
    return static_cast<IItem*>(CrossCast(item, ".?AVIItem@@", ".?AUIItem@@"));
}

#else

namespace {

// From the complete object the C++ run time casts up to the wanted interface (the upcast its exception
// matching uses), which finds what a dynamic_cast from any of the object's interfaces would: a public and
// unambiguous base, or nothing. The wanted interface is one of the contract's classes.
void* CompleteObjectCast(void* object, const abi::__class_type_info& wanted)
{
    const char* complete = nullptr;
    const abi::__class_type_info* type = nullptr;
    if (!ReadCompleteObject(object, complete, type))
        return nullptr;
    void* found = const_cast<char*>(complete);
    if (*type == wanted)
        return found;
    const std::type_info& completeType = *type; // the upcast is public on type_info, protected below it
    return completeType.__do_upcast(&wanted, &found) ? found : nullptr;
}

template <class Interface>
Interface* CompleteObjectCast(void* object)
{
    return static_cast<Interface*>(
        CompleteObjectCast(object, static_cast<const abi::__class_type_info&>(typeid(Interface))));
}

} // namespace

IItemLink* AsItemLink(void* item) { return CompleteObjectCast<IItemLink>(item); }

IItem* AsItem(void* item) { return CompleteObjectCast<IItem>(item); }

#endif

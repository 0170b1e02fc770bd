// Cross-casts of host objects. The host is built by another compiler than this library, so the library
// never asks its own compiler's dynamic_cast about a host object on Windows: it reads the type information
// the host's compiler (Microsoft's) put beside the object's vtable. (On Linux, whose hosts all share the
// Itanium ABI, the conversions from a typed interface are inline in the contract headers; the item behind
// a made view, known only as some interface of it, is found here on both.)
#include <cstdint>
#include <cstring>

#include "ActorAttach.h"
#include "HostItems.h"

#if defined(_WIN32)
#include <windows.h>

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

// The subobject of the object's complete class that is the base named classNameDecorated (".?AV...@@") or
// structNameDecorated (".?AU...@@"); null when there is none or the object carries no such information.
void* CrossCast(const void* object, const char* classNameDecorated, const char* structNameDecorated)
{
    if (!object)
        return nullptr;
    const uintptr_t self = reinterpret_cast<uintptr_t>(object);
    uintptr_t vtable = 0, locatorAddress = 0;
    if (!ReadAt(self, vtable) || vtable < sizeof(uint32_t) || !ReadAt(vtable - sizeof(uint32_t), locatorAddress))
        return nullptr;
    CompleteObjectLocator locator{};
    if (!ReadAt(locatorAddress, locator) || locator.signature != 0)
        return nullptr;
    uintptr_t complete = self - locator.offset;
    if (locator.cdOffset != 0) {
        int32_t displacement = 0;
        if (!ReadAt(self - locator.cdOffset, displacement))
            return nullptr;
        complete -= static_cast<uintptr_t>(displacement);
    }
    ClassHierarchyDescriptor hierarchy{};
    if (!ReadAt(locator.hierarchy, hierarchy) || hierarchy.baseCount == 0 || hierarchy.baseCount > kMostBases ||
        !Readable(reinterpret_cast<const void*>(hierarchy.baseArray), hierarchy.baseCount * sizeof(uint32_t)))
        return nullptr;
    for (uint32_t i = 0; i < hierarchy.baseCount; ++i) {
        uint32_t baseAddress = 0;
        BaseClassDescriptor base{};
        if (!ReadAt(hierarchy.baseArray + i * sizeof(uint32_t), baseAddress) || !ReadAt(baseAddress, base))
            return nullptr;
        if (!NameIs(base.typeDescriptor, classNameDecorated) && !NameIs(base.typeDescriptor, structNameDecorated))
            continue;
        if (base.attributes & (kBaseNotVisible | kBaseAmbiguous))
            return nullptr;
        uintptr_t at = complete;
        if (base.pdisp >= 0) {
            // A virtual base: its offset is in the virtual-base table the complete object points to.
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
    return nullptr;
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

IActorAttach* AsActorAttach(IActorModel* model)
{
    return static_cast<IActorAttach*>(CrossCast(model, ".?AVIActorAttach@@", ".?AUIActorAttach@@"));
}

#endif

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
#include <cxxabi.h>

#include <cstddef>
#include <typeinfo>

namespace {

// In the Itanium ABI every polymorphic subobject starts with its vtable pointer, and the two words before
// the vtable's address point are the offset back to the complete object and the complete object's type
// information (null when it was built without). From the complete object the C++ run time casts up to the
// wanted interface (the upcast its exception matching uses), which finds what a dynamic_cast from any of
// the object's interfaces would: a public and unambiguous base, or nothing.
void* CompleteObjectCast(void* object, const std::type_info& wanted)
{
    if (!object)
        return nullptr;
    const char* vtable = nullptr;
    std::memcpy(&vtable, object, sizeof(vtable));
    if (!vtable)
        return nullptr;
    std::ptrdiff_t toComplete = 0;
    const std::type_info* completeType = nullptr;
    std::memcpy(&toComplete, vtable - 2 * sizeof(void*), sizeof(toComplete));
    std::memcpy(&completeType, vtable - sizeof(void*), sizeof(completeType));
    const auto* wantedType = dynamic_cast<const abi::__class_type_info*>(&wanted);
    if (!completeType || !wantedType || !dynamic_cast<const abi::__class_type_info*>(completeType))
        return nullptr;
    void* found = static_cast<char*>(object) + toComplete;
    if (*completeType == wanted)
        return found;
    return completeType->__do_upcast(wantedType, &found) ? found : nullptr;
}

} // namespace

IItemLink* AsItemLink(void* item) { return static_cast<IItemLink*>(CompleteObjectCast(item, typeid(IItemLink))); }

IItem* AsItem(void* item) { return static_cast<IItem*>(CompleteObjectCast(item, typeid(IItem))); }

#endif

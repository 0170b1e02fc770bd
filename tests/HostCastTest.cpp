// The contract's conversions of host objects: an item seen as equipment, an effect seen as IEffectFunc and
// an actor model seen through its second interface.
#include <gtest/gtest.h>

#include "ActorAttach.h"
#include "ReserveHost.h"

namespace {

TEST(HostCast, EquipmentAnswersEveryHeldItemOperationFromItsEquipmentSlots)
{
    th::Host host;
    th::ItemView* view = host.items.Give(gw::ContainerId::Bag, 3, {.typeId = 7001, .kind = gw::ItemKind::Equipment,
                                                                   .refineLevel = 9});
    th::Item* item = host.items.HeldItemAt(gw::ContainerId::Bag, 3);
    item->gradeValue = 4;
    item->equipPos = 6;
    item->lockable = false;

    IEquipItem* equip = AsEquipItem(item);
    ASSERT_NE(equip, nullptr);
    // Seen as equipment, the object sits at another address than its IItem part.
    EXPECT_NE(static_cast<void*>(equip), static_cast<void*>(static_cast<IItem*>(item)));
    EXPECT_EQ(equip->GetView(), view);
    EXPECT_EQ(equip->GetGrade(), 4);
    EXPECT_EQ(equip->GetEquipPos(), 6);
    EXPECT_EQ(equip->GetRefineLevel(), 9);
    EXPECT_EQ(equip->GetTemplate(), view->GetTemplate());
    EXPECT_EQ(equip->GetEquipData(), item->GetEquipData());
    EXPECT_FALSE(equip->IsLockable());
}

TEST(HostCast, ItemsThatAreNoEquipmentAndNullAnswerNull)
{
    th::Host host;
    host.items.Give(gw::ContainerId::Bag, 0, {.typeId = 20346030, .kind = gw::ItemKind::Ordinary});
    EXPECT_EQ(AsEquipItem(host.items.HeldItemAt(gw::ContainerId::Bag, 0)), nullptr);
    EXPECT_EQ(AsEquipItem(nullptr), nullptr);
    EXPECT_EQ(AsEffectFunc(nullptr), nullptr);

    th::Effect effect("GZ.eff");
    IEffectFunc* func = AsEffectFunc(&effect);
    ASSERT_NE(func, nullptr);
    func->Prepare();
    EXPECT_EQ(effect.prepared, 1);
}

// The second interface is the second direct base of the model's complete object, at its own address in
// the object, whatever its class is called; none for a single base, a model without type information or null.
TEST(HostCast, ModelsSecondInterfaceIsFoundByItsPlace)
{
    th::ReserveModel own;
    th::SocketModel named;
    th::VirtualSocketModel virtualBase;
    th::PlainModel single;
    struct Case {
        const char* what;
        IActorModel* model;
        const void* second;
    };
    const Case cases[] = {
        {"IActorAttach second", &own, static_cast<IActorAttach*>(&own)},
        {"another name, 12 bytes in", &named, static_cast<th::IModelSocket*>(&named)},
        {"a virtual second base", &virtualBase, static_cast<th::IModelSocket*>(&virtualBase)},
        {"a single base", &single, nullptr},
        {"no type information", th::BareModel(), nullptr},
        {"null", nullptr, nullptr},
    };
    for (const Case& k : cases)
        EXPECT_EQ(static_cast<const void*>(AsActorAttach(k.model)), k.second) << k.what;
    EXPECT_EQ(reinterpret_cast<const char*>(cases[1].second) - reinterpret_cast<const char*>(&named), 12);
}

} // namespace

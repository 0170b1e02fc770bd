// The contract's conversions of host objects: an item seen as equipment, an effect seen as IEffectFunc, an
// actor model seen through its second interface, and the item behind a made view seen as an item or as a link.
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
    th::ClientModels models;
    for (const auto& k : models.all)
        EXPECT_EQ(static_cast<const void*>(AsActorAttach(k.model)), k.second) << k.what;
    EXPECT_EQ(static_cast<const char*>(models.all[1].second) - reinterpret_cast<const char*>(&models.named), 12);
    EXPECT_EQ(AsActorAttach(nullptr), nullptr);
}

// Whichever interface the view answers, and however the client's class orders them, each is found.
TEST(HostCast, TheItemBehindAMadeViewIsFoundAsItemAndAsLinkInEveryLayout)
{
    for (const th::MadeItemCase& c : th::kMadeItemCases) {
        th::ItemView view;
        std::unique_ptr<th::MadeItem> item = th::MakeMadeItem(c.layout, &view, c.answersLink);
        view.object = item->Answer();
        EXPECT_EQ(MadeViewLink(&view), item->AsLink()) << c.what;
        EXPECT_EQ(MadeViewItem(&view), item->AsHeld()) << c.what;
        const auto at = [&](const void* part) { return static_cast<const char*>(part) - static_cast<const char*>(view.object); };
        if (c.layout == th::MadeItemLayout::DataAhead && !c.answersLink) {
            EXPECT_GT(at(item->AsLink()), static_cast<std::ptrdiff_t>(sizeof(void*))) << "data lies between the two";
        }
        if (c.layout == th::MadeItemLayout::LinkFirst && c.answersLink) {
            EXPECT_GT(at(item->AsHeld()), 0) << "the item part is the second base";
        }
    }
}

TEST(HostCast, AnObjectWithoutTheWantedInterfaceAnswersNull)
{
    th::Host host;
    host.items.Give(gw::ContainerId::Bag, 0, {.typeId = 7001, .kind = gw::ItemKind::Equipment});
    th::Item* held = host.items.HeldItemAt(gw::ContainerId::Bag, 0);
    th::ItemLink link;
    EXPECT_EQ(AsItemLink(static_cast<IItem*>(held)), nullptr) << "an item without a link";
    EXPECT_EQ(AsItem(static_cast<IItemLink*>(&link)), nullptr) << "a link without an item";
    EXPECT_EQ(AsItemLink(static_cast<IItemLink*>(&link)), &link);
    EXPECT_EQ(AsItem(static_cast<IItem*>(held)), held);
    EXPECT_EQ(AsItemLink(nullptr), nullptr);
    EXPECT_EQ(AsItem(nullptr), nullptr);
    EXPECT_EQ(MadeViewLink(nullptr), nullptr);
    th::ItemView empty;
    EXPECT_EQ(MadeViewItem(&empty), nullptr) << "a view without an item";
}

} // namespace

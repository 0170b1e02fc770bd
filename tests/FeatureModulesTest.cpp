// The equipment menu's seven feature modules, reached by name through a module's own manager and called
// through the first slots of their interfaces: the library's refine, gem compose and gem inlay stand in here.
#include <gtest/gtest.h>

#include "FeatureModules.h"
#include "TestHost.h"

namespace {

struct Features : ::testing::Test {
    Features()
    {
        self = host.Create(CreateEquipLock, "EquipLock", 30);
        refine = host.Create(CreateEquipRefine, gw::FeatureModuleName(3), 31);
        compose = host.Create(CreateEquipCardCompose, gw::FeatureModuleName(7), 32);
        inlay = host.Create(CreateEquipBeset, gw::FeatureModuleName(1), 33);
        host.LoadUi();
    }
    th::Host host;
    IModule* self = nullptr;
    IEquipRefine* refine = nullptr;
    IEquipCardCompose* compose = nullptr;
    IEquipBeset* inlay = nullptr;
};

TEST_F(Features, NamesThreeAndSevenOpenWithTheirArgumentAndAnswerIsOpen)
{
    EXPECT_FALSE(gw::FeatureModuleIsOpen(self, 3));
    EXPECT_TRUE(gw::OpenFeatureModule(self, 3, 0));
    EXPECT_EQ(refine->IsOpen(), 1);
    EXPECT_TRUE(gw::FeatureModuleIsOpen(self, 3));
    EXPECT_TRUE(gw::OpenFeatureModule(self, 7, 0));
    EXPECT_EQ(compose->IsOpen(), 1);
    EXPECT_TRUE(gw::FeatureModuleIsOpen(self, 7));
}

TEST_F(Features, TheOtherNamesOpenWithoutAnArgumentAndHaveNoOpenQuestion)
{
    EXPECT_TRUE(gw::OpenFeatureModule(self, 1, 99));
    // Inlay's Open enters the player's inlay state (5); the script sets the dialog open afterwards.
    EXPECT_EQ(host.actors.player.states.entered, std::vector<int>{5});
    EXPECT_FALSE(gw::FeatureModuleIsOpen(self, 1)); // only names 3 and 7 are asked
}

TEST_F(Features, NumbersOutsideOneToSevenMissingModulesAndNoManagerFindNothing)
{
    for (int number : {0, 8, -1, 1 << 30})
        EXPECT_FALSE(gw::OpenFeatureModule(self, number, 0)) << number;
    EXPECT_EQ(gw::FeatureModuleName(0), nullptr);
    EXPECT_FALSE(gw::OpenFeatureModule(self, 4, 0)); // a client module this host does not have
    EXPECT_FALSE(gw::OpenFeatureModule(nullptr, 3, 0));
    EXPECT_FALSE(gw::FeatureModuleIsOpen(nullptr, 3));
    self->InitModule(&host.kernel, nullptr); // a module without a manager
    EXPECT_FALSE(gw::OpenFeatureModule(self, 3, 0));
    EXPECT_EQ(refine->IsOpen(), 0);
}

} // namespace

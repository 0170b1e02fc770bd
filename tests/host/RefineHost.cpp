/*
 * Prepares a refine session on the test host and plays the player's part in it. The constructor
 * puts the level rows, images, player property and controls in place before it creates the module,
 * loads the UI and opens the dialog. The arranging methods write raw fields into table rows, item
 * templates and item records held by the host, while most moves forward to shared session helpers.
 * The drawing loops advance the animation one frame at a time and ask the script function for
 * idleness between frames.
 */
#include "RefineHost.h"

#include <algorithm>

namespace th {

namespace {
namespace N = names::EquipRefine;
// The position in this array is the image index used by SetImage, ImagePath and DrawFrame, so
// reordering it renumbers the frames DrawFrame reports.
const char* const kImagePaths[11] = {N::kImage0, N::kImage1, N::kImage2, N::kImage3, N::kImage4, N::kImage5,
                                     N::kImage6, N::kImage7, N::kImage8, N::kImage9, N::kImage10};

// Template fields of an equipment as the refine dialog reads them.
constexpr int kRefinable = 0x303, kRepairable = 0x306, kRequiredLevel = 0x31A, kMoneyBase = 0x356;
// Item record fields.
constexpr int kBindQuestion = 0x5A, kCounterCount = 0xCB, kCounters = 0xCC, kRefineLevel = 0xEF;
} // namespace

RefineSession::RefineSession(Factory factory)
{
    // Sixteen levels get a row of 2 stones each; a test that needs a gap takes a level out again
    // with RemoveLevelRow.
    for (int level = 1; level <= 16; ++level)
        SetLevelRow(level, 2);
    // Index -1 is the hover image, so the loop shapes twelve images, not eleven.
    for (int i = -1; i < 11; ++i)
        SetImage(i, 21, 20, 2);
    host.actors.player.properties[103] = 60;
    animation = &host.ui.Control("EquipRefineDlg.Animation", 57);
    animation->rect[0] = 100, animation->rect[1] = 200, animation->rect[2] = 10, animation->rect[3] = 41;
    glow = &host.ui.Control("EquipRefineDlg.Glow", 58);
    glow->rect[0] = 300, glow->rect[1] = 400, glow->rect[2] = 41, glow->rect[3] = 40;
    stateControl = &host.ui.Control(N::kStateControl);
    refine = host.Create(factory, "EquipRefine", 7);
    host.LoadUi();
    // A factory that yields null leaves refine null, and the test can check that itself.
    if (refine)
        refine->Open(0);
}

// An existing row is changed in place, so a second call for a level does not add a duplicate key.
// Level 3 stores 30 at 0x06 and 300 at 0x0A. The last field starts at 0x1B and takes two bytes,
// which exactly fills the 0x1D bytes of a new row.
void RefineSession::SetLevelRow(int level, int stones, int moneyPercent)
{
    DataTable& table = host.resources.Table(25);
    unsigned char* row = const_cast<unsigned char*>(table.FindRow(level, 4));
    if (!row) {
        row = table.AddRow(0x1D);
        gw::WriteField<int32_t>(row, 0, level);
    }
    gw::WriteField<int16_t>(row, 0x06, static_cast<int16_t>(level * 10));
    gw::WriteField<int16_t>(row, 0x08, static_cast<int16_t>(stones));
    gw::WriteField<int32_t>(row, 0x0A, static_cast<int32_t>(static_cast<int64_t>(level) * 100));
    gw::WriteField<int16_t>(row, 0x1B, static_cast<int16_t>(moneyPercent));
}

// Drops each row whose leading int32 equals the level; a level without a row changes nothing.
void RefineSession::RemoveLevelRow(int level)
{
    auto& rows = host.resources.Table(25).rows;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const std::vector<unsigned char>& r) { return gw::ReadField<int32_t>(r.data(), 0) == level; }),
               rows.end());
}

// The type id is derived from the cell (cell 2 gives 7002), so equipment in different cells can
// have different template settings without disturbing each other.
ItemView* RefineSession::GiveEquipment(int bagCell, const EquipSetup& setup)
{
    const int type = 7000 + bagCell;
    unsigned char* t = host.items.Template(type);
    gw::WriteField<uint8_t>(t, kRefinable, setup.refinable ? 1 : 0);
    gw::WriteField<uint8_t>(t, kRepairable, setup.repairable ? 1 : 0);
    gw::WriteField<int16_t>(t, kRequiredLevel, static_cast<int16_t>(setup.requiredLevel));
    gw::WriteField<int32_t>(t, kMoneyBase, setup.moneyBase);
    ItemView* view = host.items.Give(gw::ContainerId::Bag, bagCell,
                                     {.typeId = type, .kind = gw::ItemKind::Equipment, .bound = setup.bound,
                                      .refineLevel = setup.level});
    // The level goes to two places, the Give arguments above and this record byte, and both must
    // agree.
    gw::WriteField<int8_t>(view->data, kRefineLevel, static_cast<int8_t>(setup.level));
    gw::WriteField<uint8_t>(view->data, kBindQuestion, setup.bindQuestion);
    gw::WriteField<uint8_t>(view->data, kCounterCount, static_cast<uint8_t>(setup.counterCount));
    // Three int32 values at 0xCC, 0xD0 and 0xD4. All three are written whatever counterCount says.
    for (int i = 0; i < 3; ++i)
        gw::WriteField<int32_t>(view->data, kCounters + 4 * i, setup.counters[i]);
    // The position belongs to the held item, not to the view, so this must follow Give, which
    // fills the cell.
    host.items.HeldItemAt(gw::ContainerId::Bag, bagCell)->equipPos = setup.position;
    return view;
}

ItemView* RefineSession::GiveStones(int bagCell, int type, int count)
{
    return host.items.Give(gw::ContainerId::Bag, bagCell, {.typeId = type, .kind = gw::ItemKind::Ordinary, .count = count});
}

void RefineSession::SetImage(int index, int width, int height, int frames)
{
    SetImageShape(ImagePath(index), width, height, frames);
}

// A non-negative index must be below 11, as the array access is not range checked.
std::string RefineSession::ImagePath(int index) const { return index < 0 ? N::kHoverImage : kImagePaths[index]; }

int RefineSession::Drop(int fromControl, int fromCell, int toControl, int toCell)
{
    return DropCell(host, fromControl, fromCell, toControl, toCell);
}

int RefineSession::Use(int control, int cell) { return UseCell(host, control, cell); }

int RefineSession::Lua(const std::string& name, const std::vector<double>& args) { return CallLua(host, name, args); }

int RefineSession::Answer(int boxId) { return AnswerBox(host, boxId); }

std::string RefineSession::DrawFrame()
{
    std::vector<Image*> images;
    for (int i = 0; i < 11; ++i)
        images.push_back(Images().Find(kImagePaths[i]));
    return DrawAnimationFrame(host, images, glow, animation);
}

// Lua reads a result that is not a number as 0, which counts as not idle, so the draw loops then
// run on to their limit.
bool RefineSession::Idle()
{
    host.ui.CallLua(N::kLuaIsIdle);
    return lua_tonumber(host.ui.L, -1) == 1.0;
}

// The request count is taken before Start, so a request sent by the start or the clearance already
// ends the loop with 0 draws. The loop also stops on idle or at maxDraws; the returned count alone
// does not prove that a request went out.
int RefineSession::RunToRequest(int maxDraws)
{
    const int before = host.RequestCount();
    Start();
    PassClearance();
    int draws = 0;
    while (host.RequestCount() == before && draws < maxDraws && !Idle()) {
        DrawFrame();
        ++draws;
    }
    return draws;
}

// Idleness is tested before each draw, so a module that is already idle gives 0.
int RefineSession::DrawUntilIdle(int maxDraws)
{
    int draws = 0;
    while (!Idle() && draws < maxDraws) {
        DrawFrame();
        ++draws;
    }
    return draws;
}

std::pair<int, int> RefineSession::SourceOf(int dialogCell) { return DisplaySource(Grid(), dialogCell); }

std::vector<std::string> RefineSession::Events(int id) const { return EventArgs(host, id); }

std::vector<std::pair<int, uint32_t>> RefineSession::Cues() const
{
    std::vector<std::pair<int, uint32_t>> out;
    for (const auto& e : host.hub.events)
        if (e.type == gw::Event::PlayCueType && e.sub == gw::Event::PlayCueSub)
            out.push_back({e.sender, static_cast<uint32_t>(e.p[0])});
    return out;
}

} // namespace th

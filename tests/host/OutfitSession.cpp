/*
 * Stands in for the host components an outfit module talks to and drives the module through them
 * as a player or server would. The recording components write each call into one shared log, or
 * into their own lists, and answer from public fields that a test sets beforehand. The session
 * registers them with the host's hub, creates the module and then loads the interface. After that,
 * player moves become callback records handed to the UI, and server replies become byte payloads
 * raised as events. Tests read the effects back from the log, the sent messages and the preview
 * grid.
 */
#include "OutfitSession.h"

#include <algorithm>
#include <cstring>

#include "SessionActions.h"
#include "Ui.h"

namespace th {

namespace {
namespace H = names::Host;
namespace N = names::EquipSuit;
} // namespace

// ---- the call log ----

void CallLog::Add(const char* format, ...)
{
    // Counting comes before the recording check, so the total keeps growing while lines stays
    // empty. Clear empties the lines but leaves this count alone.
    ++calls;
    if (!recording)
        return;
    va_list args;
    va_start(args, format);
    lines.push_back(Format(format, args));
    va_end(args);
}

std::vector<std::string> CallLog::With(const std::string& prefix) const
{
    std::vector<std::string> out;
    // A line shorter than the prefix simply compares unequal, and an empty prefix takes every
    // line. End a model prefix with the dot: "model100" also takes the lines of model1001,
    // "model1001." does not.
    for (const std::string& line : lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

// ---- components ----

void GW_THISCALL OutfitChannel::Send(int a, int message, const unsigned char* buffer, int constant, int valueA,
                                     int valueB)
{
    ++sends;
    if (!recording)
        return;
    Sent s{a, message, constant, valueA, valueB, {}};
    // The bytes are copied because the caller's buffer need not outlive the call. A non-null
    // buffer must hold at least kOutfitMessageSize bytes, whatever the message; a null one is
    // recorded with empty bytes.
    if (buffer)
        s.bytes.assign(buffer, buffer + gw::kOutfitMessageSize);
    sent.push_back(std::move(s));
}

void GW_THISCALL OutfitSendContext::GetSendValues(int* a, int* b, int c)
{
    ++asked;
    lastC = c;
    // Either pointer may be null. The request is counted and c kept even when nothing is written.
    if (a)
        *a = valueA;
    if (b)
        *b = valueB;
}

uint8_t GW_THISCALL EquipConfirm::NeedsConfirmation(int a, int container, int bagCell)
{
    // The question is recorded first; the answer is the same for every item until the test changes
    // it.
    asked.push_back({a, container, bagCell});
    return answer;
}

IScreenEffect* GW_THISCALL OutfitEffectMgr::CreateEffectAt(const char* file, int position[2], int a, int b,
                                                           unsigned int c)
{
    // Logged before the refusal check, so a refused attempt still shows in the log and in
    // screenEffectFiles. A null position is logged as -1,-1 and a null file as an empty name.
    m_log.Add("CreateEffectAt(%s,%d,%d,%d,%d,%08X)", file ? file : "", position ? position[0] : -1,
              position ? position[1] : -1, a, b, c);
    screenEffectFiles.push_back(file ? file : "");
    if (refuses)
        return nullptr;
    // The vector owns the effects through unique_ptr, so its growth moves the pointers and not the
    // objects; effects handed out earlier stay valid as long as this manager lives.
    screenEffects.push_back(std::make_unique<ScreenEffect>(m_log));
    return screenEffects.back().get();
}

void GW_THISCALL ActorModel::SetPosition(int x, int y)
{
    position[0] = x;
    position[1] = y;
    m_log.Add("model%d.SetPosition(%d,%d)", m_id, x, y);
}

const int32_t* GW_THISCALL ActorModel::GetPosition()
{
    m_log.Add("model%d.GetPosition()", m_id);
    // The answer points into the model itself, so a later SetPosition changes what a caller sees
    // through a pointer it kept.
    return positionAnswersNull ? nullptr : position;
}

void GW_THISCALL ActorModel::SetSceneFlag(int flag) { m_log.Add("model%d.SetSceneFlag(%d)", m_id, flag); }

void GW_THISCALL ActorModel::GetExtent(int out[4], int)
{
    m_log.Add("model%d.GetExtent()", m_id);
    if (out)
        out[0] = out[1] = out[2] = out[3] = 0;
}

void GW_THISCALL ActorModel::SetRotation(float degrees)
{
    rotation = degrees;
    m_log.Add("model%d.SetRotation(%g)", m_id, static_cast<double>(degrees));
}

float GW_THISCALL ActorModel::GetRotation()
{
    m_log.Add("model%d.GetRotation()", m_id);
    return rotation;
}

void GW_THISCALL ActorModel::Render(int a, int b, int c, int d, float degrees)
{
    // The angle given here is only logged; the stored rotation changes through SetRotation alone.
    m_log.Add("model%d.Render(%d,%d,%d,%d,%g)", m_id, a, b, c, d, static_cast<double>(degrees));
}

void GW_THISCALL ActorModel::SetBaseAppearance(int appearanceA, int appearanceB)
{
    m_log.Add("model%d.SetBaseAppearance(%d,%d)", m_id, appearanceA, appearanceB);
}

void GW_THISCALL ActorModel::PutOnItem(const unsigned char* itemTemplate, int appearanceB, int appearanceA,
                                       int refineLevel)
{
    // Appearance B is logged before A, the reverse of SetBaseAppearance. With A = 5 and B = 6 the
    // base call reads (5,6), while this one reads (type,6,5,level).
    m_log.Add("model%d.PutOnItem(%d,%d,%d,%d)", m_id, gw::templateTypeId(itemTemplate), appearanceB, appearanceA,
              refineLevel);
}

void GW_THISCALL ActorModel::ResetPart(int position_, int appearanceB)
{
    m_log.Add("model%d.ResetPart(%d,%d)", m_id, position_, appearanceB);
}

IActor* GW_THISCALL OutfitActorMgr::CreateActor(int id, int a, int b, int appearanceA, int appearanceB, int c)
{
    m_log.Add("CreateActor(%d,%d,%d,%d,%d,%d)", id, a, b, appearanceA, appearanceB, c);
    if (refusesCreate)
        return nullptr;
    auto actor = std::make_unique<ModelActor>();
    actor->id = id;
    // The model takes the actor's id for its log lines, as in "model1001.". With makesModels off
    // the actor exists but GetModel answers null.
    if (makesModels)
        actor->model = std::make_unique<ActorModel>(m_log, id);
    ModelActor* raw = actor.get();
    // Creating again under an id still in the map destroys the earlier actor instead of moving it
    // to dropped. Ids from NewActorId count up from 1001 and are not handed out twice.
    made[id] = std::move(actor);
    return raw;
}

IActor* GW_THISCALL OutfitActorMgr::FindActor(int id)
{
    auto it = made.find(id);
    // Actors made here take precedence; any other id, including a dropped one, goes to the base
    // manager.
    return it != made.end() ? it->second.get() : ActorMgr::FindActor(id);
}

int GW_THISCALL OutfitActorMgr::NewActorId() { return nextId++; }

void OutfitActorMgr::Drop(int id)
{
    auto it = made.find(id);
    if (it == made.end())
        return;
    // The pointer must be moved out before the erase, which would otherwise destroy the actor. Raw
    // pointers to it therefore stay readable after the drop.
    dropped.push_back(std::move(it->second));
    made.erase(it);
}

ModelActor* OutfitActorMgr::Made(int id)
{
    // Unlike FindActor, this does not ask the base manager, so null means that no actor made here
    // is currently held under the id.
    auto it = made.find(id);
    return it == made.end() ? nullptr : it->second.get();
}

float GW_THISCALL PreviewControl::QueryFloatA()
{
    m_log.Add("control.QueryFloatA()");
    return 1.5f;
}

float GW_THISCALL PreviewControl::QueryFloatB()
{
    m_log.Add("control.QueryFloatB()");
    return 2.5f;
}

int* GW_THISCALL PreviewControl::GetRect(int out[4])
{
    m_log.Add("control.GetRect()");
    UiControl::GetRect(out);
    return rectAnswersNull ? nullptr : out;
}

void GW_THISCALL PreviewControl::GetProperty(UiCommand* command)
{
    // Logged before the value is overwritten, so the line shows what the caller passed in.
    m_log.Add("control.GetProperty(%d,%d,%g,'%s')", command->cmd, command->param, command->value, command->text);
    command->value = 99.0; // the module does not read it
}

// ---- the session ----

OutfitSession::OutfitSession(Factory factory, bool load)
{
    // The preview grid holds one cell per equipment position.
    host.items.containers[gw::ContainerId::OutfitPreview] =
        std::make_unique<ItemContainer>(gw::ContainerId::OutfitPreview, gw::kEquippedPositions);
    // Every equipment view the module makes has an item behind it; its tooltip calls go into the log.
    host.items.madeItemLayout = MadeItemLayout::ItemFirst;
    // The hook is set before the module exists, so no view it makes is missed. The type id is
    // captured by value when the view is made; a tooltip call for type 5003 is logged as
    // "item5003.GetTooltip(...)".
    host.items.onCreateView = [this](ItemView& view) {
        if (MadeItem* item = host.items.MadeItemOf(&view))
            item->onTooltip = [this, type = view.typeId](int a, int b) { log.Add("item%d.GetTooltip(%d,%d)", type, a, b); };
    };
    // The two appearances differ so that swapped arguments show up in the log.
    actors.player.appearanceA = 5;
    actors.player.appearanceB = 6;
    preview = std::make_unique<PreviewControl>(log);
    preview->id = 39;
    preview->rect[0] = 100, preview->rect[1] = 50, preview->rect[2] = 121, preview->rect[3] = 200;
    // Registration comes before creation and loading, so a lookup in either step finds the
    // components. With load off, a test can change them before it loads the interface itself.
    RegisterComponents();
    suit = host.Create(factory, "EquipSuit", kModuleId);
    if (load)
        host.LoadUi();
}

void OutfitSession::RegisterComponents()
{
    host.hub.Register(H::kOutfitChannel, &channel);
    // The class has both an interface base and a ModulePart base; the cast selects the ModulePart
    // one for the hub.
    host.hub.Register(N::kSendContext, static_cast<ModulePart*>(&sendContext));
    host.hub.Register(N::kEquipConfirm, &confirm);
    host.hub.Register(N::kSelectionAnchor, static_cast<ModulePart*>(&anchor));
    // Both names lead to the same object, so calls made through either land in the same log and
    // lists.
    for (const char* name : {H::kEffectMgrPlain, H::kEffectMgr})
        host.hub.Register(name, static_cast<ModulePart*>(&effects));
    for (const char* name : {H::kEntityMgrPlain, H::kEntityMgr})
        host.hub.Register(name, static_cast<ModulePart*>(&entities));
    for (const char* name : {H::kActorMgrPlain, H::kActorMgr})
        host.hub.Register(name, static_cast<ModulePart*>(&actors));
}

ItemView* OutfitSession::GiveEquipment(int container, int cell, uint64_t uid, int position, int grade)
{
    ItemView* view = host.items.Give(container, cell,
                                     {.typeId = TypeOf(position), .kind = gw::ItemKind::Equipment, .grade = grade,
                                      .uid = uid});
    // The position is set on the held item, which is there only after Give. It matches the type
    // id: position 3 gives type 5003 and equipPos 3.
    host.items.HeldItemAt(container, cell)->equipPos = position;
    return view;
}

int OutfitSession::Drop(int fromControl, int fromCell, int toControl, int toCell)
{
    return DropCell(host, fromControl, fromCell, toControl, toCell);
}

int OutfitSession::Use(int control, int cell) { return UseCell(host, control, cell); }

int OutfitSession::Click(int control, int cell)
{
    auto record = CallbackRecord({{gw::UiRec::ControlId, control}, {gw::UiRec::Cell, cell}});
    return host.ui.Invoke(gw::UiKind::CellClick, control, record.data());
}

int OutfitSession::Query(int control, int cell, std::vector<unsigned char>* out)
{
    auto record = CallbackRecord({{gw::UiRec::ControlId, control}, {gw::UiRec::Cell, cell}});
    const int answer = host.ui.Invoke(gw::UiKind::CellQuery, control, record.data());
    // Copied after the callback has run, so the record includes whatever the module wrote into it.
    if (out)
        *out = record;
    return answer;
}

std::string OutfitSession::Tooltip(int control, int cell, int* answer)
{
    auto record = CallbackRecord({{gw::UiRec::ControlId, control}, {gw::UiRec::Cell, cell}});
    const int a = host.ui.Invoke(gw::UiKind::CellTooltip, control, record.data());
    if (answer)
        *answer = a;
    return reinterpret_cast<const char*>(record.data() + gw::UiRec::TooltipText);
}

int OutfitSession::DrawCell(int control, int cell, int x, int y, int w, int h)
{
    // Drawing records name their control and cell in DrawControl and DrawCell, not in the
    // ControlId and Cell fields that the click, query and tooltip records use.
    auto record = CallbackRecord({{gw::UiRec::DrawX, x},
                          {gw::UiRec::DrawY, y},
                          {gw::UiRec::DrawWidth, w},
                          {gw::UiRec::DrawHeight, h},
                          {gw::UiRec::DrawControl, control},
                          {gw::UiRec::DrawCell, cell}});
    return host.ui.Invoke(gw::UiKind::CellDraw, control, record.data());
}

int OutfitSession::DrawPreview(int recordControl, bool withControl)
{
    auto record = CallbackRecord({{gw::UiRec::ControlId, recordControl}});
    // The callback invoked is always that of control 39; recordControl changes only the id inside
    // the record, so a test can make the two disagree.
    return host.ui.Invoke(gw::UiKind::ControlDraw, 39, record.data(), withControl ? preview.get() : nullptr);
}

int OutfitSession::Lua(const std::string& name, const std::vector<double>& args) { return CallLua(host, name, args); }

int OutfitSession::LuaText(const std::string& name, const std::string& text)
{
    // Pushed with its length, so zero bytes inside the text reach the module.
    return host.ui.CallLua(name, [&](lua_State* L) { lua_pushlstring(L, text.data(), text.size()); });
}

int OutfitSession::ListReply(const std::vector<ListBlock>& blocks, int count, int16_t result, uint8_t message,
                             int32_t operation)
{
    // The payload is an 8-byte header followed by the blocks back to back, so two blocks give 8 +
    // 2 x sizeof(SuitBlock) bytes.
    std::vector<unsigned char> payload(8, 0);
    gw::WriteField<int16_t>(payload.data(), gw::OutfitReply::Result, result);
    payload[gw::OutfitReply::Message] = message;
    gw::WriteField<int32_t>(payload.data(), gw::OutfitReply::Operation, operation);
    // -1000 stands for the real number of blocks. Any other count is written as given, cut to one
    // byte (-1 becomes 255), and may differ from the blocks that follow.
    payload[gw::OutfitReply::BlockCount] =
        static_cast<unsigned char>(count == -1000 ? static_cast<int>(blocks.size()) : count);
    for (const ListBlock& b : blocks) {
        // Zeroed first, so the rest of a short name and the unused item slots go out as zeros.
        gw::SuitBlock block{};
        block.index = static_cast<int8_t>(b.index);
        std::memcpy(block.name, b.name.data(), std::min<size_t>(b.name.size(), sizeof(block.name)));
        block.count = static_cast<int8_t>(b.count == -1000 ? static_cast<int>(b.entries.size()) : b.count);
        // Entries beyond the block's array are left out, while the default count above still tells
        // how many were given.
        for (size_t i = 0; i < b.entries.size() && i < std::size(block.items); ++i)
            block.items[i] = b.entries[i];
        const auto* bytes = reinterpret_cast<const unsigned char*>(&block);
        payload.insert(payload.end(), bytes, bytes + sizeof(block));
    }
    // The host keeps the payload because the event carries only a pointer to it; the bytes stay
    // valid after the return, until lastReply is replaced.
    host.lastReply = payload;
    return host.Raise(gw::Event::ServerMessageType, gw::kOutfitMessage, 0,
                      reinterpret_cast<GwParam>(host.lastReply.data()));
}

// Header only: no blocks and a block count of 0, with the same message byte as a list reply by
// default, so the operation field tells the two apart.
int OutfitSession::RenameReply(int16_t result) { return ListReply({}, 0, result, 8, gw::OutfitOp::Rename); }

int OutfitSession::ConfirmReply(int16_t result, uint8_t operation) { return host.Reply(result, operation); }

std::vector<uint64_t> OutfitSession::GridUids()
{
    std::vector<uint64_t> uids;
    for (int i = 0; i < gw::kEquippedPositions; ++i) {
        IItemView* view = Grid().GetView(i);
        // An item whose uid is 0 looks the same here as an empty cell, so give test items other
        // uids.
        uids.push_back(view ? view->GetUid() : 0);
    }
    return uids;
}

int OutfitSession::LiveViews() const
{
    int live = 0;
    // A view counts until its first release; further releases do not lower the number again.
    for (const auto& item : host.items.madeItems)
        if (item->view->released == 0)
            ++live;
    return live;
}

std::vector<unsigned char> SuitItemBytes(const gw::SuitItem& item)
{
    // Copies the struct's memory as it stands, so the result is comparable with a slice of a sent
    // buffer.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&item);
    return {bytes, bytes + sizeof(item)};
}

} // namespace th

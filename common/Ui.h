// User-interface callbacks, property commands and the Lua argument idiom shared by every module.
#pragma once

#include <cstring>
#include <initializer_list>

#include "HostFramework.h"
#include "ItemRecords.h"
#include "Scramble.h"

namespace gw {

namespace UiKind {
inline constexpr int CursorQuery = 1;
inline constexpr int CellQuery = 10;
inline constexpr int CellClick = 13;
inline constexpr int PointerAt = 14;
inline constexpr int CellUse = 15;
inline constexpr int CellDrop = 16;
inline constexpr int CellDraw = 17;
inline constexpr int CellHover = 18;
inline constexpr int CellHoverEnd = 19;
inline constexpr int ControlDraw = 22;
inline constexpr int TreeRowLayout = 26;
inline constexpr int TreeRowPath = 27;
inline constexpr int CellTooltip = 31;
inline constexpr int DialogAnswer = 33;
inline constexpr int MenuQuery = 35;
inline constexpr int MenuFlag = 36;
} // namespace UiKind

// Byte offsets of the callback records.
namespace UiRec {
inline constexpr int ControlId = 0x0;
inline constexpr int Cell = 0x4;
// cell query answers
inline constexpr int QueryAnswer18 = 0x18;
inline constexpr int QueryAnswered = 0x19;
inline constexpr int QueryDraggable = 0x1a;
inline constexpr int QueryAnswer1c = 0x1c;
// drop
inline constexpr int DropTargetControl = 0x10;
inline constexpr int DropTargetCell = 0x14;
// draw
inline constexpr int DrawX = 0x0;
inline constexpr int DrawY = 0x4;
inline constexpr int DrawWidth = 0x8;
inline constexpr int DrawHeight = 0xc;
inline constexpr int DrawControl = 0x10;
inline constexpr int DrawCell = 0x14;
inline constexpr int DrawFlags = 0x24; // byte; 0x10 = the tree row is expanded
// tree rows
inline constexpr int LayoutIndent = 0x4;
inline constexpr int LayoutZero = 0x8;
inline constexpr int LayoutWidth = 0xc;
inline constexpr int LayoutHeight = 0x10;
inline constexpr int LayoutChildCount = 0x24;
inline constexpr int LayoutChildren = 0x28;
inline constexpr int LayoutMaxChildren = 8;
inline constexpr int PathCount = 0x4;
inline constexpr int PathIds = 0x8;
inline constexpr int PathMaxIds = 63; // then the -1 terminator
// tooltip
inline constexpr int TooltipPointerX = 0x10;
inline constexpr int TooltipPointerY = 0x14;
inline constexpr int TooltipText = 0x1c;
inline constexpr int TooltipArea = 4096; // the last byte (0x101b) stays NUL
// dialog answer
inline constexpr int AnswerBoxId = 0x8;
} // namespace UiRec

// A callback record, read and written by name at its byte offsets.
class UiRecord {
public:
    explicit UiRecord(void* record) : m_bytes(static_cast<unsigned char*>(record)) {}
    bool Valid() const { return m_bytes != nullptr; }
    int32_t Int(int offset) const { return ReadField<int32_t>(m_bytes, offset); }
    uint8_t Byte(int offset) const { return ReadField<uint8_t>(m_bytes, offset); }
    void SetInt(int offset, int32_t value) { WriteField<int32_t>(m_bytes, offset, value); }
    void SetByte(int offset, uint8_t value) { WriteField<uint8_t>(m_bytes, offset, value); }
    unsigned char* Raw() { return m_bytes; }

    // The cell-query answer every answering module gives.
    void AnswerCellQuery(bool draggable, bool flag1c);
    // Copies text into the tooltip area, cut so that the area's last byte stays NUL. Null text: untouched.
    bool WriteTooltip(const char* text);
    // The same, keeping at most most - 1 bytes of the text so that the terminator stays within most bytes.
    bool WriteTooltipAtMost(const char* text, int most);
    // Writes a path of row ids (row, parent, ...), at most 63 of them, then -1, and the count with it.
    void WriteTreePath(const int32_t* ids, int count);

private:
    unsigned char* m_bytes;
};

// Copies text into a buffer of size bytes: at most size - 1 bytes, then the terminator, inside the buffer. A
// double-byte character (code page 936) that would be cut in half is left out whole. Null text copies as empty.
void CopyText(char* out, int size, const char* text);

// The host asks which cursor to show. A module in a pick mode (the caller tests its own mode) answers with its
// cursor: byte 0 of the record set to 1, IGameUI::AnswerCursorQuery (cursor), answer 1. Without the record,
// the user interface or a cursor name nothing is written and the answer is 0.
int AnswerCursorQuery(void* record, IGameUI* ui, const char* cursorName);

// The callback modules register where the host expects one but there is nothing to do.
extern "C" int GW_CDECL IgnoreUiEvent(void* record, IUiControl* control);

// Registration at LoadUi (control id 0: every control).
inline void RegisterCallback(IGameUI* ui, int kind, UiCallback callback, int moduleId, int controlId = 0)
{
    if (ui)
        ui->RegisterUiCallback(kind, callback, moduleId, controlId, 0, 0, 0);
}

// One row of a module's callback table: what the module registers at every LoadUi, in order.
struct CallbackRow {
    int kind;
    UiCallback callback;
    int control; // 0: every control
};

template <size_t N>
inline void RegisterCallbacks(IGameUI* ui, const CallbackRow (&rows)[N], int moduleId)
{
    for (const CallbackRow& row : rows)
        RegisterCallback(ui, row.kind, row.callback, moduleId, row.control);
}

inline void RegisterLua(IGameUI* ui, const char* name, lua_CFunction function, int moduleId)
{
    if (ui && name)
        ui->RegisterLuaFunction(name, function, moduleId);
}

// One row of a module's Lua table: the name as the catalogue keeps it and the function. A plain catalogue
// entry is the clear name; a scrambled entry is stored scrambled and turned into clear text at registration.
struct LuaRow {
    const char* stored;
    bool scrambled;
    lua_CFunction function;

    constexpr LuaRow(const char* clear, lua_CFunction f) : stored(clear), scrambled(false), function(f) {}
    template <size_t N>
    constexpr LuaRow(const Scrambled<N>& entry, lua_CFunction f) : stored(entry.s), scrambled(true), function(f)
    {
    }
    const char* Name() const { return scrambled ? UnscrambleText(stored) : stored; }
};

// Registers a module's Lua functions in the table's order.
template <size_t N>
inline void RegisterLuaFunctions(IGameUI* ui, const LuaRow (&rows)[N], int moduleId)
{
    for (const LuaRow& row : rows)
        RegisterLua(ui, row.Name(), row.function, moduleId);
}

// ---- images a module makes through the client's image library ----
// Releases the image a slot holds, once, and leaves the slot empty.
inline void ReleaseImage(IImage*& slot)
{
    if (slot)
        slot->Release();
    slot = nullptr;
}
// A second LoadUi without an UnloadUi replaces an image: the old one is released first, then the renderer makes
// the new one from path. Without the renderer the slot stays empty (the library is not asked).
inline void ReplaceImage(IImage*& slot, IRenderer* renderer, const char* path)
{
    ReleaseImage(slot);
    slot = renderer ? CreateIImageByPath(renderer, path, 0, 0, 0) : nullptr;
}

// ---- Lua arguments and results ----
// Functions that need n arguments push nothing when fewer are given; numbers become int32 by truncation
// toward zero, saturating where the number is out of range, and NaN reads as 0.
namespace lua {

inline int ArgCount(lua_State* L) { return lua_gettop(L); }
inline bool HasArgs(lua_State* L, int needed) { return lua_gettop(L) >= needed; }

int32_t ToInt(double number);
inline int32_t Int(lua_State* L, int index) { return ToInt(lua_tonumber(L, index)); }
inline double Number(lua_State* L, int index) { return lua_tonumber(L, index); }
inline bool Bool(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
inline const char* Text(lua_State* L, int index) { return lua_tolstring(L, index, nullptr); }

inline int PushInt(lua_State* L, int32_t value)
{
    lua_pushinteger(L, value);
    return 1;
}
inline int PushNumber(lua_State* L, double value)
{
    lua_pushnumber(L, value);
    return 1;
}
inline int PushBool(lua_State* L, bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}
inline int PushText(lua_State* L, const char* text)
{
    lua_pushstring(L, text ? text : "");
    return 1;
}
inline int PushNil(lua_State* L)
{
    lua_pushnil(L);
    return 1;
}

struct IntField {
    const char* key;
    int32_t value;
};
// A new table filled through ILuaHelper::SetTableInteger, one call per key. Without the helper it pushes
// nothing and answers 0, like any Lua function whose host component is missing.
int PushIntTable(lua_State* L, ILuaHelper* helper, std::initializer_list<IntField> fields);

} // namespace lua

} // namespace gw

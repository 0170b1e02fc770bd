/*
 * Does the work behind the interface helpers: property commands that own their text, callback
 * records written at byte offsets, bounded text copies, and numbers passed to and from Lua. A
 * command's text is either one shared empty string or a heap copy, and after construction it
 * changes only through SetText, which the destructor and both fill functions also use. Lengths and
 * counts are cut to the room available before anything is written, and the terminator is counted
 * in that room.
 */
#include "Ui.h"

#include <algorithm>
#include <cmath>
#include <limits>

// ---- UiCommand ----

static const char g_emptyCommandText[1] = "";

UiCommand::UiCommand() : cmd(10), param(0), value(-1.0), text(g_emptyCommandText) {}

UiCommand::UiCommand(double commandValue) : cmd(53), param(0), value(commandValue), text(g_emptyCommandText) {}

UiCommand::~UiCommand() { SetText(nullptr); }

void UiCommand::SetText(const char* newText)
{
    if (text != g_emptyCommandText)
        delete[] text;
    // Set before the allocation, so a failed new leaves a valid empty text rather than a pointer
    // to freed memory.
    text = g_emptyCommandText;
    if (newText && *newText) {
        const size_t n = std::strlen(newText);
        char* copy = new (std::nothrow) char[n + 1];
        if (copy) {
            std::memcpy(copy, newText, n + 1);
            text = copy;
        }
    }
}

// Works on an already constructed command: SetText looks at the old text and may delete it.
void InitUiCommand(UiCommand& command)
{
    command.cmd = 10;
    command.param = 0;
    command.value = -1.0;
    command.SetText(nullptr);
}

void MakeUiCommand(UiCommand& command, double value)
{
    command.cmd = 53;
    command.param = 0;
    command.value = value;
    command.SetText(nullptr);
}

extern "C" int GW_CDECL IgnoreUiEvent(void*, IUiControl*) { return 0; }

namespace gw {

void UiRecord::AnswerCellQuery(bool draggable, bool flag1c)
{
    SetByte(UiRec::QueryAnswered, 1);
    SetByte(UiRec::QueryDraggable, draggable ? 1 : 0);
    SetByte(UiRec::QueryAnswer1c, flag1c ? 1 : 0);
}

int AnswerCursorQuery(void* record, IGameUI* ui, const char* cursorName)
{
    if (!record || !ui || !cursorName)
        return 0;
    UiRecord(record).SetByte(0, 1);
    ui->AnswerCursorQuery(cursorName);
    return 1;
}

bool UiRecord::WriteTooltip(const char* text) { return WriteTooltipAtMost(text, UiRec::TooltipArea); }

bool UiRecord::WriteTooltipAtMost(const char* text, int most)
{
    if (!m_bytes || !text || most <= 0)
        return false;
    const size_t bound = static_cast<size_t>(std::min(most, static_cast<int>(UiRec::TooltipArea))) - 1;
    size_t n = 0;
    while (n < bound && text[n] != '\0')
        ++n;
    std::memcpy(m_bytes + UiRec::TooltipText, text, n);
    m_bytes[UiRec::TooltipText + n] = '\0';
    return true;
}

void CopyText(char* out, int size, const char* text)
{
    if (!out || size <= 0)
        return;
    int n = 0;
    if (text) {
        const int room = size - 1;
        while (n < room && text[n] != '\0') {
            // A lead byte right before the terminator counts as a single byte, so the scan never
            // steps over the end of the text. With size 4 and two double-byte characters, room is
            // 3: the first takes n to 2, the second would need 4, so 2 bytes are copied.
            const bool lead = static_cast<unsigned char>(text[n]) >= 0x81;
            if (lead && text[n + 1] != '\0') {
                if (n + 2 > room)
                    break;
                n += 2;
            } else {
                ++n;
            }
        }
        std::memcpy(out, text, static_cast<size_t>(n));
    }
    out[n] = '\0';
}

void UiRecord::WriteTreePath(const int32_t* ids, int count)
{
    if (!m_bytes)
        return;
    if (count < 0 || !ids)
        count = 0;
    if (count > UiRec::PathMaxIds)
        count = UiRec::PathMaxIds;
    for (int i = 0; i < count; ++i)
        SetInt(UiRec::PathIds + 4 * i, ids[i]);
    // The stored count includes the terminator: 3 ids put -1 at index 3 and store 4.
    SetInt(UiRec::PathIds + 4 * count, -1);
    SetInt(UiRec::PathCount, count + 1);
}

namespace lua {

int32_t ToInt(double number)
{
    // NaN goes first because it fails both range tests below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(number))
        return 0;
    if (number >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (number <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(number); // truncates toward zero
}

int PushIntTable(lua_State* L, ILuaHelper* helper, std::initializer_list<IntField> fields)
{
    if (!helper)
        return 0;
    lua_createtable(L, 0, static_cast<int>(fields.size()));
    for (const IntField& f : fields)
        helper->SetTableInteger(L, f.key, f.value, -1);
    return 1;
}

} // namespace lua
} // namespace gw

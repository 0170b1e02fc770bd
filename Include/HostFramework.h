// The host's user-interface services as the modules call them. Components found by name through
// IServiceHub::FindObject begin with the seventeen IModule operations unless marked "converted": those
// have their service interface as the object's first base and IModule as its second, and the module
// steps from the IModule part back to the service interface (ServiceBeforeModule).
#pragma once

#include "kernel.h"

extern "C" {
#include <lua.h>
}

class IUiControl;
class ILuaHelper;

// A user-interface callback: the host's record, and for kinds 22, 26 and 27 the control.
// Answers 1 when the module handled the call.
extern "C" typedef int(GW_CDECL* UiCallback)(void* record, IUiControl* control);

// The property record passed to a control. It owns its text.
struct UiCommand {
    int32_t cmd;
    int32_t param;
    double value;
    const char* text; // never null; owned unless it is the shared empty text

    UiCommand();
    explicit UiCommand(double commandValue);
    UiCommand(const UiCommand&) = delete;
    UiCommand& operator=(const UiCommand&) = delete;
    ~UiCommand();
    void SetText(const char* newText);
};
static_assert(offsetof(UiCommand, value) == 8);

// Default command: cmd 10, param 0, value -1.0, empty text.
void InitUiCommand(UiCommand& command);
// cmd 53, param 0, the given value, empty text.
void MakeUiCommand(UiCommand& command, double value);

class IGameUI : public IModule {
public:
    // Dotted control path; may answer null.
    virtual IUiControl* GW_THISCALL FindControl(const char* path) = 0;
    // The host runs the script function the script-event table names for the id, with the formatted
    // text as its argument list ("" for none). Variable arguments: cdecl.
    virtual void RaiseScriptEvent(int eventId, const char* format, ...) = 0;
    // Control id 0 registers for every control.
    virtual void GW_THISCALL RegisterUiCallback(int kind, UiCallback callback, int moduleId, int controlId, int a,
                                                int b, int c) = 0;
    // Ends every callback and Lua function registered under the module id.
    virtual void GW_THISCALL UnregisterCallbacks(int moduleId) = 0;
    virtual void GW_THISCALL SetCursor(const char* cursorName) = 0;
    virtual void GW_THISCALL UpdatePointer() = 0;
    virtual void GW_THISCALL RegisterLuaFunction(const char* name, lua_CFunction function, int moduleId) = 0;
    virtual ILuaHelper* GW_THISCALL GetLuaHelper() = 0;
    // Only inside a cursor-query callback.
    virtual void GW_THISCALL AnswerCursorQuery(const char* cursorName) = 0;
    // Answered later through a dialog-answer callback whose third field is the box id.
    virtual void GW_THISCALL ShowMessageBox(const char* text, const char* caption, int style, int a, int boxId,
                                            int b, int c, int d, const char* boxName) = 0;
};

class IUiControl {
public:
    virtual int GW_THISCALL GetId() = 0;
    virtual void GW_THISCALL GetPosition(int out[2]) = 0;
    // Answers a pointer to {x, y, width, height}.
    virtual int* GW_THISCALL GetRect(int out[4]) = 0;
    virtual float GW_THISCALL QueryFloatA() = 0;
    virtual float GW_THISCALL QueryFloatB() = 0;
    virtual void GW_THISCALL SetProperty(const UiCommand* command) = 0;
    // The answer comes back in the record's value.
    virtual void GW_THISCALL GetProperty(UiCommand* command) = 0;
};

class ILuaHelper : public IModule {
public:
    // key = value in the table at the stack index (the modules pass -1).
    virtual void GW_THISCALL SetTableInteger(lua_State* L, const char* key, int value, int index) = 0;
};

class IRemindSystem : public IModule {
public:
    // 13 for HP or 14 for MP; a number rises over the actor.
    virtual void GW_THISCALL ShowFloatingNumber(int kind, int a, int amount, int* screenPos, void* actor, int b) = 0;
    // The client's text of that number; some numbers are confirmation boxes answered by 3900/2.
    virtual void GW_THISCALL ShowMessage(int messageNumber, int a) = 0;
    // With message number 53000 the formatted text itself is shown. Variable arguments: cdecl.
    virtual void ShowFormattedMessage(int style, int messageNumber, const char* format, ...) = 0;
};

class IInfoSystem : public IModule {
public:
    // A tip text; always one text and no arguments.
    virtual void ShowText(const char* format, ...) = 0;
    virtual void ShowTextEx(int style, const char* format, ...) = 0;
    // The record of the player being inspected (InspectedPlayerRecord), or null.
    virtual void* GW_THISCALL GetInspectedPlayer() = 0;
    // Answered by 3100/5, 3100/7 and 3100/8 with p0 = box id.
    virtual void GW_THISCALL ShowChoiceBox(const char* text, const char* option1, const char* option2,
                                           int boxId) = 0;
};

class IEffect {
public:
    virtual void GW_THISCALL Release() = 0;
};

// Reached from a new IEffect through AsEffectFunc (null when the effect lacks it).
class IEffectFunc {
public:
    virtual void GW_THISCALL Prepare() = 0;
};

// The same effect seen as IEffectFunc; null for a null effect, one that lacks it, or one without run-time
// type information (read in the host compiler's format, as AsEquipItem does).
#if defined(_WIN32)
IEffectFunc* AsEffectFunc(IEffect* effect); // common/HostCast.cpp
#else
inline IEffectFunc* AsEffectFunc(IEffect* effect) { return effect ? dynamic_cast<IEffectFunc*>(effect) : nullptr; }
#endif

// A screen effect made by IEffectMgr::CreateEffectAt and kept for the module's life: the effect has no
// release, so a module makes one and keeps it.
class IScreenEffect {
public:
    // Screen point of the next Draw.
    virtual void GW_THISCALL SetPosition(int x, int y) = 0;
    // Passed through unchanged from the module's own operation (nothing in the library calls it).
    virtual void GW_THISCALL Update(int value) = 0;
    virtual void GW_THISCALL Draw() = 0;
};

// Converted.
class IEffectMgr {
public:
    // The caller owns the answer and releases it with IEffect::Release.
    virtual IEffect* GW_THISCALL CreateEffect(const char* effectFile, int a, int loops, float b, int c,
                                              int d) = 0;
    virtual IScreenEffect* GW_THISCALL CreateEffectAt(const char* effectFile, int position[2], int a, int b,
                                                      unsigned int c) = 0;
    // Starts the effect; answers a handle.
    virtual int GW_THISCALL PlayEffect(IEffect* effect, int a, int b, int c) = 0;
    virtual void GW_THISCALL StopEffect(int handle) = 0;
    // Draws the running effect at that point; called from cell-draw callbacks.
    virtual void GW_THISCALL DrawEffect(int handle, int x, int y) = 0;
};

class IRenderer : public IModule {
public:
    virtual void GW_THISCALL EndClip() = 0;
    virtual void GW_THISCALL BeginClip(int x, int y, int width, int height) = 0;
    virtual void GW_THISCALL DrawText(int x, int y, int width, int height, const char* text, int size, int a,
                                      unsigned int argb, int alignment) = 0;
};

class IImage {
public:
    virtual int GW_THISCALL GetWidth() = 0;
    virtual int GW_THISCALL GetHeight() = 0;
    virtual int GW_THISCALL GetFrameCount() = 0;
    virtual void GW_THISCALL DrawTinted(int x, int y, unsigned int argb, int a) = 0;
    virtual void GW_THISCALL DrawFrame(int x, int y, int frame) = 0;
    virtual void GW_THISCALL Release() = 0;
    virtual void GW_THISCALL DrawFrameEx(int x, int y, int frame, int flags, unsigned int argb) = 0;
};

// Converted.
class IClock {
public:
    virtual uint32_t GW_THISCALL GetMilliseconds() = 0;
};

// The one function imported from the client's image library.
extern "C" IImage* GW_CDECL CreateIImageByPath(IRenderer* renderer, const char* resourcePath, int a, int b, int c);

// A component whose interface begins with the IModule operations: the IModule part the hub answers is where
// that interface starts, so the pointer is taken as the host hands it (no cast through type information).
template <class S>
S* ComponentAtModule(IModule* module)
{
    return reinterpret_cast<S*>(module);
}

// The service interface of a converted component: one pointer before its IModule part. Null stays null.
template <class S>
S* ServiceBeforeModule(IModule* module)
{
    if (!module)
        return nullptr;
    return reinterpret_cast<S*>(reinterpret_cast<unsigned char*>(module) - sizeof(void*));
}

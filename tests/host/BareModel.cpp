// A client's actor model built without run-time type information (compiled with -fno-rtti, see
// tests/CMakeLists.txt): its vtables carry none, so nothing tells where its second interface is. The contract
// headers cannot be compiled that way (their Linux conversions are dynamic_casts), so the model is declared
// here in the shape of the contract: the model's ten operations first, then a second interface with the
// attach point's one operation.
#include <cstdint>

namespace th {

namespace {

int g_socketCalls = 0;

class ModelOperations {
public:
    virtual void SetPosition(int, int) {}
    virtual const int32_t* GetPosition() { return nullptr; }
    virtual void SetSceneFlag(int) {}
    virtual void GetExtent(int out[4], int) { out[0] = out[1] = out[2] = out[3] = 0; }
    virtual void SetRotation(float) {}
    virtual float GetRotation() { return 0; }
    virtual void Render(int, int, int, int, float) {}
    virtual void SetBaseAppearance(int, int) {}
    virtual void PutOnItem(const unsigned char*, int, int, int) {}
    virtual void ResetPart(int, int) {}
};

class Socket {
public:
    virtual int SocketPoint(int, int slot, int, int)
    {
        ++g_socketCalls;
        return 7000 + slot;
    }
};

class BareSocketModel : public ModelOperations, public Socket {};

BareSocketModel g_bareModel;

} // namespace

void* BareModelObject() { return &g_bareModel; }
int BareModelSocketCalls() { return g_socketCalls; }

} // namespace th

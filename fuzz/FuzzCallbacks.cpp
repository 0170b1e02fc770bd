// Fuzz target: user-interface callback records of every registered kind with fuzzed fields.
#include "FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fz::Input in(data, size);
    fz::World w(in, false);
    for (int move = 0; move < 48 && in.More(); ++move)
        in.Pick(5) < 3 ? w.InvokeCallback(in) : w.AnyMove(in);
    w.host.UnloadUi();
    return 0;
}

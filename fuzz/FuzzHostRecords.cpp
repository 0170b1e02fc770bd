// Fuzz target: item records, templates and data-table rows of any bytes, and host objects answering any value, under every move.
#include "FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fz::Input in(data, size);
    fz::World w(in, true);
    for (int move = 0; move < 48 && in.More(); ++move)
        w.AnyMove(in);
    w.host.UnloadUi();
    return 0;
}

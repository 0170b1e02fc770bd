// Fuzz target: server messages 2700/3, 8, 15, 22 and 121 with payloads of any length, in the states the other moves reach (open dialogs, animations under way, pick modes armed).
#include "FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fz::Input in(data, size);
    fz::World w(in, false);
    for (int move = 0; move < 48 && in.More(); ++move)
        switch (in.Pick(5)) {
        case 0:
        case 1: w.ServerMessage(in); break;
        case 2: w.AnswerRequest(in); break;
        default: w.AnyMove(in); break;
        }
    w.host.UnloadUi();
    return 0;
}

// What a player does in a dialog, handed to the module as the host hands it: the callback records, the drag,
// the right-click, the answer to a dialog box and the Lua calls every module's session makes the same way.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "TestHost.h"

namespace th {

// A zeroed callback record (0x1100 bytes, room for the tooltip area) with int32 values at the given offsets.
std::vector<unsigned char> CallbackRecord(std::initializer_list<std::pair<int, int>> ints);

// The record of a draw of cell `cell` of a control, at (x, y) with the given size.
std::vector<unsigned char> CellDrawRecord(int control, int cell, int x, int y, int width, int height);
// Drags cell fromCell of fromControl onto cell toCell of toControl: the drop callback of the target control.
int DropCell(Host& host, int fromControl, int fromCell, int toControl, int toCell);
// A right-click on a cell of a control.
int UseCell(Host& host, int control, int cell);
// The player's answer (button 1) to the dialog box boxId.
int AnswerBox(Host& host, int boxId);
// Calls a registered Lua function with number arguments.
int CallLua(Host& host, const std::string& name, const std::vector<double>& args);
// The arguments of every script event id raised so far, in order.
std::vector<std::string> EventArgs(const Host& host, int id);
// Sets the size and frame count the host's image library gives images made from path, and those already made.
void SetImageShape(const std::string& path, int width, int height, int frames);
// Draws the animation controls once (the glow, 58, then the animation, 57) and lists what the given images drew
// meanwhile, as "image:frame@x,y" separated by spaces (image: the index in the list).
std::string DrawAnimationFrame(Host& host, const std::vector<Image*>& images, UiControl* glow, UiControl* animation);
// The (container, cell) a display copy in cell of the grid shows; {-1, -1} where the cell holds none.
std::pair<int, int> DisplaySource(ItemContainer& grid, int cell);

} // namespace th

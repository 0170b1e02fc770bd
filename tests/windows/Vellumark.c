/* The client's image library for the Windows test run: the library imports CreateIImageByPath from it, and the
 * test program points it at the Microsoft-ABI fixture's image maker. */
#include <stddef.h>

typedef void* (*ImageMaker)(void* renderer, const char* path, int a, int b, int c);
static ImageMaker g_maker = NULL;

__declspec(dllexport) void VellumarkSetFactory(ImageMaker maker) { g_maker = maker; }

__declspec(dllexport) void* CreateIImageByPath(void* renderer, const char* path, int a, int b, int c)
{
    return g_maker ? g_maker(renderer, path, a, b, c) : NULL;
}

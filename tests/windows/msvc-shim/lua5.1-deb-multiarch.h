/*
 * Names a 32-bit x86 Windows MSVC target as the multiarch triplet.
 */
#ifndef _LUA_DEB_MULTIARCH_
#define _LUA_DEB_MULTIARCH_
#define DEB_HOST_MULTIARCH "i686-pc-windows-msvc"
#endif

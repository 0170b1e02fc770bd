// The order in which the library's static data is built before the library entry runs, and destroyed in
// the reverse order at unload. The linker decides the order of translation units (and the two platforms
// walk it in opposite directions), so a namespace-scope object with a dynamic initialiser that must come
// before or after others names its stage. The stage goes on objects of class type: a table of texts is a
// struct whose constructor fills it (as the colour-code table in StaticData.cpp):
//
//   struct ComposeImages { const char* paths[4]; ComposeImages(); };
//   GW_STATIC_STAGE(GW_STAGE_COMPOSE_TABLES) const ComposeImages g_composeImages;
//
// Stages, in building order:
//   GW_STAGE_SHARED_SERVICES    the assertion stream, then the message log (its client.log check)
//   GW_STAGE_SCRIPT_EVENTS      the script-event table
//   GW_STAGE_COMPOSE_TABLES     the static image paths and texts of gem compose
//   GW_STAGE_EMBROIDERY_TABLES  the static image paths and texts of embroidery
//   GW_STAGE_COLOUR_CODES       the colour-code table
//   GW_STAGE_REFINE_DATA        the static data of refine
//   GW_STAGE_CAPABILITY_DATA    the static data of fighting capability
// Objects of one stage in one file are built in the order they are defined; objects that name no stage are
// built after every stage. The unscrambler's cache is built at its first use, so it takes the place of the
// first stage that decodes a text.
#pragma once

#define GW_STAGE_SHARED_SERVICES 1100
#define GW_STAGE_SCRIPT_EVENTS 1200
#define GW_STAGE_COMPOSE_TABLES 1300
#define GW_STAGE_EMBROIDERY_TABLES 1310
#define GW_STAGE_COLOUR_CODES 1400
#define GW_STAGE_REFINE_DATA 1500
#define GW_STAGE_CAPABILITY_DATA 1510

#define GW_STATIC_STAGE(stage) [[gnu::init_priority(stage)]]

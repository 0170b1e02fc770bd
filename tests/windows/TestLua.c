/* A small stand-in for the client's lua5.1.dll in the Windows test run (no Lua for Windows is on this
 * machine): the Lua 5.1 C functions the library imports, over one value stack with numbers, strings,
 * booleans and tables. The Linux tests use the real Lua 5.1; this only lets the Windows run call the
 * library's Lua functions through the DLL's real imports. */
#include <stdlib.h>
#include <string.h>

/* Every call works on a lua_State whose stack of tagged Values holds the arguments and results. At
   turns a Lua index into a slot, Push adds on top, and lua_settop drops values. Tables are heap
   objects holding an unsorted list of pairs, which Set and Get search from the front with Same.
   Copying a Value copies its text and table pointers, so a stack slot and a table entry can share
   one string or table, and popping frees neither. */
#define LUA_TNIL 0
#define LUA_TBOOLEAN 1
#define LUA_TLIGHTUSERDATA 2
#define LUA_TNUMBER 3
#define LUA_TSTRING 4
#define LUA_TTABLE 5
#define LUA_TNONE (-1)
#define STACK 256

typedef double lua_Number;
typedef ptrdiff_t lua_Integer;

typedef struct Table Table;
typedef struct {
    /* A LUA_T tag that says which of the fields below counts; booleans use number, as 0 or 1. */
    int type;
    lua_Number number;
    char* text; /* owned copy */
    size_t length;
    Table* table;
} Value;

typedef struct {
    Value key, value;
} Pair;

struct Table {
    Pair* pairs;
    int count, capacity;
};

typedef struct lua_State {
    Value stack[STACK];
    int top;
} lua_State;

#define EXPORT __declspec(dllexport)

static Value g_nil = {LUA_TNIL, 0, NULL, 0, NULL};

/* Positive indices count from the bottom starting at 1, negative ones from the top: with top 3,
   both 3 and -1 give slot 2. Index 0 or one outside the used slots gives NULL, which callers treat
   as no value. */
static Value* At(lua_State* L, int index)
{
    int i = index > 0 ? index - 1 : L->top + index;
    if (index == 0 || i < 0 || i >= L->top)
        return NULL;
    return &L->stack[i];
}

/* With all 256 slots in use the value is dropped and top stays. */
static void Push(lua_State* L, Value v)
{
    if (L->top < STACK)
        L->stack[L->top++] = v;
}

static Value Text(const char* s, size_t n)
{
    /* The extra byte ends the text for C callers, while length lets it hold zero bytes inside. */
    Value v = g_nil;
    v.type = LUA_TSTRING;
    v.text = (char*)malloc(n + 1);
    if (v.text) {
        memcpy(v.text, s, n);
        v.text[n] = '\0';
    }
    v.length = n;
    return v;
}

static int Same(const Value* a, const Value* b)
{
    if (a->type != b->type)
        return 0;
    switch (a->type) {
    case LUA_TNUMBER: return a->number == b->number;
    case LUA_TSTRING: return a->length == b->length && memcmp(a->text, b->text, a->length) == 0;
    case LUA_TTABLE: return a->table == b->table;
    case LUA_TBOOLEAN: return a->number == b->number;
    /* Nil matches nothing, not even nil, so looking up a nil key gives nil. */
    default: return 0;
    }
}

static void Set(Table* t, Value key, Value value)
{
    for (int i = 0; i < t->count; ++i)
        if (Same(&t->pairs[i].key, &key)) {
            t->pairs[i].value = value;
            return;
        }
    /* Capacity goes 0, 8, 16, 32; the pointer is replaced only once realloc has succeeded, so the
       old pairs stay valid otherwise. */
    if (t->count == t->capacity) {
        int capacity = t->capacity ? t->capacity * 2 : 8;
        Pair* pairs = (Pair*)realloc(t->pairs, (size_t)capacity * sizeof(Pair));
        if (!pairs)
            return;
        t->pairs = pairs;
        t->capacity = capacity;
    }
    t->pairs[t->count].key = key;
    t->pairs[t->count++].value = value;
}

static Value Get(Table* t, const Value* key)
{
    for (int i = 0; t && i < t->count; ++i)
        if (Same(&t->pairs[i].key, key))
            return t->pairs[i].value;
    return g_nil;
}

/* Zeroed memory is a ready state: top is 0 and every slot has type LUA_TNIL, which is 0. */
EXPORT lua_State* gwtest_newstate(void) { return (lua_State*)calloc(1, sizeof(lua_State)); }
EXPORT void gwtest_close(lua_State* L) { free(L); }

EXPORT int lua_gettop(lua_State* L) { return L->top; }
EXPORT void lua_settop(lua_State* L, int index)
{
    if (index >= 0) {
        while (L->top < index && L->top < STACK)
            L->stack[L->top++] = g_nil;
        if (index < L->top)
            L->top = index;
    } else if (L->top + index + 1 >= 0) {
        /* A negative index names the new top element, so -1 changes nothing and -3 removes two:
           top 5 becomes 3. */
        L->top += index + 1;
    }
}
EXPORT void lua_pushvalue(lua_State* L, int index)
{
    Value* v = At(L, index);
    Push(L, v ? *v : g_nil);
}
EXPORT int lua_type(lua_State* L, int index)
{
    Value* v = At(L, index);
    return v ? v->type : LUA_TNONE;
}
EXPORT const char* lua_typename(lua_State* L, int type)
{
    (void)L;
    static const char* const names[] = {"nil", "boolean", "userdata", "number", "string", "table"};
    return type >= 0 && type <= 5 ? names[type] : "no value";
}
EXPORT int lua_isnumber(lua_State* L, int index)
{
    Value* v = At(L, index);
    /* Strings are not converted, so "12" is not a number here, unlike in real Lua. */
    return v && v->type == LUA_TNUMBER;
}
EXPORT int lua_isstring(lua_State* L, int index)
{
    Value* v = At(L, index);
    return v && (v->type == LUA_TSTRING || v->type == LUA_TNUMBER);
}
EXPORT lua_Number lua_tonumber(lua_State* L, int index)
{
    Value* v = At(L, index);
    return v && v->type == LUA_TNUMBER ? v->number : 0;
}
EXPORT lua_Integer lua_tointeger(lua_State* L, int index) { return (lua_Integer)lua_tonumber(L, index); }
EXPORT int lua_toboolean(lua_State* L, int index)
{
    Value* v = At(L, index);
    /* Only nil, false and an absent slot are false; the number 0 and an empty string are true. */
    return v && v->type != LUA_TNIL && !(v->type == LUA_TBOOLEAN && v->number == 0);
}
EXPORT const char* lua_tolstring(lua_State* L, int index, size_t* length)
{
    Value* v = At(L, index);
    if (!v || v->type != LUA_TSTRING) {
        if (length)
            *length = 0;
        return NULL;
    }
    if (length)
        *length = v->length;
    return v->text;
}
EXPORT size_t lua_objlen(lua_State* L, int index)
{
    Value* v = At(L, index);
    return v && v->type == LUA_TSTRING ? v->length : 0;
}
EXPORT void* lua_touserdata(lua_State* L, int index)
{
    (void)L;
    (void)index;
    return NULL;
}
EXPORT void lua_pushnil(lua_State* L) { Push(L, g_nil); }
EXPORT void lua_pushnumber(lua_State* L, lua_Number n)
{
    Value v = g_nil;
    v.type = LUA_TNUMBER;
    v.number = n;
    Push(L, v);
}
EXPORT void lua_pushinteger(lua_State* L, lua_Integer n) { lua_pushnumber(L, (lua_Number)n); }
EXPORT void lua_pushlstring(lua_State* L, const char* s, size_t n) { Push(L, Text(s ? s : "", s ? n : 0)); }
EXPORT void lua_pushstring(lua_State* L, const char* s)
{
    if (s)
        Push(L, Text(s, strlen(s)));
    else
        Push(L, g_nil);
}
EXPORT void lua_pushboolean(lua_State* L, int b)
{
    Value v = g_nil;
    v.type = LUA_TBOOLEAN;
    v.number = b != 0;
    Push(L, v);
}
EXPORT void lua_createtable(lua_State* L, int narr, int nrec)
{
    (void)narr;
    (void)nrec;
    Value v = g_nil;
    v.type = LUA_TTABLE;
    v.table = (Table*)calloc(1, sizeof(Table));
    Push(L, v);
}
static Table* TableAt(lua_State* L, int index)
{
    Value* v = At(L, index);
    return v && v->type == LUA_TTABLE ? v->table : NULL;
}
EXPORT void lua_settable(lua_State* L, int index)
{
    /* The table is found while key and value are still on the stack, so a negative index must
       count them: a table just below them is -3. */
    Table* t = TableAt(L, index);
    if (L->top >= 2 && t)
        Set(t, L->stack[L->top - 2], L->stack[L->top - 1]);
    lua_settop(L, -3);
}
EXPORT void lua_rawset(lua_State* L, int index) { lua_settable(L, index); }
EXPORT void lua_setfield(lua_State* L, int index, const char* key)
{
    Table* t = TableAt(L, index);
    if (L->top >= 1 && t && key)
        Set(t, Text(key, strlen(key)), L->stack[L->top - 1]);
    lua_settop(L, -2);
}
EXPORT void lua_rawseti(lua_State* L, int index, int n)
{
    Table* t = TableAt(L, index);
    Value key = g_nil;
    key.type = LUA_TNUMBER;
    key.number = n;
    if (L->top >= 1 && t)
        Set(t, key, L->stack[L->top - 1]);
    lua_settop(L, -2);
}
EXPORT void lua_gettable(lua_State* L, int index)
{
    Table* t = TableAt(L, index);
    /* The key is read before it is popped, and the result then takes its place. */
    Value v = L->top >= 1 && t ? Get(t, &L->stack[L->top - 1]) : g_nil;
    lua_settop(L, -2);
    Push(L, v);
}
EXPORT void lua_getfield(lua_State* L, int index, const char* key)
{
    Table* t = TableAt(L, index);
    Value k = Text(key ? key : "", key ? strlen(key) : 0);
    Push(L, t ? Get(t, &k) : g_nil);
    /* Get compares with the key but returns only the stored value, so this temporary text can go;
       lua_setfield must keep its own, since the table holds it. */
    free(k.text);
}

// The class binder's construction by call: a constructor that raises leaves nothing behind.
#include "luatest.h"

#include "commonlua/luna.h"

namespace {

int g_alive = 0;

// Raises from its constructor when its first argument is not a number.
struct Picky {
    static const char className[];
    static const Luna<Picky>::RegType methods[];
    explicit Picky(lua_State* L) : value(luaL_checknumber(L, 1)), count(lua_gettop(L)) { g_alive++; }
    ~Picky() { g_alive--; }
    int Value(lua_State* L) {
        lua_pushnumber(L, value);
        lua_pushnumber(L, count);
        return 2;
    }
    double value;
    int count;
};
const char Picky::className[] = "Picky";
const Luna<Picky>::RegType Picky::methods[] = {{"Value", &Picky::Value}, {nullptr, nullptr}};

// The number of entries in the registry's array part, where luaL_ref keeps its references.
int References(lua_State* L) {
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        n += lua_type(L, -2) == LUA_TNUMBER;
        lua_pop(L, 1);
    }
    return n;
}

}  // namespace

TEST_F(LuaTest, AFailedConstructorKeepsNoReference) {
    Luna<Picky>::Register(L);
    lua_settop(L, 0);
    g_alive = 0;
    // A working construction sees its own arguments only.
    EXPECT_EQ(Eval("local p = Picky(5, 'a', 'b') local v, n = p:Value() return v .. ' ' .. n"), "5 3");
    Run("collectgarbage('collect')");
    const int before = References(L);
    for (int i = 0; i < 50; i++)
        EXPECT_NE(Eval("return Picky('no')").find("number expected"), std::string::npos);
    Run("collectgarbage('collect')");
    EXPECT_EQ(References(L), before);
    EXPECT_EQ(g_alive, 0);  // nothing half-made was destroyed, nothing made stays alive
    EXPECT_EQ(Eval("return Picky(7):Value()"), "7");
    Run("collectgarbage('collect')");
    EXPECT_EQ(g_alive, 0);
}

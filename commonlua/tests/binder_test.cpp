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

// A finalised instance can be reached again: a finaliser of another object that stores it
// (the second collection runs it; the instance's own __gc has run by then), or its __gc called
// by hand through debug.getmetatable. Every method, the arithmetic metamethods included, then
// refuses it with a Lua error instead of using the destroyed object.
TEST_F(LuaTest, ADestroyedInstanceRefusesEveryMethod) {
    struct Case {
        const char* make;    // an expression making an instance
        const char* method;  // a call on `o` that works on a live instance
        const char* name;
    };
    const Case cases[] = {
        {"EventBuffer()", "o:BeginWrite() o:PutBool(true) o:EndWrite()", "EventBuffer"},
        {"Timer()", "o:SetTimeout(1000, function() end) o:Kill()", "Timer"},
        {"gvector(1, 2, 3)", "local _ = o:x() + (o + gvector(1, 1, 1)):y() + (-o):z()", "gvector"},
        {"gvector(1, 2, 3)", "local _ = gvector(1, 1, 1) + o", "gvector"},
        {"quaternion(1, 0, 0, 0)", "local _ = o:w()", "quaternion"},
        {"TCPSocket()", "o:SetReadHandler(function() end) o:Disconnect()", "TCPSocket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        const std::string destroyed = std::string(c.name) + ": the object was destroyed";
        // Alive: the method works.
        EXPECT_EQ(Eval(std::string("local o = ") + c.make + " " + c.method + " return 'ok'"), "ok");
        // Destroyed by hand, then used: once for each method call form.
        const std::string byHand = std::string("local o = ") + c.make +
                                   " debug.getmetatable(o).__gc(o) " + c.method + " return 'ok'";
        std::string out = Eval(byHand);
        EXPECT_NE(out.find(destroyed), std::string::npos) << out;
        // A second __gc does nothing (the object is destroyed once).
        EXPECT_EQ(Eval(std::string("local o = ") + c.make +
                       " local gc = debug.getmetatable(o).__gc gc(o) gc(o) return tostring(o):match('^" +
                       c.name + " %(') ~= nil"),
                  "true");
        // Resurrected by another object's finaliser after its own __gc ran.
        Run(std::string("keep = nil do local o = ") + c.make +
            " local p = newproxy(true) getmetatable(p).__gc = function() keep = o end end "
            "collectgarbage('collect') collectgarbage('collect')");
        ASSERT_EQ(Eval("return type(keep)"), "userdata");
        out = Eval(std::string("local o = keep ") + c.method + " return 'ok'");
        EXPECT_NE(out.find(destroyed), std::string::npos) << out;
        Run("keep = nil collectgarbage('collect')");
    }
}

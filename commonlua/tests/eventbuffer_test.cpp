/*
 * Runs short Lua scripts against the EventBuffer binding and compares what they return or raise
 * with fixed text. Two tables of cases cover conversions and round trips, then refused table
 * indices, bit counts and argument types, with a fresh buffer for each script. A third test keeps
 * one buffer in Lua globals across many calls to show that refused input leaves it as it was. The
 * last one builds an EventBuf in C++ and pushes a copy into Lua. Round trips finish the Put calls
 * with EndWrite, rewind with BeginRead, and then call Get in the same order as Put.
 */
#include "luatest.h"

#include "commonlua/luaeventbuffer.h"
#include "zr/encode/encodebuffer.h"

// Quantized values are compared with the matching Quantize call, not with the input, because the
// coding loses precision: 3.14159 at 10 bits must equal QuantizeFloat's result and differ from
// 3.14159. Strings differ by route: the constructor keeps all 4 bytes of 'ab\0c', while PutString
// stops at the zero byte, so 'ab\0cd' reads back as 'ab' and 'next' follows directly.
TEST_F(LuaTest, EventBufferEdgeCases) {
    // ToString carries whole bytes only, so 11 bits come back from it as 2 bytes and 16 bits.
    // ToStringWH puts 4 header bytes in front, which makes 2 + 4 = 6 bytes and preserves the count
    // of 11.
    struct Case {
        const char* code;
        // Several results are joined into one string: "-2.512310" is the float -2.5, then 1, 2, 3
        // from the vector, then w = 1 and x = 0 from the quaternion.
        const char* expected;
    };
    // Narrow integers wrap: 70000 as UInt16 gives 70000 - 65536 = 4464, and 300 as UInt8 gives 44.
    // UInt32 stops 5000000000 at 4294967295 instead, and takes 'x' as 0 and 3.9 as 3. UInt64 -1
    // prints as 18446744073709551616 because a Lua number is a double, which rounds 2^64 - 1 up to
    // 2^64.
    const Case cases[] = {
        {"local b = EventBuffer() return b:GetByteLength() .. b:GetBitLength() .. tostring(b:IsEOF())", "00true"},
        // 11 bits: byte length 2, bit length 11; kept through ToStringWH / FromStringWH.
        {"local b = EventBuffer() b:BeginWrite() for i = 1, 11 do b:PutBool(i % 3 == 0) end b:EndWrite()"
         " local c = EventBuffer() c:FromStringWH(b:ToStringWH()) c:BeginRead() local bits = ''"
         " for i = 1, 11 do bits = bits .. (c:GetBool() and 1 or 0) end"
         " return b:GetByteLength() .. ',' .. b:GetBitLength() .. ',' .. c:GetByteLength() .. ',' .. c:GetBitLength()"
         " .. ',' .. bits .. ',' .. tostring(c:IsEOF()) .. ',' .. #b:ToStringWH()",
         "2,11,2,11,00100100100,true,6"},
        {"local b = EventBuffer() for i = 1, 11 do b:PutBool(true) end b:EndWrite()"
         " local s = b:ToString() local c = EventBuffer(s) return #s .. ',' .. c:GetBitLength()",
         "2,16"},
        {"local b = EventBuffer('ab\\0c') return b:GetByteLength() .. b:ToString():byte(3) .. b:ToString():sub(4)", "40c"},
        {"return EventBuffer(12):ToString()", "12"},
        {"return EventBuffer({}):GetByteLength()", "0"},
        {"local b = EventBuffer() b:PutUInt32(-1, 7) b:PutUInt32(5000000000, 7) b:PutUInt32('x', 7) b:PutUInt32(3.9, 7)"
         " b:EndWrite() b:BeginRead() return b:GetUInt32(7) .. ',' .. b:GetUInt32(7) .. ',' .. b:GetUInt32(7) .. ','"
         " .. b:GetUInt32(7)",
         "4294967295,4294967295,0,3"},
        {"local b = EventBuffer() b:PutUInt64(2^40 + 7, 3) b:PutUInt64(-1, 3) b:EndWrite() b:BeginRead()"
         " return string.format('%.0f,%.0f', b:GetUInt64(3), b:GetUInt64(3))",
         "1099511627783,18446744073709551616"},
        {"local b = EventBuffer() b:PutInt8(-3, 1) b:PutInt16(-300, 1) b:PutInt32(-70000, 1) b:PutUInt16(70000, 1)"
         " b:PutUInt8(300, 1) b:EndWrite() b:BeginRead()"
         " return b:GetInt8(1) .. ',' .. b:GetInt16(1) .. ',' .. b:GetInt32(1) .. ',' .. b:GetUInt16(1) .. ',' .. b:GetUInt8(1)",
         "-3,-300,-70000,4464,44"},
        {"local b = EventBuffer() b:PutString('ab\\0cd', 5) b:PutString('next', 5) b:EndWrite() b:BeginRead()"
         " return b:GetString(5) .. '|' .. b:GetString(5)",
         "ab|next"},
        {"local b = EventBuffer() local w = b:PutFloatQ(3.14159, 20, 10, true) b:EndWrite() b:BeginRead()"
         " local r = b:GetFloatQ(20, 10, true) return tostring(w == r and r == b:QuantizeFloat(3.14159, 10, true)"
         " and r ~= 3.14159)",
         "true"},
        {"local b = EventBuffer() b:PutFloat32(-2.5, 20) b:PutVector3f(gvector(1, 2, 3), 22)"
         " b:PutUnitQuat4f(quaternion(1, 0, 0, 0), 24) b:EndWrite() b:BeginRead() local f = b:GetFloat32(20)"
         " local v = b:GetVector3f(22) local q = b:GetUnitQuat4f(24) return f .. v:x() .. v:y() .. v:z() .. q:w() .. q:x()",
         "-2.512310"},
        {"local b = EventBuffer() local v = gvector(3, -4, 12) b:PutVectorQ3f(v, 22, 18) b:PutUnitQuatQ4f("
         "quaternion(0.5, 0.5, 0.5, 0.5), 19) b:EndWrite() b:BeginRead() local r = b:GetVectorQ3f(22, 18)"
         " local q = b:GetUnitQuatQ4f(19) local qv = b:QuantizeVector(v) local qq = b:QuantizeUnitQuat("
         "quaternion(0.5, 0.5, 0.5, 0.5)) return tostring(r:equal(qv) and q:equal(qq) and math.abs(r:length() - 13) < 0.2)",
         "true"},
        {"local b = EventBuffer() b:PutVectorQ3f(gvector(0, 0, 0), 22, 18) b:EndWrite() b:BeginRead()"
         " local r = b:GetVectorQ3f(22, 18) return r:length() .. tostring(b:IsEOF())",
         "0true"},
        {"local p = EventBuffer() p:PutUInt8(9, 0) p:PutBool(true) p:EndWrite() local b = EventBuffer()"
         " b:PutPacket(p, 13) b:EndWrite() b:BeginRead() local out = EventBuffer() local ok = b:GetPacket(out, 13)"
         " out:BeginRead() return tostring(ok) .. tostring(out:GetBitLength() == p:GetBitLength()) .. out:GetUInt8(0)"
         " .. tostring(out:GetBool()) .. tostring(b:IsEOF())",
         "truetrue9truetrue"},
        {"local a = EventBuffer() a:PutBool(true) a:EndWrite() local b = EventBuffer() b:PutBool(false) b:Concatenate(a)"
         " b:EndWrite() b:BeginRead() local r = tostring(b:GetBool()) .. tostring(b:GetBool()) .. b:GetBitLength()"
         " local c = EventBuffer() c:Copy(b) local d = EventBuffer() d:Copy(b)"
         " c:BeginWrite() c:PutUInt8(77, 4) c:Concatenate(c) c:PutPacket(c, 4) c:EndWrite()"
         " d:BeginWrite() d:PutUInt8(77, 4) local d1 = EventBuffer() d1:Copy(d) d:Concatenate(d1)"
         " local d2 = EventBuffer() d2:Copy(d) d:PutPacket(d2, 4) d:EndWrite()"
         " return r .. tostring(c:ToStringWH() == d:ToStringWH())",
         "falsetrue2true"},
        {"local a = EventBuffer('xyz') local b = EventBuffer() b:Copy(a) b:BeginRead() return b:ToString() .. b:GetReadPosition()",
         "xyz0"},
        {"local b = EventBuffer('A') b:BeginRead() b:GetBool() b:GetBool() return b:GetReadPosition()", "2"},
        {"local b = EventBuffer() b:BeginRead() return b:GetUInt8(0) .. tostring(b:GetPacket(EventBuffer(), 0))", "0false"},
    };
    for (const Case& c : cases) {
        // Declared outside the lambda because CaptureStdout returns the printed text, not the
        // script's result.
        std::string got;
        CaptureStdout([&] { got = Eval(c.code); });
        EXPECT_EQ(got, c.expected) << c.code;
    }
}

// Bad arguments must raise a Lua error that names the method and the argument, before anything is
// coded with them.
TEST_F(LuaTest, EventBufferChecksTablesAndBitCounts) {
    struct Case {
        const char* code;
        const char* message;
    };
    // In the PutVectorQ3f case 29 is still accepted as the float table, so the error is about the
    // second table, 31. Quantized floats refuse both 0 and 24 bits. A huge index such as 1e12 must
    // be reported as out of range too, not wrapped into a valid one.
    const Case cases[] = {
        {"b:PutUInt8(1, 31)", "bad argument #1 to 'PutUInt8' (code table out of range)"},
        {"b:PutUInt8(1, -1)", "bad argument #1 to 'PutUInt8' (code table out of range)"},
        {"b:PutFloat32(1, 30)", "bad argument #1 to 'PutFloat32' (code table out of range)"},
        {"b:GetFloatQ(30, 8, true)", "calling 'GetFloatQ' on bad self (code table out of range)"},
        {"b:PutVectorQ3f(gvector(1,2,3), 29, 31)", "bad argument #2 to 'PutVectorQ3f' (code table out of range)"},
        {"b:GetUInt32(1e12)", "calling 'GetUInt32' on bad self (code table out of range)"},
        {"b:PutFloatQ(1, 20, 0, true)", "bad argument #2 to 'PutFloatQ' (bit count out of range)"},
        {"b:PutFloatQ(1, 20, 24, false)", "bad argument #2 to 'PutFloatQ' (bit count out of range)"},
        {"b:PutUnitQuatQ4f(quaternion(1,0,0,0), 19, 9)", "bad argument #2 to 'PutUnitQuatQ4f' (bit count out of range)"},
        {"b:QuantizeVector(gvector(1,2,3), 8, 0)", "bad argument #2 to 'QuantizeVector' (bit count out of range)"},
        {"b:PutFloatQ(1, 20, 8)", "bad argument #3 to 'PutFloatQ' (boolean expected, got no value)"},
        {"b:PutUInt8('x', 0)", "calling 'PutUInt8' on bad self (number expected, got string)"},
        {"b:PutVector3f(quaternion(1,0,0,0), 0)", "calling 'PutVector3f' on bad self (gvector expected, got userdata)"},
        {"b:PutPacket(gvector(1,2,3), 0)", "calling 'PutPacket' on bad self (EventBuffer expected, got userdata)"},
        {"EventBuffer.GetBool(5)", "bad argument #1 to 'GetBool' (EventBuffer expected, got number)"},
    };
    // Inside a method the binder has removed self, so Lua's own argument numbering of a
    // method call counts one lower ("bad self" for the first argument after self).
    for (const Case& c : cases) {
        // The call sits inside a Lua function because Lua takes the method name in the message
        // from the calling code; handing the method straight to pcall would leave '?' there.
        // select(2, ...) drops pcall's status and keeps the message.
        const std::string got =
            Eval(std::string("local b = EventBuffer() return select(2, pcall(function() ") + c.code + " end))");
        // A substring search, since Lua puts the chunk name and line in front of the message.
        EXPECT_NE(got.find(c.message), std::string::npos) << c.code << " -> " << got;
    }
    // Floats at table 29 still fit (they also use table 30).
    EXPECT_EQ(Eval("local b = EventBuffer() b:PutFloat32(1.5, 29) b:EndWrite() b:BeginRead() return b:GetFloat32(29)"),
              "1.5");
}

TEST_F(LuaTest, InconsistentHeaderLeavesTheBufferUnchanged) {
    // b and pos are globals so that the later Eval calls can reach them. Reading one value first
    // moves the position off zero; otherwise a refused call that rewound the buffer would go
    // unnoticed. hdr writes the bit count as four bytes, lowest first, ahead of the data.
    Run("b = EventBuffer('keep') b:BeginRead() b:GetUInt8(0) pos = b:GetReadPosition()\n"
        "function hdr(bits, data) return string.char(bits % 256, math.floor(bits / 256) % 256, "
        "math.floor(bits / 65536) % 256, math.floor(bits / 16777216) % 256) .. data end");
    // The bit count, rounded up to bytes, must match the payload: 17 bits need 3 bytes but 'ab'
    // has 2, 8 bits need only 1, and 1 bit needs 1 but gets none. 'abc' is shorter than the header
    // itself. The huge counts probe 32-bit limits: 4294967295 + 7 would wrap to 6, and 2147483648
    // is negative as a signed int.
    for (const char* arg : {"''", "'abc'", "hdr(17, 'ab')", "hdr(8, 'ab')", "hdr(1, '')", "hdr(4294967295, 'ab')",
                            "hdr(2147483648, '')", "{}", "nil"}) {
        // FromStringWH refuses without raising, so the return in the same chunk still runs. The 4
        // bytes of 'keep' give the 32 bits.
        EXPECT_EQ(Eval(std::string("b:FromStringWH(") + arg +
                       ") return b:ToString() .. b:GetBitLength() .. ':' .. tostring(b:GetReadPosition() == pos)"),
                  "keep32:true")
            << arg;
    }
    // A header of zero bits with no data is consistent, so it is accepted and empties the buffer.
    // This has to come after the loop, which needs 'keep' intact.
    EXPECT_EQ(Eval("b:FromStringWH(hdr(0, '')) return b:GetByteLength() .. b:GetBitLength()"), "00");
    EXPECT_EQ(Eval("b:FromStringWH(hdr(9, 'ab')) return b:GetByteLength() .. ',' .. b:GetBitLength()"), "2,9");
}

TEST_F(LuaTest, PushEventBufferKeepsTheReadPosition) {
    EventBuf src(16);
    src.BeginWrite();
    src.PutUInt8(11, 0);
    src.PutUInt8(22, 0);
    src.PutBool(true);
    src.EndWrite();
    src.BeginRead();
    // Moves the read position past the first value before the push.
    EXPECT_EQ(src.GetUInt8(0), 11);
    PushEventBuffer(L, src);
    lua_setglobal(L, "pushed");
    // Reading resumes at 22, as 11 was consumed in C++. The bit length is asked of src, so the
    // test does not depend on how many bits the coding takes.
    EXPECT_EQ(Eval("return pushed:GetUInt8(0) .. tostring(pushed:GetBool()) .. pushed:GetBitLength()"),
              "22true" + std::to_string(src.GetBitLength()));
    // The copy is independent of the engine's buffer.
    src.BeginWrite();
    src.PutUInt8(99, 0);
    src.EndWrite();
    // BeginRead rewinds to the first value; 99 here would mean that both buffers share storage.
    EXPECT_EQ(Eval("pushed:BeginRead() return pushed:GetUInt8(0)"), "11");
}

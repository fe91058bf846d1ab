// The password proof and its parts (SHA-256, bcrypt, the salt check) against independent
// references, the server choice and the login messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "whxmnet/login.h"
#include "whxmnet/tests/protopeer.h"
#include "zr/utils/sha2.h"

using namespace whxm;

namespace {

std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof(b), "%02x", p[i]);
        s += b;
    }
    return s;
}

// Output of a python3 program run with Debian's interpreter, or empty when it fails.
std::string Python(const std::string& program) {
    std::string cmd = "/usr/bin/python3 -c '" + program + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof(buf), p)) out += buf;
    if (pclose(p) != 0) return "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool HavePythonBcrypt() { return Python("import bcrypt; print(1)") == "1"; }

}  // namespace

TEST(Sha256, StandardVectors) {
    struct {
        std::string in;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        uint8_t d[32];
        Sha256Digest(c.in.data(), static_cast<unsigned>(c.in.size()), d);
        EXPECT_EQ(Hex(d, 32), c.digest) << c.in.size();
    }
}

TEST(Bcrypt, PublishedVector) {
    char out[61];
    ASSERT_TRUE(BcryptHash("U*U", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.", out));
    EXPECT_STREQ(out, "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW");
}

TEST(Bcrypt, AgreesWithPythonBcrypt) {
    if (!HavePythonBcrypt()) GTEST_SKIP() << "/usr/bin/python3 with the bcrypt module is missing";
    const std::string long64(64, 'k');
    struct {
        std::string password, salt;
    } cases[] = {
        {"hunter2", "$2a$04$abcdefghijklmnopqrstuu"},
        {"", "$2b$05$CCCCCCCCCCCCCCCCCCCCC."},
        {long64, "$2y$04$0123456789./ABCDEFGHIO"},
    };
    for (const auto& c : cases) {
        char out[61];
        ASSERT_TRUE(BcryptHash(c.password.c_str(), c.salt.c_str(), out)) << c.salt;
        const std::string want =
            Python("import bcrypt; print(bcrypt.hashpw(b\"" + c.password + "\", b\"" + c.salt + "\").decode())");
        ASSERT_FALSE(want.empty());
        // The module writes $2y$ settings back as $2y$ too; compare the whole text.
        EXPECT_EQ(std::string(out), want) << c.salt;
    }
}

TEST(Bcrypt, SaltCheck) {
    struct {
        const char* salt;
        bool ok;
    } cases[] = {
        {"$2a$05$CCCCCCCCCCCCCCCCCCCCC.", true},
        {"$2b$10$abcdefghijklmnopqrstuu", true},
        {"$2y$04$0123456789./ABCDEFGHIO", true},
        {"$2a$16$CCCCCCCCCCCCCCCCCCCCC.", true},
        {"", false},
        {"$2a$05$CCCCCCCCCCCCCCCCCCCCC", false},    // 28 characters
        {"$2a$05$CCCCCCCCCCCCCCCCCCCCC..", false},  // 30
        {"$2x$05$CCCCCCCCCCCCCCCCCCCCC.", false},
        {"$1a$05$CCCCCCCCCCCCCCCCCCCCC.", false},
        {"$2a$03$CCCCCCCCCCCCCCCCCCCCC.", false},
        {"$2a$17$CCCCCCCCCCCCCCCCCCCCC.", false},
        {"$2a$31$CCCCCCCCCCCCCCCCCCCCC.", false},
        {"$2a$0a$CCCCCCCCCCCCCCCCCCCCC.", false},
        {"$2a$05xCCCCCCCCCCCCCCCCCCCCC.", false},
        {"$2a$05$CCCCCCCCCC!CCCCCCCCCC.", false},
        {"$2a$05$CCCCCCCCCCCCCCCCCCCCC$", false},
    };
    for (const auto& c : cases) {
        char why[96] = "";
        EXPECT_EQ(CheckBcryptSalt(c.salt, why, sizeof(why)), c.ok) << c.salt;
        if (!c.ok) {
            EXPECT_NE(why[0], 0) << c.salt;
        }
    }
}

TEST(Bcrypt, RefusedSettingsGiveNoHash) {
    // Settings the library refuses ("*0") are answered with false, never read as a hash.
    for (const char* salt : {"$2a$03$CCCCCCCCCCCCCCCCCCCCC.", "$2a$05$", "$2a$05$!!", "$9$", "", "*0"}) {
        char out[61];
        EXPECT_FALSE(BcryptHash("pw", salt, out)) << salt;
    }
}

TEST(LoginProof, LongProofMatchesAnIndependentComputation) {
    if (!HavePythonBcrypt()) GTEST_SKIP() << "/usr/bin/python3 with the bcrypt module is missing";
    uint8_t challenge[32];
    for (int i = 0; i < 32; ++i) challenge[i] = static_cast<uint8_t>(i * 7 + 3);
    const char* salt = "$2a$04$abcdefghijklmnopqrstuu";
    LoginProof proof;
    char error[160];
    ASSERT_TRUE(ComputeLoginProof("secret pass", challenge, salt, &proof, error, sizeof(error)));
    const std::string want = Python(
        "import bcrypt,hashlib\n"
        "h=bcrypt.hashpw(b\"secret pass\", b\"" + std::string(salt) + "\")[-31:]\n"
        "c=bytes((i*7+3)&255 for i in range(32))\n"
        "d2=hashlib.sha256(hashlib.sha256(h).digest()+c).digest()\n"
        "print(bytes(a^b for a,b in zip(h+b\"\\0\",d2)).hex())");
    ASSERT_EQ(want.size(), 64u);
    EXPECT_EQ(Hex(proof.longProof, 32), want);
}

TEST(LoginProof, ShortProofAndEmptySalt) {
    uint8_t challenge[32] = {1, 2, 3, 4, 5, 6, 7, 8};
    LoginProof a, b, c;
    char error[160];
    ASSERT_TRUE(ComputeLoginProof("password1", challenge, "", &a, error, sizeof(error)));
    // The archive cipher's key is the first 8 bytes of the password.
    ASSERT_TRUE(ComputeLoginProof("password2", challenge, "", &b, error, sizeof(error)));
    ASSERT_TRUE(ComputeLoginProof("passwore", challenge, "", &c, error, sizeof(error)));
    EXPECT_EQ(Hex(a.shortProof, 8), Hex(b.shortProof, 8));
    EXPECT_NE(Hex(a.shortProof, 8), Hex(c.shortProof, 8));
    EXPECT_NE(Hex(a.shortProof, 8), Hex(challenge, 8));
    const uint8_t zeros[32] = {};
    EXPECT_EQ(Hex(a.longProof, 32), Hex(zeros, 32));
}

TEST(LoginProof, BadSaltFailsWithAMessage) {
    uint8_t challenge[32] = {};
    for (const char* salt : {"$2a$05$short", "$2a$99$CCCCCCCCCCCCCCCCCCCCC.", "garbage"}) {
        LoginProof p;
        char error[160] = "";
        EXPECT_FALSE(ComputeLoginProof("pw", challenge, salt, &p, error, sizeof(error))) << salt;
        EXPECT_EQ(std::string(error).rfind("Login failed:", 0), 0u) << error;
    }
}

TEST(ServerChoice, PrefixTable) {
    peer::LogCapture log;
    struct {
        const char* login;
        const char* server;
        const char* wantServer;
        const char* wantLogin;
        bool logged;
    } cases[] = {
        {"bob", "given.host", "given.host", "bob", false},
        {"localhost:bob", "given.host", "127.0.0.1", "bob", true},
        {"test2:amy", "x", kServerTable[0].host, "amy", true},
        {"test:amy", "x", kServerTable[1].host, "amy", true},
        {"nomatch:amy", "given.host", "given.host", "nomatch:amy", true},
        {"localhost:a:b", "x", "127.0.0.1", "a:b", true},
        {"abcdefghijklmnopqrstuvwxyz0123456789", "x", "x", "abcdefghijklmnopqrstuvwxyz012345", false},
    };
    for (const auto& c : cases) {
        log.lines.clear();
        char server[kServerLength + 1], login[kLoginNameLength + 1];
        ChooseServer(c.server, c.login, server, login);
        EXPECT_STREQ(server, c.wantServer) << c.login;
        EXPECT_STREQ(login, c.wantLogin) << c.login;
        char line[200];
        snprintf(line, sizeof(line), "Using server %s, loginname %s\n", c.wantServer, c.wantLogin);
        EXPECT_EQ(log.Has(line), c.logged) << c.login;
    }
    // A longer prefix comes before a shorter one that begins it: no earlier row is begun by a
    // later, longer one.
    for (int i = 0; i < kServerRows; ++i)
        for (int j = i + 1; j < kServerRows; ++j)
            EXPECT_NE(strncmp(kServerTable[j].prefix, kServerTable[i].prefix, strlen(kServerTable[i].prefix)), 0)
                << kServerTable[i].prefix << " " << kServerTable[j].prefix;
    EXPECT_STREQ(kServerTable[kServerRows - 1].prefix, "localhost");
}

TEST(LoginMessages, ReadersOfTheReplies) {
    // Version reply: too old; legacy challenge (8 bytes only); full challenge with salt; a salt
    // longer than 29 characters is flagged.
    const uint8_t c8[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    uint8_t c24[24];
    for (int i = 0; i < 24; ++i) c24[i] = static_cast<uint8_t>(100 + i);
    VersionReply r;
    ReadVersionReply(*peer::VersionReplyBody(false, c8, nullptr, nullptr), &r);
    EXPECT_FALSE(r.current);
    ReadVersionReply(*peer::VersionReplyBody(true, c8, nullptr, nullptr), &r);
    EXPECT_TRUE(r.current);
    EXPECT_EQ(Hex(r.challenge, 8), Hex(c8, 8));
    EXPECT_STREQ(r.salt, "");
    ReadVersionReply(*peer::VersionReplyBody(true, c8, c24, "$2a$05$CCCCCCCCCCCCCCCCCCCCC."), &r);
    EXPECT_EQ(Hex(r.challenge + 8, 24), Hex(c24, 24));
    EXPECT_STREQ(r.salt, "$2a$05$CCCCCCCCCCCCCCCCCCCCC.");
    EXPECT_FALSE(r.saltCut);
    ReadVersionReply(*peer::VersionReplyBody(true, c8, c24, "$2a$05$CCCCCCCCCCCCCCCCCCCCC.xxxxxxxxxxxxxxxxxx"), &r);
    EXPECT_TRUE(r.saltCut);

    // Login result: bare, with values, with values and a second text; a text of 200 characters
    // is cut at 127.
    LoginResult res;
    ReadLoginResult(*peer::LoginResultBody(true, "welcome"), &res);
    EXPECT_TRUE(res.accepted);
    EXPECT_STREQ(res.text, "welcome");
    EXPECT_FALSE(res.hasValues);
    ReadLoginResult(*peer::LoginResultBody(false, "queue", true, 5, -7, "wait"), &res);
    EXPECT_FALSE(res.accepted);
    EXPECT_EQ(res.a, 5);
    EXPECT_EQ(res.b, -7);
    EXPECT_STREQ(res.text2, "wait");
    ReadLoginResult(*peer::LoginResultBody(false, std::string(200, 'x').c_str(), true, 1, 2), &res);
    EXPECT_EQ(strlen(res.text), 127u);
    EXPECT_EQ(res.a, 1);
    EXPECT_STREQ(res.text2, "");
}
